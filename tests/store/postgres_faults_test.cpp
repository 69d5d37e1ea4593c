// What can go wrong with a PostgreSQL server, and connection strings.
#include <unistd.h>

#include "platform/store/connection_target.h"
#include "private_postgres.h"
#include "store_place.h"

namespace quzo::test {
namespace {

using platform::Backend;
using platform::ObjectKind;
using platform::ObjectStore;
using platform::StoreRemedy;
using platform::StoreTrouble;

constexpr auto kStamp = ObjectKind::StampArea;

// Its tests need a server: the name sorts them to the others that do.
class ServerFaultsOnPostgresTest : public ::testing::Test {
protected:
    void SetUp() override {
        place = StorePlace::make(Backend::Postgres);
        if (!place) {
            GTEST_SKIP() << "the programs of a PostgreSQL server are not installed (package postgresql-15)";
        }
    }

    static auto open(const std::string& connection) { return ObjectStore::open({connection, "ada", 1}); }
    static PrivatePostgres& server() { return *PrivatePostgres::instance(); }

    std::unique_ptr<StorePlace> place;
};

TEST_F(ServerFaultsOnPostgresTest, AServerThatStopsIsMissedAndUsedAgainWhenItIsBack) {
    ObjectStore store = place->open();
    const unsigned id = must(store.add(1, kStamp, "legal", "x")).id;
    server().stop();
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto refused = store.modify(1, id, kStamp, "legal", "y");
        expectFault(refused, StoreTrouble::Unreachable,
                    {"PostgreSQL database postgres", "cannot be reached"});
        EXPECT_EQ(refused.fault().remedy(), StoreRemedy::TryAgain);
        expectFault(ObjectStore::open(place->settings()), StoreTrouble::Unreachable);
    }
    server().start();
    EXPECT_EQ(must(store.get(1, id)).content, "x");
    must(store.modify(1, id, kStamp, "legal", "y", 1));
    server().stop();
    server().start();
    EXPECT_EQ(must(store.get(1, id)).content, "y") << "an idle session that died is opened again";
}

TEST_F(ServerFaultsOnPostgresTest, ASessionThatDiesInTheMiddleIsTold) {
    ObjectStore store = place->open();
    must(store.add(1, kStamp, "legal", "x"));
    const auto died = store.visit(1, [&](const auto&) {
        server().execute(
            "select pg_terminate_backend(pid) from pg_stat_activity where application_name = 'quzo'");
    });
    expectFault(died, StoreTrouble::Unreachable, {"went away"});
    must(store.add(1, kStamp, "rules", "x"));
}

// The session ends itself while a version named "fatal" is written: at once, or when the change is saved.
TEST_F(ServerFaultsOnPostgresTest, AChangeDuringWhichTheSessionDiesLeavesNothing) {
    using Type = platform::ObjectChange::Type;
    ObjectStore store = place->open();
    const unsigned id = must(store.add(1, kStamp, "legal", "x")).id;
    const std::vector<platform::ObjectChange> changes = {{Type::Modify, kStamp, id, 1, "legal", "y"},
                                                         {Type::Add, kStamp, 0, {}, "fatal", "x"},
                                                         {Type::Add, kStamp, 0, {}, "after", "x"}};
    place->execute(
        "create function die() returns trigger language plpgsql as"
        " $$ begin perform pg_terminate_backend(pg_backend_pid()); return null; end $$");
    const struct {
        const char* trigger;
        const char* part;
    } rows[] = {
        {"create trigger dying after insert on quzo_version for each row"
         " when (new.name = 'fatal') execute function die()",
         "went away: try again"},
        {"create constraint trigger dying after insert on quzo_version deferrable initially deferred"
         " for each row when (new.name = 'fatal') execute function die()",
         "while a change was being saved: look whether it is there"},
    };
    for (const auto& row : rows) {
        place->execute(row.trigger);
        const auto died = store.apply(1, changes, false);
        expectFault(died, StoreTrouble::Unreachable, {row.part});
        EXPECT_EQ(died.fault().remedy(), StoreRemedy::TryAgain);
        place->execute("drop trigger dying on quzo_version");
        EXPECT_EQ(must(store.list(1)).size(), 1U);
        EXPECT_EQ(must(store.get(1, id)).content, "x");
        EXPECT_EQ(must(store.history(1, id)).size(), 1U);
    }
    must(store.apply(1, changes, false));
}

TEST_F(ServerFaultsOnPostgresTest, WhatTheServerRefusesIsASettingToChange) {
    server().execute("create role guest login password 'pa''ss\\ word';");
    server().execute(
        "create database latin encoding 'LATIN1' lc_collate 'C' lc_ctype 'C' template template0");
    const std::string guest = server().connectionByPassword("guest");
    const struct {
        std::string connection;
        StoreTrouble trouble;
        const char* part;
    } rows[] = {
        {server().connection("absent"), StoreTrouble::CannotOpen, "create the database"},
        {server().connection("latin"), StoreTrouble::NotAStore, "LATIN1"},
        {guest + " password=wr0ng", StoreTrouble::CannotOpen, "password"},
        {guest + " passfile=none", StoreTrouble::CannotOpen, "password"},
        {guest + " password='pa\\'ss\\\\ word'", StoreTrouble::NotAllowed, "grant the right"},
        {server().connection() + " options=-csearch_path=nowhere", StoreTrouble::NotAllowed, "schema"},
    };
    for (const auto& row : rows) {
        const auto refused = open(row.connection);
        expectFault(refused, row.trouble, {row.part});
        EXPECT_EQ(refused.fault().remedy(), StoreRemedy::Configure);
        EXPECT_EQ(refused.fault().text.find("wr0ng"), std::string::npos);
    }
    server().execute("create schema guest authorization guest");
    must(must(open(guest + " password='pa\\'ss\\\\ word'")).add(1, kStamp, "legal", "x"));
    server().execute("drop schema guest cascade; drop role guest",
                     "options='-c client_min_messages=warning'");
    server().execute("drop database latin");
}

TEST_F(ServerFaultsOnPostgresTest, AServerWithoutRoomIsTriedAgain) {
    const std::string limit = "alter database postgres connection limit ";
    server().execute("create role member login password 'x'; " + limit + "0");
    const auto refused = open(server().connectionByPassword("member") + " password=x");
    server().execute(limit + "-1; drop role member");
    expectFault(refused, StoreTrouble::Unreachable, {"no room"});
}

TEST(ConnectionStringTest, EveryFormIsTakenApart) {
    const struct {
        const char* text;
        Backend backend;
        const char* label;
    } rows[] = {
        {"sqlite3:///var/lib/quzo/store.db", Backend::Sqlite, "/var/lib/quzo/store.db"},
        {"sqlite3://store.db", Backend::Sqlite, "./store.db"},
        {"postgresql://ada:s3cret@db.example:5433/quzo?sslmode=require", Backend::Postgres,
         "PostgreSQL database quzo at db.example port 5433"},
        {"postgres:///quzo", Backend::Postgres, "PostgreSQL database quzo"},
        {"host=/run/postgresql dbname=quzo password='s3cret \\'x'", Backend::Postgres,
         "PostgreSQL database quzo at /run/postgresql"},
        {"postgresql://ada:s3%40cret@h/quzo", Backend::Postgres, "PostgreSQL database quzo at h"},
        {"dbname='quzo password s3cret' host=h", Backend::Postgres, "PostgreSQL database (not shown) at h"},
        {"sqlite3://u:s3cret@h/quzo", Backend::Sqlite, "of the settings"},
    };
    for (const auto& row : rows) {
        const platform::ConnectionTarget target = platform::parseConnection(row.text);
        EXPECT_EQ(target.backend == Backend::Sqlite, row.backend == Backend::Sqlite) << row.text;
        EXPECT_EQ(target.label, row.label);
    }
}

TEST(ConnectionStringTest, AFaultyOneIsRefusedWithoutItsPassword) {
    for (const char* text : {"",
                             "sqlite3://",
                             "sqlite3://a b\"c",
                             "sqlite://x",
                             "mysql://u:s3cret@h/d?a=b",
                             "/var/lib/store.db",
                             "postgresql://u:s3cret@h:port:x/d",
                             "postgresql://u:s3cret pw@h/d?colour=red",
                             "host=h colour=s3cret",
                             "host=h password='s3cret",
                             "host=h dbname=postgresql://u:s3cret@h/d",
                             "sqlite3://a\nb",
                             "sqlite3://\xFF",
                             "host=h password s3cret",
                             "postgresqll://u:s3cret@h/d",
                             "postgresql://u:p@s3cret@h/d",
                             "postgresql://u:pa/s3cret@h/d",
                             "postgresql://u:12/s3cret@h/d",
                             "postgresql://u@h:s3cret/d",
                             "postgresql://u:p@s3cret:1@h/d",
                             "postgresql:///d?host=u:s3cret@h",
                             "postgresql://u:%zz@s3cret/d",
                             "u:s3cret@h"}) {
        const auto refused = ObjectStore::open({text, "ada", 1});
        expectFault(refused, StoreTrouble::BadConnection, {"connection string"});
        EXPECT_EQ(refused.fault().remedy(), StoreRemedy::Configure);
        EXPECT_EQ(refused.fault().text.find("s3cret"), std::string::npos) << refused.fault().text;
    }
}

} // namespace
} // namespace quzo::test
