// quzo object: what administrators do with named objects, and what must not happen to them meanwhile.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/cli/program.h"

namespace quzo::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;
using Words = std::vector<std::string>;

auto lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

class ObjectCommand : public ::testing::Test {
protected:
    ObjectCommand() {
        dir.write("quzo.ini", "[platform]\nstore = sqlite3://store.db\ntenant = 7\nspool = spool\n");
    }

    // `quzo object` with the settings and these words.
    ProgramRun object(Words words, const std::string& input = {}) const {
        words.insert(words.begin(), "object");
        words.insert(words.begin() + 2, {"-c", "quzo.ini"});
        return dir.quzo(words, {.input = input});
    }

    // The same, expected to do its work; returns what it said.
    std::string done(const Words& words, const std::string& input = {}) const {
        const ProgramRun run = object(words, input);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_THAT(run.err, IsEmpty());
        return run.out;
    }

    // The same, expected to be refused with one line that holds all parts.
    void refused(const Words& words, int exitCode, std::initializer_list<const char*> parts) const {
        const ProgramRun run = object(words);
        EXPECT_EQ(run.exitCode, exitCode) << run.err;
        EXPECT_THAT(run.out, IsEmpty());
        EXPECT_THAT(run.err, StartsWith("quzo: "));
        EXPECT_EQ(lines(run.err), 1) << run.err;
        for (const char* part : parts) {
            EXPECT_THAT(run.err, HasSubstr(part));
        }
    }

