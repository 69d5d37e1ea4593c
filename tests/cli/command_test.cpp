// The commands that only say something: tokens, action, check, version, help.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "host/gateway/standard_files.h"
#include "tests/cli/program.h"

namespace quzo::test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

TEST(Tokens, AreListed) {
    const TemporaryDirectory dir;
    const ProgramRun table = dir.quzo({"tokens"});
    EXPECT_EQ(table.exitCode, 0);
    EXPECT_THAT(table.out, HasSubstr("\n%VIRUSNAME%            51  scanner   name of the virus found\n"));
    EXPECT_THAT(table.out, HasSubstr("\n%SUBJECT%              36  computed  subject, decoded\n"));

    std::istringstream json(dir.quzo({"tokens", "--json"}).out);
    int count = 0;
    for (std::string line; std::getline(json, line); ++count) {
        const auto token = nlohmann::json::parse(line);
        EXPECT_THAT(token["name"].get<std::string>(), testing::MatchesRegex("%.+%"));
        EXPECT_FALSE(token["meaning"].get<std::string>().empty()) << line;
    }
    EXPECT_EQ(count, 29);
}

TEST(Action, EncodesAndDecodes) {
    struct Case {
        std::vector<std::string> fields; // type first
        const char* setting;
        const char* decoded;
    };
    const Case cases[] = {
        {{"tag-subject", "tag=[T] ", "signed=true"}, "T[T] ", "tag=[T] \nsigned=true\n"},
        {{"x-header", "name=X-A", "value=1: 2"}, "X-A:1: 2", "name=X-A\nvalue=1: 2\n"},
        {{"delete"}, "", ""},
    };
    const TemporaryDirectory dir;
    for (const Case& each : cases) {
        std::vector<std::string> encode = {"action", "encode"};
        encode.insert(encode.end(), each.fields.begin(), each.fields.end());
        EXPECT_EQ(dir.quzo(encode).out, std::string(each.setting) + "\n");
        const ProgramRun decoded = dir.quzo({"action", "decode", each.fields[0], each.setting});
        EXPECT_EQ(decoded.exitCode, 0);
        std::string lines = decoded.out;
        for (std::istringstream expected(each.decoded); std::getline(expected, lines);) {
            EXPECT_THAT(decoded.out, HasSubstr(lines + "\n"));
        }
        EXPECT_EQ(decoded.out.size(), std::string(each.decoded).size());
    }
    // A control character in a value makes no second line.
    EXPECT_THAT(dir.quzo({"action", "decode", "tag-subject", "Fa\nsigned=true"}).out,
                HasSubstr("tag=a\\x0Asigned=true\n"));
}

TEST(Check, SaysOneLineForEachFault) {
    const TemporaryDirectory dir;
    dir.write("p.toml", R"([[rule]]
id = 1
name = "a"
when = { sender = "*", nowhere = 1 }
actions = [{ type = "tag-subject", tag = 5 }]

[[rule]]
id = 1
name = "b"
when = { always = true }
actions = [{ type = "stamp", object = "missing" }]
)");
    const ProgramRun run = dir.quzo({"check", "-p", "p.toml"});
    EXPECT_EQ(run.exitCode, 78);
    for (const char* place :
         {"quzo: p.toml:4: ", "quzo: p.toml:5: ", "quzo: p.toml:8: ", "quzo: p.toml:11: "}) {
        EXPECT_THAT(run.err, HasSubstr(place));
    }
    EXPECT_THAT(run.out, IsEmpty());
}

TEST(Check, PassesWarningsAndSaysOk) {
    const TemporaryDirectory dir;
    dir.write("p.toml",
              "[[rule]]\nid = 1\nname = \"a\"\nwhen = { always = true }\n"
              "actions = [{ type = \"delete\" }]\n");
    dir.write("q.ini", "[general]\nqueue_quarantin = /q\n");
    const ProgramRun clean = dir.quzo({"check", "-p", "p.toml"});
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.out, "ok: 1 rule, 1 action, 0 warnings\n");
    const ProgramRun warned = dir.quzo({"check", "-c", "q.ini", "-p", "p.toml"});
    EXPECT_EQ(warned.exitCode, 0);
    EXPECT_EQ(warned.out, "ok: 1 rule, 1 action, 1 warning\n");
    EXPECT_THAT(warned.err, StartsWith("quzo: q.ini:2: "));
    EXPECT_THAT(warned.err, HasSubstr("queue_quarantine"));

    dir.write("p.toml", "[[rule]]\nid = 1\nwhen = { always = true }\nactions = [{ type = \"encrypt\" }]\n");
    const ProgramRun unseen = dir.quzo({"check", "-p", "p.toml"});
    EXPECT_EQ(unseen.exitCode, 0);
    EXPECT_EQ(unseen.out, "ok: 1 rule, 1 action, 1 warning\n");
    EXPECT_THAT(unseen.err, StartsWith("quzo: p.toml:4: rule 1: actions[0]: warning: "));
}