    // Runs statements on the store's file.
    void execute(const std::string& statements) const {
        sqlite3* opened = nullptr;
        ASSERT_EQ(sqlite3_open(dir.path("store.db").c_str(), &opened), SQLITE_OK);
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> database(opened, &sqlite3_close);
        ASSERT_EQ(sqlite3_exec(opened, statements.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(opened);
    }

    TemporaryDirectory dir;
};

// What an installer runs, and what others hear who come before it.
TEST_F(ObjectCommand, UpgradesAnOlderStoreAndNamesTheCopy) {
    const char* older =
        "alter table quzo_object drop column read_only; drop table quzo_reference;"
        "update quzo_schema set version = 1";
    EXPECT_THAT(done({"upgrade"}), HasSubstr("no store yet"));
    EXPECT_FALSE(std::filesystem::exists(dir.path("store.db")));
    done({"add", "stamp", "legal", "--text", "one"});
    execute(older);
    EXPECT_EQ(done({"upgrade"}), "the store had format 1 and has format 2 now\ncopy of it as it was: " +
                                     dir.path("store.db.format-1") + "\n");
    EXPECT_EQ(done({"upgrade"}), "the store has format 2: nothing is to be done\n");
    execute(older);
    const ProgramRun run = object({"show", "stamp", "legal", "--raw"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_THAT(run.err, HasSubstr("quzo.ini: store: warning: it had format 1 and has format 2 now"));
    EXPECT_THAT(run.err, HasSubstr("store.db.format-1-2"));
    dir.write("quzo.ini", "[platform]\nspool = spool\n");
    EXPECT_THAT(done({"upgrade"}), HasSubstr("no store: nothing"));
    dir.write("quzo.ini", "[platform]\nstore = sqlite3://quzo.ini\n");
    refused({"upgrade"}, 78, {"no database"});
}

TEST_F(ObjectCommand, AddsShowsChangesAndRemoves) {
    EXPECT_THAT(done({"list"}), IsEmpty());
    dir.write("f.txt", "One\r\nTwo %SENDER%");
    EXPECT_EQ(done({"add", "stamp", "legal", "--text-file", "f.txt", "--position", "after", "--signed",
                    "skip", "--description", "D"}),
              "added stamp 'legal': id 1, revision 1\n");
    EXPECT_EQ(done({"show", "stamp", "legal", "--raw"}), "2:1:16:One\x03Two %SENDER%:1:D:\n");
    EXPECT_EQ(done({"update", "stamp", "legal", "--signed", "stamp"}),
              "changed stamp 'legal': id 1, revision 2\n");
    EXPECT_EQ(done({"show", "stamp", "legal", "--raw"}), "2:2:16:One\x03Two %SENDER%:1:D:\n");
    EXPECT_EQ(done({"update", "stamp", "legal", "--signed", "stamp"}),
              "unchanged stamp 'legal': id 1, revision 2\n");
    EXPECT_THAT(done({"show", "stamp", "legal"}),
                HasSubstr("position           after\nsigned             stamp\n"
                          "text\n    One\n    Two %SENDER%\n"));
    done({"add", "notify", "legal", "--from", "a@b", "--to", "c@d", "--to", "e@f", "--body-file", "-",
          "--snmp-text", "T", "--trap-type", "7", "--notify-sender", "--attach", "original"},
         "Body\n");
    EXPECT_EQ(done({"show", "notify", "legal", "--raw"}),
              "0::3:a@b:7:c@d;e@f:0::5:Body\n:1:T:1:0:1:1:7:1:0:\n");
    done({"update", "notify", "legal", "--no-notify-sender", "--subject", ""});
    EXPECT_EQ(done({"show", "notify", "legal", "--raw"}),
              "0::3:a@b:7:c@d;e@f:0::5:Body\n:1:T:0:0:1:1:7:1:0:\n");
    const auto json = nlohmann::json::parse(done({"show", "notify", "legal", "--json"}));
    EXPECT_EQ(json["tenant"], 7);
    EXPECT_EQ(json["fields"]["to"], "c@d;e@f");
    EXPECT_EQ(json["fields"]["trap-type"], 7);
    EXPECT_EQ(json["fields"]["notify-sender"], false);
    EXPECT_THAT(json["changed"].get<std::string>(),
                testing::MatchesRegex("[0-9]+-[0-9]+-[0-9]+T[0-9]+:[0-9]+:[0-9]+Z"));
    EXPECT_THAT(done({"list", "notify", "--tenant", "8"}), IsEmpty());
    EXPECT_EQ(done({"remove", "stamp", "legal"}), "removed stamp 'legal': id 1, revision 3\n");
    const std::string list = done({"list"});
    EXPECT_THAT(list, testing::MatchesRegex("ID  KIND    NAME   REVISION .*\n2   notify  legal  2 .*\n"));
}

TEST_F(ObjectCommand, RefusesWithOneLineThatSaysWhatToDo) {
    done({"add", "quarantine", "Q", "--days", "30"});
    const struct {
        Words words;
        int exitCode;
        std::initializer_list<const char*> parts;
    } rows[] = {
        {{"list", "stamps"}, 64, {"stamps", "did you mean 'stamp'?"}},
        {{"add", "stamp", "s"}, 64, {"stamp 's'", "give --text"}},
        {{"add", "stamp", "s", "--text=x", "--days", "3"}, 64, {"--days", "no such field"}},
        {{"add", "stamp", "s", "--text=x", "--text-file", "f"}, 64, {"--text-file"}},
        {{"update", "quarantine", "Q"}, 64, {"nothing to change"}},
        {{"list", "--tenant", "x"}, 64, {"--tenant"}},
        {{"restore", "quarantine", "Q"}, 64, {"quarantine 'Q'", "--revision"}},
        {{"add", "stamp", "s", "--text=x", "--position", "up"}, 65, {"stamp 's': --position: 'up'"}},
        {{"add", "notify", "n", "--from", "a b"}, 65, {"notify 'n': --from: it is no address"}},
        {{"add", "stamp", "s", "--text=caf\xE9"}, 65, {"--text: it is not UTF-8 at byte 3"}},
        {{"add", "quarantine", "Q", "--days", "1"}, 65, {"'Q' already"}},
        {{"add", "archive", "OPP:x"}, 65, {"OPP:"}},
        {{"add", "archive", "a\nb"}, 65, {"control character"}},
        {{"add", "archive", std::string(256, 'a')}, 65, {"256 bytes"}},
        {{"add", "archive", ""}, 65, {"name is empty"}},
        {{"show", "stamp", "Q"}, 66, {"no stamp 'Q'", "quzo object list"}},
        {{"show", "quarantine", "Q", "--revision", "9"}, 66, {"no revision 9"}},
        {{"remove", "archive", "Q"}, 66, {"no archive"}},
        {{"restore", "archive", "Q"}, 66, {"no removed archive"}},
        {{"add", "stamp", "s", "--text-file", "nosuch"}, 66, {"nosuch", "check the name"}},
        {{"import", "nosuch.toml"}, 66, {"nosuch.toml"}},
        {{"export", "-o", "nosuch/e.toml"}, 73, {"nosuch/e.toml"}},
        {{"export", "-o", "."}, 73, {"no regular file"}},
        {{"remove", "quarantine", "Q", "-p", "nosuch.toml"}, 66, {"nosuch.toml"}},
    };
    for (const auto& row : rows) {
        refused(row.words, row.exitCode, row.parts);
    }
    EXPECT_EQ(dir.quzo({"object", "list", "-c", ""}).exitCode, 64) << "no settings";
    for (const char* settings : {"", "[platform]\nstore = sqlite3://x.db\ntenant = -1\n"}) {
        dir.write("bad.ini", settings);
        EXPECT_EQ(dir.quzo({"object", "list", "-c", "bad.ini"}).exitCode, 78);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path("x.db")));
    for (const char* command :
         {"list", "show", "add", "update", "remove", "restore", "export", "import", "preview"}) {
        const ProgramRun help = dir.quzo({"object", command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << command;
        EXPECT_THAT(help.out, HasSubstr("Exit codes:"));
    }
    EXPECT_EQ(lines(done({"list"})), 2) << "nothing was added";
}

TEST_F(ObjectCommand, AStoreThatCannotBeUsedIsSaidWithItsSettings) {
    done({"add", "archive", "a"});
    execute("update quzo_schema set version = 99");
    refused({"list"}, 78, {"quzo.ini: store: the store ", "use the newer program"});
    execute("update quzo_schema set version = 2; update quzo_object set content = 'x'");
    const ProgramRun unreadable = object({"show", "archive", "a"});
    EXPECT_EQ(unreadable.exitCode, 65);
    EXPECT_THAT(unreadable.out, HasSubstr("revision           1\n"));
    EXPECT_THAT(unreadable.err, HasSubstr("archive 'a': its stored text cannot be read: see it with --raw"));
    refused({"update", "archive", "a", "--days", "3"}, 65, {"cannot be read", "restore"});
    EXPECT_EQ(done({"show", "archive", "a", "--raw"}), "x\n");
    EXPECT_EQ(done({"restore", "archive", "a", "--revision", "1"}),
              "restored archive 'a': id 1, revision 2\n");
    EXPECT_EQ(done({"show", "archive", "a", "--raw"}), "0:0::\n");
    dir.write("quzo.ini", "[platform]\nstore = sqlite3://nosuch/store.db\n");
    refused({"list"}, 78, {"folder does not exist"});
    dir.write("quzo.ini", "[platform]\nstore = postgresql://u:s3cret@127.0.0.1:1/d\n");
    refused({"list"}, 75, {"cannot be reached"});
    EXPECT_THAT(object({"list"}).err, testing::Not(HasSubstr("s3cret")));
}

TEST_F(ObjectCommand, OfTwoAdministratorsTheSecondIsTold) {
    done({"add", "stamp", "legal", "--text", "start"});
    done({"update", "stamp", "legal", "--revision", "1", "--text", "first"});
    const Words tooLate[] = {{"update", "stamp", "legal", "--revision", "1", "--text", "second"},
                             {"update", "stamp", "legal", "--revision", "1", "--text", "first"},
                             {"remove", "stamp", "legal", "--revision", "1"}};
    for (const Words& words : tooLate) {
        refused(words, 65, {"changed meanwhile", "revision 2, not 1"});
    }
    EXPECT_EQ(done({"show", "stamp", "legal", "--raw"}), "2:1:5:first:0::\n");
}

TEST_F(ObjectCommand, FormerRevisionsAreShownAndComeBack) {
    done({"add", "archive", "mail", "--days", "1"});
    done({"update", "archive", "mail", "--days", "2"});
    done({"remove", "archive", "mail"});
    const std::string history = done({"show", "archive", "mail", "--history"});
    EXPECT_THAT(history, testing::MatchesRegex("REVISION +CHANGED +AUTHOR +CHANGE +NAME\n"
                                               "1 .* add +mail\n2 .* modify +mail\n3 .* remove +mail\n"));
    EXPECT_THAT(done({"show", "archive", "mail", "--revision", "1"}), HasSubstr("days               1\n"));
    EXPECT_EQ(done({"restore", "archive", "mail"}), "restored archive 'mail': id 1, revision 4\n");
    EXPECT_EQ(done({"restore", "archive", "mail", "--revision", "1"}),
              "restored archive 'mail': id 1, revision 5\n");
    const std::string json = done({"show", "archive", "mail", "--history", "--json"});
    std::istringstream stream(json);
    std::vector<int> days;
    for (std::string line; std::getline(stream, line);) {
        days.push_back(nlohmann::json::parse(line)["fields"]["days"]);
    }
    EXPECT_EQ(days, (std::vector<int>{1, 2, 2, 2, 1}));
}

TEST_F(ObjectCommand, WhatAPolicyRefersToIsNotRemoved) {
    done({"add", "archive", "mail", "--days", "1"});
    done({"add", "archive", "other"});
    const std::string policy = R"([[rule]]
id = 10
name = "Keep"
when = { sender = "nobody@example.org" }
actions = [{ type = "archive", object = "mail" }]
)";
    dir.write("p.toml", policy);
    dir.write("broken.toml", policy + "colour = 1\n");
    dir.write("m.eml", "From: a@example.com\nTo: b@example.com\nSubject: x\n\nHello\n");
    refused({"remove", "archive", "mail", "-p", "p.toml"}, 65, {"p.toml: archive 'mail'", "rule 10 'Keep'"});
    refused({"remove", "archive", "mail", "-p", "broken.toml"}, 78, {"broken.toml:6"});
    EXPECT_EQ(dir.quzo({"apply", "-c", "quzo.ini", "-p", "p.toml", "m.eml"}).exitCode, 0);
    refused({"remove", "archive", "mail"}, 65, {"in use by rule 10 'Keep'"});
    EXPECT_THAT(done({"show", "archive", "mail"}), HasSubstr("in use             rule 10 Keep\n"));
    const auto json = nlohmann::json::parse(done({"show", "archive", "mail", "--json"}));
    EXPECT_EQ(json["rules"][0]["id"], 10);
    done({"remove", "archive", "other", "-p", "p.toml"});
}

TEST_F(ObjectCommand, ExportsComeBackAsTheSameBytes) {
    const std::string hostile = "'; drop table quzo_object; -- \"x\" \\ %s .[]#=";
    done({"add", "stamp", hostile, "--text", "a\n\"\"\"\n\\u0041\x1B[2J \r\n", "--description", hostile});
    done({"add", "notify", "n", "--body", "x\ny", "--snmp-text", "t", "--no-snmp-trap"});
    done({"add", "quarantine", "\xD7\xA9\xE2\x80\x8F", "--days", "4294967295"});
    execute(
        "insert into quzo_object (tenant, kind, name, content, revision, author, changed_at)"
        " values (7, 2, 'odd', '9:1:1:x:0::', 1, 'x', 0)");
    const std::string first = done({"export"});
    done({"export", "-o", "e.toml"});
    EXPECT_EQ(readFile(dir.path("e.toml")), first);
    EXPECT_EQ(done({"import", "e.toml"}).substr(0, 10), "unchanged ");
    EXPECT_THAT(done({"import", "-", "--tenant", "8"}, first),
                HasSubstr("4 added, 0 changed, 0 unchanged\n"));
    EXPECT_EQ(done({"export", "--tenant", "8"}), first);
    EXPECT_THAT(done({"export", "notify", "n"}), HasSubstr("\n[notify.n]\n"));
    EXPECT_EQ(done({"export", "notify", "n", "--tenant", "8"}), done({"export", "notify"}));
    EXPECT_THAT(first, testing::Not(HasSubstr("\xE2\x80\x8F")));
    for (const std::string& shown : {done({"list"}), done({"show", "stamp", hostile})}) {
        EXPECT_THAT(shown, testing::Not(HasSubstr("\x1B")));
        EXPECT_THAT(shown, testing::Not(HasSubstr("\xE2\x80\x8F")));
    }
}

TEST_F(ObjectCommand, AnImportIsMadeWholeOrNotAtAll) {
    done({"add", "archive", "kept", "--days", "1"});
    const std::string good = "[archive.kept]\ndays = 2\n[archive.new]\n[stamp.s]\ntext = \"x\"\n";
    dir.write("good.toml", good);
    EXPECT_EQ(done({"import", "good.toml", "--dry-run"}),
              "would be changed archive 'kept'\nwould be added archive 'new'\nwould be added stamp 's'\n"
              "would be: 2 added, 1 changed, 0 unchanged\n");
    const std::string before = done({"export"});
    const struct {
        const char* more;
        std::initializer_list<const char*> parts;
    } rows[] = {
        {"[archive.\"OPP:x\"]\n", {"bad.toml:6: archive 'OPP:x': ", "reserved", "nothing was changed"}},
        {"[archive.\"a\\nb\"]\n", {"bad.toml:6: archive 'a\\x0Ab': ", "control character"}},
        {"[archive.new]\n", {"bad.toml:6: "}},
        {"[archive.x]\ndays = \"2\"\n", {"bad.toml:7: archive 'x': days: it is a text"}},
        {"x = '\xFF'\n", {"bad.toml:6: "}},
        {"[archive.x]\nnew = 1\n", {"bad.toml:7: archive 'x': new: this key is unknown"}},
    };
    for (const auto& row : rows) {
        dir.write("bad.toml", good + row.more);
        refused({"import", "bad.toml"}, 65, row.parts);
        EXPECT_EQ(done({"export"}), before);
    }
    execute("update quzo_object set read_only = 1");
    refused({"import", "good.toml"}, 65, {"good.toml:1: archive 'kept': ", "read-only"});
    EXPECT_EQ(done({"export"}), before);
    execute("update quzo_object set read_only = 0");
    EXPECT_THAT(done({"import", "good.toml"}), HasSubstr("2 added, 1 changed, 0 unchanged\n"));
    EXPECT_THAT(done({"import", "good.toml"}), HasSubstr("0 added, 0 changed, 3 unchanged\n"));
}

TEST_F(ObjectCommand, APreviewHasTheTokensOfTheMessage) {
    done({"add", "stamp", "s", "--text", "%SENDER% to %RCPTS%: %SUBJECT%\n%VIRUSNAME%"});
    dir.write("m.eml", "From: a@example.com\nTo: b@example.com\nSubject: x\x1B[2J\n\nHello\n");
    EXPECT_EQ(done({"preview", "stamp", "s", "m.eml", "--token", "VIRUSNAME=EICAR"}),
              "position  after\nsigned    skip\n\ntext\n    a@example.com to b@example.com: x\\x1B[2J\n"
              "    EICAR\n");
    EXPECT_THAT(done({"preview", "stamp", "s", "m.eml", "--from", "", "--to", "c@d"}),
                HasSubstr("     to c@d: x"));
    refused({"preview", "stamp", "s", "nosuch.eml"}, 66, {"nosuch.eml"});
    refused({"preview", "stamp", "s", "m.eml", "--to", "a b"}, 64, {"--to", "no address"});
    refused({"preview", "stamp", "s", "m.eml", "--token", "X"}, 64, {"--token"});
}

} // namespace
} // namespace quzo::test