TEST(Check, FaultsAreVisibleAndHoldNoPassword) {
    const TemporaryDirectory dir;
    const std::string good =
        "[[rule]]\nid = 1\nwhen = { always = true }\nactions = [{ type = \"delete\" }]\n";
    dir.write("p.toml", good);
    const struct {
        const char* store;
        int exitCode;
    } rows[] = {{"host=h password=s3cret", 78},
                {"postgresql://u:p@s3cret@127.0.0.1/d", 78},
                {"postgresqll://u:s3cret@h/d", 78},
                {"\npostgresql://u:s3cret@h/d", 78},
                {"postgresql://u:s3cret@127.0.0.1:1/d", 75}};
    for (const auto& row : rows) {
        dir.write("q.ini", "[platform]\nspool = s\nstore = " + std::string(row.store) + "\n");
        for (const std::vector<std::string>& policy : {std::vector<std::string>{"-p", "p.toml"}, {}}) {
            std::vector<std::string> words = {"check", "-c", "q.ini"};
            words.insert(words.end(), policy.begin(), policy.end());
            const ProgramRun run = dir.quzo(words);
            const bool reached = row.exitCode == 78 || !policy.empty();
            EXPECT_EQ(run.exitCode, reached ? row.exitCode : 0) << row.store;
            EXPECT_THAT(run.err, StartsWith(reached ? "quzo: q.ini" : ""));
            EXPECT_THAT(run.err, Not(HasSubstr("s3cret")));
        }
    }
    dir.write("p.toml", good + "[[rule]]\nid = 2\n\"\\u202Egnp\" = 1\nwhen = { always = true }\n");
    const ProgramRun turned = dir.quzo({"check", "-p", "p.toml"});
    EXPECT_THAT(turned.err, HasSubstr("rule 2: \\xE2\\x80\\xAEgnp: "));
    EXPECT_THAT(dir.quzo({"check", "-p", "\xE2\x80\xAE.toml"}).err,
                StartsWith("quzo: \\xE2\\x80\\xAE.toml: "));
}

TEST(Config, ShowsEverySettingAndWhereItIsSet) {
    const TemporaryDirectory dir;
    dir.write("q.ini",
              "[platform]\nstore = postgresql://u:s3cret@h/d\nlog = x\xE2\x80\xAE.log\ntimeout = 7\n");
    const ProgramRun table = dir.quzo({"config", "show", "-c", "q.ini"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_THAT(table.out,
                testing::ContainsRegex("\n\\[platform\\]\nstore +\\(set, not shown\\) +none +q.ini:2\n"));
    EXPECT_THAT(table.out, testing::ContainsRegex("\ntimeout +7 +300 +q.ini:4\n"));
    EXPECT_THAT(table.out, testing::ContainsRegex("\nlog_level +1 +1 +default\n"));
    EXPECT_THAT(table.out, HasSubstr("x\\xE2\\x80\\xAE.log"));

    const ProgramRun json = dir.quzo({"config", "show", "--json", "-c", "q.ini"});
    std::map<std::string, nlohmann::json> lines;
    std::istringstream stream(json.out);
    for (std::string line; std::getline(stream, line);) {
        const auto setting = nlohmann::json::parse(line);
        lines[setting["key"]] = setting;
    }
    EXPECT_EQ(lines["store"], nlohmann::json::parse(R"({"section": "platform", "key": "store", "value": null,
        "hidden": true, "default": null, "set_at": "q.ini:2"})"));
    EXPECT_EQ(lines["poll"], nlohmann::json::parse(R"({"section": "runner", "key": "poll", "value": "10s",
        "hidden": false, "default": "10s", "set_at": null})"));
    EXPECT_THAT(table.out + json.out, Not(HasSubstr("s3cret")));

    dir.write("q.ini", "[platform]\ntimeout = soon\n[runner]\npoll = x\n");
    const ProgramRun wrong = dir.quzo({"config", "show", "-c", "q.ini"});
    EXPECT_EQ(wrong.exitCode, 78);
    EXPECT_EQ(wrong.err, dir.quzo({"check", "-c", "q.ini"}).err);
    EXPECT_THAT(wrong.err, HasSubstr("q.ini:4: "));
    EXPECT_THAT(wrong.out, IsEmpty());
}

// Where the folder of the standard files is, which tests cannot make, the rows would be about those.
TEST(Check, WithoutFilesSaysWhatToGive) {
    if (std::filesystem::exists(host::standardFolder())) {
        GTEST_SKIP() << host::standardFolder() << " is there";
    }
    const TemporaryDirectory dir;
    const std::string folder = host::standardFolder();
    const struct {
        std::vector<std::string> words;
        std::string fault;
    } rows[] = {{{"check"},
                 "quzo: check: there is nothing to check: give -c FILE, -p FILE or both, or keep them in " +
                     folder + "\n"},
                {{"apply", "-"}, "quzo: apply: there is no policy: name one with -p FILE\n"},
                {{"object", "list"}, "quzo: object: there are no settings: name them with -c FILE\n"},
                {{"queue", "run", "scan"}, "name it with -p FILE, or name the queues that are to be run\n"}};
    for (const auto& row : rows) {
        const ProgramRun run = dir.quzo(row.words);
        EXPECT_EQ(run.exitCode, 64) << row.words[0];
        EXPECT_THAT(run.err, testing::EndsWith(row.fault));
        EXPECT_THAT(dir.quzo({row.words[0], "--help"}).out + dir.quzo({"queue", "list", "--help"}).out,
                    HasSubstr(folder + "/quzo.ini"));
    }
}

// Looking makes nothing: neither the store nor the log, and a store that is not there has no objects.
TEST(Check, AndDryRunsMakeNothing) {
    const TemporaryDirectory dir;
    dir.write("q.ini", "[platform]\nstore = sqlite3://" + dir.path("store.db") + "\nlog = " +
                           dir.path("quzo.log") + "\nlog_level = 3\nspool = " + dir.path("spool") + "\n");
    const std::string rule = "[[rule]]\nid = 1\nname = \"x\"\nwhen = { always = true }\nactions = [";
    dir.write("p.toml", rule + "{ type = \"delete\" }]\n");
    dir.write("objects.toml", rule + "{ type = \"quarantine\", object = \"held\" }]\n");
    dir.write("m.eml", "Subject: x\n\nbody\n");
    const auto before = dir.files("");
    EXPECT_EQ(dir.quzo({"check", "-c", "q.ini", "-p", "p.toml"}).exitCode, 0);
    EXPECT_EQ(dir.quzo({"apply", "--dry-run", "-c", "q.ini", "-p", "p.toml", "m.eml"}).exitCode, 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"apply", "--diff", "m.eml"}}) {
        std::vector<std::string> words = command;
        words.insert(words.begin() + 1, {"-c", "q.ini", "-p", "objects.toml"});
        const ProgramRun run = dir.quzo(words);
        EXPECT_EQ(run.exitCode, 78);
        EXPECT_THAT(run.err, HasSubstr("there is no quarantine object 'held'"));
    }
    EXPECT_EQ(dir.files(""), before);
    dir.write("store.db", ""); // made, and never used
    EXPECT_EQ(dir.quzo({"check", "-c", "q.ini", "-p", "objects.toml"}).exitCode, 78);
    EXPECT_EQ(readFile(dir.path("store.db")), "");
}

TEST(Program, SaysItsVersionAndHelp) {
    const TemporaryDirectory dir;
    const ProgramRun version = dir.quzo({"version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out,
                testing::MatchesRegex("quzo [0-9.]+ \\(build [0-9]+, [0-9-]+\\)\nbuilt with GMime [^\n]+\n"));
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{{},
                                                                                         {"apply"},
                                                                                         {"check"},
                                                                                         {"tokens"},
                                                                                         {"action"},
                                                                                         {"action", "encode"},
                                                                                         {"action", "decode"},
                                                                                         {"version"}}) {
        std::vector<std::string> words = command;
        words.emplace_back("--help");
        const ProgramRun help = dir.quzo(words);
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_THAT(help.out, HasSubstr("--help"));
        EXPECT_THAT(help.err, IsEmpty());
    }
    const std::string help = dir.quzo({"apply", "--help"}).out;
    EXPECT_THAT(help, HasSubstr("--dry-run"));
    EXPECT_EQ(dir.quzo({"help", "apply"}).out, help);
    EXPECT_EQ(dir.quzo({"help"}).out, dir.quzo({"--help"}).out);
    EXPECT_EQ(dir.quzo({"--version"}).out, version.out);
}

} // namespace
} // namespace quzo::test
