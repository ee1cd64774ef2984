// Preparing and unpreparing real work databases: schema objects, row identities,
// capture triggers, progress and failure handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Prepare.h"
#include "engine/Replicator.h"
#include "engine/SchemaObjects.h"
#include "fib/FIBError.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

namespace {

using Strings = std::vector<std::string>;

using testdb::Rows;

// Progress texts for the objects that every prepared database gets, whatever its tables. Tests put
// them in front of the table-specific texts with Concat, so their order is checked as part of the
// whole sequence.
const Strings kSharedObjectMessages = {
    "Creating DD_LOG_ID generator", "Creating DD_ID generator", "Create primary log table",
    "Create log index",             "Create temporal log table", "Create temp.log index"};

// The full progress sequence of an unprepare, in the order it is emitted. Two tests expect exactly
// this list, one on a database that was never prepared and one on a prepared database. So each
// drop step reports even when there is nothing to drop.
const Strings kUnprepareMessages = {
    "Drop log index",
    "Drop temp.log index",
    "Drop all BEFORE INSERT triggers",
    "Drop all AFTER INSERT triggers",
    "Drop all AFTER UPDATE triggers",
    "Drop all AFTER DELETE triggers",
    "Dropping DD_ID generator",
    "Dropping all DD_REPL_GEN generators",
    "Drop temporal log table",
    "Dropping all addon indexes",
    "Dropping all addon fields",
    "Dropping DD_LOG_ID generator",
    "Drop primary log table",
    "Unprepare successful"};

// Start of the information text for tables numbered in storage order. Tests append the
// comma-separated table names, e.g. "BAD, CAT" or "A", and compare the whole text, so the table
// list is always the tail of the message.
const char* const kKeylessInformation =
    "Tables without a primary key or a unique key of not-null columns number their existing rows in storage "
    "order, so another database holding the same rows names them differently: seed its copy from this database "
    "(export --snapshot) or compare and repair it before trusting the changes of ";

// The first list is taken by value, so the copy can be extended and returned without touching the
// caller's list. For example, Concat({"x"}, {"y", "z"}) gives {"x", "y", "z"}.
Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Database objects of work database 1 in the configuration: item 1 sends from database 1,
// its flow configures A.QTY, A.NAME and A.B_ID (a reference to B.ID). Item 2 sends from
// database 3 and configures B.CODE, which database 1 must not capture.
const char* const kConfigRows[] = {
    "insert into DD_OBJECTS values (1, 'Main')",
    "insert into DD_OBJECTS values (2, 'Branch')",
    "insert into DD_OBJECTS values (3, 'Other')",
    "insert into DD_REPL_ITEMS values (1, 'Main to branch', 1, 2)",
    "insert into DD_REPL_ITEMS values (2, 'Other to branch', 3, 2)",
    "insert into DD_PUBLICATIONS values (1, 'Orders')",
    "insert into DD_PUBLICATIONS values (2, 'Codes')",
    "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
    "insert into DD_SUBSCRIPTIONS values (2, 2, 2)",
    "insert into DD_TABLES values (1, 'A', 1, null)",
    "insert into DD_TABLES values (2, 'B', 2, null)",
    "insert into DD_FIELDS values (1, 'QTY', 1, null, null)",
    "insert into DD_FIELDS values (2, 'NAME', 1, '', '')",
    "insert into DD_FIELDS values (3, 'B_ID', 1, 'B', 'ID')",
    "insert into DD_FIELDS values (4, 'CODE', 2, null, null)",
};

// Fixture for every test in this file. It makes a configuration database filled from kConfigRows
// and a work database with tables A and B, then a replicator bound to both. Its progress and
// information callbacks are recorded in order so tests can compare whole sequences.
class PrepareTest : public DatabaseTest {
protected:
    // The configuration rows are written before the replicator is bound. Both callbacks capture
    // this, so they stay valid only while the fixture lives.
    void SetUp() override {
        DatabaseTest::SetUp();
        config = testdb::OpenConnection(NewConfigDatabase());
        for (const char* sql : kConfigRows) testdb::Exec(config, sql);
        work = OpenWork("work.gdb");
        r = std::make_unique<TReplicator>();
        // Bind ties the replicator to the work and configuration connections. Tests that replace
        // the work database call SetWorkDB and SetTran themselves instead.
        testdb::Bind(*r, work, config);
        r->OnJobProgress = [this](TReplicator&, const std::string& text) { progress.push_back(text); };
        r->OnInformation = [this](TReplicator&, const std::string& text) { information.push_back(text); };
    }

    // The replicator is released before the connections it was bound to, so it never outlives the
    // database and transaction objects it was handed.
    void TearDown() override {
        r.reset();
        work = {};
        config = {};
        DatabaseTest::TearDown();
    }

    // A work database with the user tables A (captured) and B (referenced by A).
    testdb::Connection OpenWork(const std::string& name) {
        // B gets a primary key and A does not. B's existing rows therefore take their key as
        // identity (the (7,10) in the capture test), while A's existing rows are numbered 1, 2, 3
        // in storage order.
        auto c = testdb::OpenConnection(NewDatabase(name));
        testdb::Exec(c, "create table B (ID integer not null primary key, CODE varchar(10))");
        testdb::Exec(c, "create table A (ID integer, QTY integer, NAME varchar(20), B_ID integer)");
        return c;
    }

    // Shortcuts that run against the current work connection, which some tests replace.
    void Exec(const std::string& sql) { testdb::Exec(work, sql); }
    long long Int(const std::string& sql) { return testdb::IntValue(work, sql); }
    // One "ID|TABLE|OPER|DD_REPL_DB|DD_REPL_KEY" row per captured operation. The rows are ordered
    // by log ID so whole sequences can be compared.
    Strings Log() {
        return Rows(work, "select ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY from DD_LOG order by ID");
    }
    // Rows read "LOGID|FIELD|OLD|NEW". Only OLD_VALUE is coalesced to "<null>", so an insert shows
    // it. Tests that need a null new value coalesce NEW_VALUE in their own query.
    Strings LogValues() {
        return Rows(work,
                    "select DD_LOG_ID, FIELD_NAME, coalesce(OLD_VALUE, '<null>'), NEW_VALUE "
                    "from DD_LOG_VALUES order by DD_LOG_ID, FIELD_NAME");
    }
    // Names of the replication objects left in the work database.
    Strings ReplicationObjects() {
        // Lists the generators, triggers, relations and indexes whose names start with DD_, plus
        // added columns starting with DD_REPL_ written as TABLE.FIELD. An empty result means
        // nothing of the replication is left in the catalogue.
        return Rows(work,
                    "select rdb$generator_name from rdb$generators where rdb$generator_name starting with 'DD_' "
                    "union all select rdb$trigger_name from rdb$triggers where rdb$trigger_name starting with 'DD_' "
                    "union all select rdb$relation_name from rdb$relations where rdb$relation_name starting with 'DD_' "
                    "union all select rdb$index_name from rdb$indices where rdb$index_name starting with 'DD_' "
                    "union all select rdb$relation_name || '.' || rdb$field_name from rdb$relation_fields "
                    "where rdb$field_name starting with 'DD_REPL_'");
    }
    // The capture triggers of a table (of every table when none is named), as NAME@POSITION.
    Strings Triggers(const std::string& table = "") {
        // Only triggers named DD_LOG_... count as capture triggers. rdb$trigger_name is trimmed so
        // the padding does not reach the text. The sequence is the firing position, so
        // "DD_LOG_AI_W@98" is trigger DD_LOG_AI_W at position 98. The table name is pasted into
        // the SQL, so it must be given exactly as stored.
        return Rows(work,
                    "select trim(rdb$trigger_name) || '@' || rdb$trigger_sequence from rdb$triggers "
                    "where rdb$trigger_name starting with 'DD_LOG_'" +
                        (table.empty() ? "" : " and rdb$relation_name = '" + table + "'") +
                        " order by rdb$trigger_name");
    }

    testdb::Connection config;
    testdb::Connection work;
    // Bound in SetUp. Some tests rebind it to a replaced work database with SetWorkDB and SetTran.
    std::unique_ptr<TReplicator> r;
    // Cleared in the middle of some tests, so that only the texts of a later run are compared.
    Strings progress;
    Strings information;
};

// The expected list shows the pass order. First comes each table's generator, add-on fields and
// BEFORE INSERT trigger. Then all tables are initialized, then all are indexed, then all get their
// AFTER triggers. Within every pass A comes before B.
TEST_F(PrepareTest, ProgressMessagesComeInTheOrderOfThePasses) {
    r->PrepareDatabase(1, 1);
    const Strings expected = Concat(kSharedObjectMessages, {
        "Creating DD_REPL_GENA generator",
        "Creating addon fields for table A",
        "Create BEFORE INSERT trigger for table A",
        "Creating DD_REPL_GENB generator",
        "Creating addon fields for table B",
        "Create BEFORE INSERT trigger for table B",
        "Initializing addon fields for table A",
        "Initializing addon fields for table B",
        "Creating addon indexes for table A",
        "Creating addon indexes for table B",
        "Create AFTER INSERT trigger for table A",
        "Create AFTER UPDATE trigger for table A",
        "Create AFTER DELETE trigger for table A",
        "Create AFTER INSERT trigger for table B",
        "Create AFTER UPDATE trigger for table B",
        "Create AFTER DELETE trigger for table B",
        "Prepare successful"});
    // Exact equality checks both the number of messages and their order.
    EXPECT_EQ(progress, expected);
    EXPECT_TRUE(information.empty());
    EXPECT_EQ(r->PublisherId, 1);
    // The work transaction is active again after the reconnections.
    EXPECT_TRUE(work.db->Connected());
    EXPECT_TRUE(work.tr->Active());
    // B is configured only for another sender: it gets its key trigger alone.
    EXPECT_EQ(Triggers(), (Strings{"DD_LOG_AD_A@99", "DD_LOG_AI_A@99", "DD_LOG_AU_A@99",
                                   "DD_LOG_BI_A@99", "DD_LOG_BI_B@99"}));
}

// Both user tables are dropped and the configured tables and fields are emptied, so no table pass
// has anything to do.
TEST_F(PrepareTest, DatabaseWithoutUserTablesGetsTheSharedObjectsOnly) {
    Exec("drop table A");
    Exec("drop table B");
    testdb::Exec(config, "delete from DD_FIELDS");
    testdb::Exec(config, "delete from DD_TABLES");
    r->PrepareDatabase(1, 1);
    EXPECT_EQ(progress, Concat(kSharedObjectMessages, {"Prepare successful"}));
    // Exactly three DD_ generators remain. Per-table DD_REPL_GEN generators also start with DD_,
    // so this count shows none was made.
    EXPECT_EQ(Int("select count(*) from rdb$generators where rdb$generator_name starting with 'DD_'"), 3);
}

// The second argument decides the DD_REPL_DB of existing rows: 7 stays 7, while 0 falls back to
// the first argument, 3. Rows inserted after preparing get the first argument, 3, in both cases.
TEST_F(PrepareTest, ExistingRowsGetIdentitiesByMasterIdAndNewRowsByTheDatabaseId) {
    struct Case { int masterId; int expectedDb; };
    for (const Case c : {Case{7, 7}, Case{0, 3}}) {
        SCOPED_TRACE(c.masterId);
        // Each case gets its own database file, so generators and identities start fresh.
        auto db = OpenWork("work" + std::to_string(c.masterId) + ".gdb");
        testdb::Exec(db, "create table EMPTY_T (ID integer)");
        for (int i = 1; i <= 3; ++i) testdb::Exec(db, "insert into A (ID) values (" + std::to_string(i) + ")");
        TReplicator rep;
        testdb::Bind(rep, db, config);
        rep.PrepareDatabase(3, c.masterId);

        EXPECT_EQ(Rows(db, "select DD_REPL_DB, DD_REPL_KEY from A order by DD_REPL_KEY"),
                  (Strings{std::to_string(c.expectedDb) + "|1", std::to_string(c.expectedDb) + "|2",
                           std::to_string(c.expectedDb) + "|3"}));
        // The generator stands at 3, the number of existing rows numbered, so the next insert gets
        // key 4. DD_ID_VALUE is 3 in both cases, which matches the first argument rather than
        // masterId.
        EXPECT_EQ(testdb::IntValue(db, "select gen_id(DD_REPL_GEN_A, 0) from rdb$database"), 3);
        EXPECT_EQ(testdb::IntValue(db, "select gen_id(DD_ID_VALUE, 0) from rdb$database"), 3);
        EXPECT_EQ(testdb::IntValue(db, "select gen_id(DD_REPL_GEN_EMPTY_T, 0) from rdb$database"), 0);

        testdb::Exec(db, "insert into A (ID, DD_REPL_DB, DD_REPL_KEY) values (4, 99, 99)");
        testdb::Exec(db, "insert into EMPTY_T (ID) values (1)");
        EXPECT_EQ(testdb::Value(db, "select DD_REPL_DB || ',' || DD_REPL_KEY from A where ID = 4"), "3,4");
        EXPECT_EQ(testdb::Value(db, "select DD_REPL_DB || ',' || DD_REPL_KEY from EMPTY_T"), "3,1");
        // The add-on index makes the row identity unique.
        EXPECT_THROW(testdb::Exec(db, "update A set DD_REPL_KEY = 1 where ID = 2"), EFIBInterBaseError);
    }
}

TEST_F(PrepareTest, CapturesInsertsUpdatesAndDeletesOfConfiguredFields) {
    Exec("insert into B values (10, 'b10')");
    // Master id 7 only affects existing rows: B's row 10 becomes (7,10). The new row of A below is
    // logged with DD_REPL_DB 1.
    r->PrepareDatabase(1, 7);

    Exec("insert into A (ID, QTY, NAME, B_ID) values (1, 5, 'x', 10)");
    // "1|A|I|1|1" reads: log ID 1, table A, insert, identity (1,1). A had no rows, so its key
    // generator starts the numbering at 1.
    EXPECT_EQ(Log(), (Strings{"1|A|I|1|1"}));
    // B's row existed before: its identity is its key, 10.
    EXPECT_EQ(LogValues(), (Strings{"1|B_ID|<null>|(7,10)", "1|NAME|<null>|x", "1|QTY|<null>|5"}));

    // A changed listed field logs every listed field, old and new.
    Exec("update A set QTY = 6");
    EXPECT_EQ(Log().back(), "2|A|U|1|1");
    const Strings values = LogValues();
    // The first three values belong to log 1 and are skipped. Values are ordered by log ID, then
    // by field name.
    EXPECT_EQ(Strings(values.begin() + 3, values.end()),
              (Strings{"2|B_ID|(7,10)|(7,10)", "2|NAME|x|x", "2|QTY|5|6"}));

    // Changes of unlisted fields only pass the change condition unlogged.
    Exec("update A set ID = 2");
    // ID is not a configured field, so the update leaves the log at two operations.
    EXPECT_EQ(Log().size(), 2u);

    // A reference to a row that is not there logs null.
    Exec("update A set QTY = 7, B_ID = 11 where ID = 2");
    // This insert is log 4. Its B_ID of 11 matches no row of B, so it logs null. NAME was not
    // supplied, so it is null too.
    Exec("insert into A (ID, QTY, B_ID) values (3, 1, 11)");
    EXPECT_EQ(Rows(work, "select FIELD_NAME, coalesce(NEW_VALUE, '<null>') from DD_LOG_VALUES "
                         "where DD_LOG_ID = 4 order by FIELD_NAME"),
              (Strings{"B_ID|<null>", "NAME|<null>", "QTY|1"}));

    Exec("delete from A where ID = 2");
    // Row ID 2 is the first row, whose ID was changed earlier, so its delete (log 5) carries
    // identity key 1. The row inserted as ID 3 got key 2.
    EXPECT_EQ(Log(), (Strings{"1|A|I|1|1", "2|A|U|1|1", "3|A|U|1|1", "4|A|I|1|2", "5|A|D|1|1"}));
    // A delete logs the operation and its identity but no field values.
    EXPECT_EQ(Int("select count(*) from DD_LOG_VALUES where DD_LOG_ID = 5"), 0);

    // A listed field set from null, or to null, is a change.
    Exec("update A set NAME = 'z' where ID = 3");
    Exec("update A set NAME = null where ID = 3");
    // Log 6 is null to 'z' and log 7 is 'z' to null, so both directions of a null change are
    // captured.
    EXPECT_EQ(Rows(work, "select DD_LOG_ID, coalesce(OLD_VALUE, '<null>') || '>' || coalesce(NEW_VALUE, '<null>') "
                         "from DD_LOG_VALUES where DD_LOG_ID > 5 and FIELD_NAME = 'NAME' order by DD_LOG_ID"),
              (Strings{"6|<null>>z", "7|z><null>"}));

    // B has no fields configured for this sender: its rows get identities, nothing is logged.
    Exec("insert into B (ID, CODE) values (20, 'b20')");
    Exec("update B set CODE = 'c'");
    Exec("delete from B where ID = 20");
    // The count is still 7: none of B's inserts, updates or deletes were logged.
    EXPECT_EQ(Log().size(), 7u);
}

// Raising the DD_SEMAPHORE generator to 1 turns capture off without removing any triggers.
TEST_F(PrepareTest, RaisedSemaphoreSilencesCaptureAndKeepsSuppliedIdentities) {
    r->PrepareDatabase(1, 1);
    Exec("set generator DD_SEMAPHORE to 1");
    Exec("insert into A (ID, QTY, DD_REPL_DB, DD_REPL_KEY) values (1, 1, 5, 40)");
    Exec("insert into A (ID, QTY) values (2, 2)");  // no identity supplied: one is given
    Exec("update A set QTY = QTY + 10");
    Exec("delete from A where ID = 2");
    // Row 1 keeps its supplied identity (5,40). Row 2 got key 1 from A's generator but was
    // deleted, so only row 1 is left.
    EXPECT_EQ(Rows(work, "select ID, DD_REPL_DB, DD_REPL_KEY from A"), (Strings{"1|5|40"}));
    // Nothing was logged while the semaphore was up, neither the two inserts, the update nor the
    // delete.
    EXPECT_EQ(Int("select count(*) from DD_LOG"), 0);
    EXPECT_EQ(Int("select count(*) from DD_LOG_VALUES"), 0);

    Exec("set generator DD_SEMAPHORE to 0");
    Exec("insert into A (ID, QTY, DD_REPL_DB, DD_REPL_KEY) values (3, 3, 5, 40)");
    // With the semaphore lowered, the supplied (5,40) is replaced by (1,2). Key 1 was already used
    // by row 2 while the semaphore was up.
    EXPECT_EQ(testdb::Value(work, "select DD_REPL_DB || ',' || DD_REPL_KEY from A where ID = 3"), "1,2");
    EXPECT_EQ(Log(), (Strings{"1|A|I|1|2"}));
}

// 25 configured fields of 10 characters need a continuation trigger per event; the
// continuation triggers find the change-log row of their own row and operation.
TEST_F(PrepareTest, LongFieldListIsCapturedThroughContinuationTriggers) {
    // W uses the same third column as A, so item 1 sends it.
    testdb::Exec(config, "insert into DD_TABLES values (3, 'W', 1, null)");
    std::string definitions, columns, values;
    for (int i = 1; i <= 25; ++i) {
        // Names run F01XXXXXXX to F25XXXXXXX. Each is 10 characters: F, two zero-padded digits and
        // seven X. The padding makes name order match number order.
        const std::string name = "F" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "XXXXXXX";
        definitions += (i > 1 ? ", " : "") + name + " integer";
        columns += (i > 1 ? ", " : "") + name;
        values += (i > 1 ? ", " : "") + std::to_string(i);
        // Configuration field IDs 101 to 125, all pointing at DD_TABLES row 3 (W).
        testdb::Exec(config, "insert into DD_FIELDS values (" + std::to_string(100 + i) + ", '" + name + "', 3, null, null)");
    }
    Exec("create table W (" + definitions + ")");
    r->PrepareDatabase(1, 1);
    // Insert and update are each split into a main trigger at position 98 and a continuation
    // trigger with suffix 99 at position 99. Delete logs no values, so it keeps a single trigger.
    EXPECT_EQ(Triggers("W"),
              (Strings{"DD_LOG_AD_W@99", "DD_LOG_AI_W@98", "DD_LOG_AI_W99@99", "DD_LOG_AU_W@98",
                       "DD_LOG_AU_W99@99", "DD_LOG_BI_W@99"}));

    const std::string insert = "insert into W (" + columns + ") values (" + values + ")";
    Exec(insert);
    Exec(insert);
    // W had no rows before preparing, so DD_REPL_KEY 1 is the first inserted row.
    Exec("update W set F25XXXXXXX = 0 where DD_REPL_KEY = 1");
    EXPECT_EQ(Log(), (Strings{"1|W|I|1|1", "2|W|I|1|2", "3|W|U|1|1"}));
    // Each of the three operations has all 25 values under one log ID, although two triggers wrote
    // them.
    EXPECT_EQ(Rows(work, "select DD_LOG_ID, count(*) from DD_LOG_VALUES group by DD_LOG_ID"),
              (Strings{"1|25", "2|25", "3|25"}));
    // F01XXXXXXX is unchanged (1|1) and F25XXXXXXX went from 25 to 0. Ordering by field name puts
    // F01 first.
    EXPECT_EQ(Rows(work, "select OLD_VALUE, NEW_VALUE from DD_LOG_VALUES "
                         "where DD_LOG_ID = 3 and FIELD_NAME in ('F01XXXXXXX', 'F25XXXXXXX') order by FIELD_NAME"),
              (Strings{"1|1", "25|0"}));
}

// Preparing a prepared database brings its capture in line with the configuration and
// keeps everything else: identities, the change log, the temporary log.
TEST_F(PrepareTest, PreparingAPreparedDatabaseRefreshesItsCaptureInPlace) {
    // NOTE is not configured yet, and row 1 exists before the first prepare.
    Exec("alter table A add NOTE varchar(10)");
    Exec("insert into A (ID, QTY, NOTE) values (1, 1, 'n1')");
    r->PrepareDatabase(1, 1);
    // Snapshots taken after the first prepare, to check that the later runs keep them.
    const Strings objects = ReplicationObjects();
    const Strings aTriggers = Triggers("A");
    Exec("update A set QTY = 2");
    const Strings log = Log(), identities = Rows(work, "select ID, DD_REPL_DB, DD_REPL_KEY from A");

    // Unchanged configuration: nothing changes.
    progress.clear();
    // The second argument is 0 this time. The refresh path still reports that nothing differs and
    // leaves the catalogue as it was.
    r->PrepareDatabase(1, 0);
    EXPECT_EQ(progress, (Strings{"Refreshing the capture of a prepared database",
                                 "Capture triggers already match the configuration", "Prepare successful"}));
    EXPECT_EQ(ReplicationObjects(), objects);

    // A column joins the flow, QTY leaves it, B is now sent and C is a new table.
    testdb::Exec(config, "insert into DD_FIELDS values (9, 'NOTE', 1, null, null)");
    testdb::Exec(config, "delete from DD_FIELDS where NAME = 'QTY'");
    // DD_TABLES row 5 puts B under the same third column as A, so item 1 now sends B.CODE.
    testdb::Exec(config, "insert into DD_TABLES values (5, 'B', 1, null)");
    testdb::Exec(config, "insert into DD_FIELDS values (10, 'CODE', 5, null, null)");
    // C is created after the first prepare and holds one row, so the refresh must give it
    // identities.
    Exec("create table C (ID integer not null primary key, V integer)");
    Exec("insert into C values (4, 4)");
    testdb::Exec(config, "insert into DD_TABLES values (6, 'C', 1, null)");
    testdb::Exec(config, "insert into DD_FIELDS values (11, 'V', 6, null, null)");
    progress.clear();
    r->PrepareDatabase(1, 1);
    EXPECT_EQ(progress.back(), "Prepare successful");
    // Each refreshed table gets one progress line that names its added and removed columns.
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Capture of table A: columns added: NOTE; columns removed: QTY"),
              progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Capture of table B: now captured (CODE)"), progress.end());
    EXPECT_NE(std::find(progress.begin(), progress.end(), "Capture of table C: now captured (V)"), progress.end());
    ASSERT_FALSE(information.empty());
    // The information text names the columns newly added to capture. Only the "A.NOTE, C.V" part
    // is checked here.
    EXPECT_NE(information.back().find("newly captured columns A.NOTE, C.V have not travelled"), std::string::npos)
        << information.back();
    EXPECT_NE(information.back().find("quillon-cli export --snapshot --item 1 --table A"), std::string::npos);
    // Existing identities and the change log survive the refresh unchanged.
    EXPECT_EQ(Rows(work, "select ID, DD_REPL_DB, DD_REPL_KEY from A"), identities);
    EXPECT_EQ(Log(), log);
    // C has a primary key, so its existing row takes the key 4 as its identity, under DD_REPL_DB
    // 1.
    EXPECT_EQ(Rows(work, "select DD_REPL_DB || ',' || DD_REPL_KEY from C"), (Strings{"1,4"}));

    Exec("update A set NOTE = 'n2', QTY = 3");
    Exec("update B set CODE = 'x'");
    Exec("insert into B (ID, CODE) values (7, 'b7')");
    Exec("update C set V = 5");
    // Log 1 is the QTY update from before the refresh, so it is skipped. A's update now logs B_ID,
    // NAME and NOTE but not QTY. The update of B touches no rows, since B is empty. B's insert and
    // C's update are captured.
    EXPECT_EQ(Rows(work, "select TABLE_NAME || OPER || FIELD_NAME || ':' || coalesce(NEW_VALUE, '') from DD_LOG l "
                         "join DD_LOG_VALUES v on v.DD_LOG_ID = l.ID where l.ID > 1 order by l.ID"),
              (Strings{"AUB_ID:", "AUNAME:", "AUNOTE:n2", "BICODE:b7", "CUV:5"}));
}

// Every cause is named at once, and nothing changes: not on a fresh database, not on a
// prepared one.
TEST_F(PrepareTest, FlowsThatCannotBeCapturedAreRefusedAllAtOnceBeforeAnythingChanges) {
    // TWICE is a computed column and REF2 a plain one. V_B is a view, so it cannot be captured as
    // a table.
    Exec("alter table A add TWICE computed by (QTY * 2)");
    Exec("alter table A add REF2 integer");
    Exec("create view V_B (ID) as select ID from B");
    struct Case { const char* configRow; const char* cause; };
    // Nine faulty configuration rows, all added before one prepare. The test expects every cause
    // in a single error, e.g. the wrong-case 'b' reported together with its stored name B.
    const Case cases[] = {
        {"insert into DD_TABLES values (7, 'b', 1, null)",
         "Data flow \"Orders\" names table b, which the database does not have: its name there is B"},
        {"insert into DD_TABLES values (8, 'V_B', 1, null)", "names table V_B, which is a view"},
        {"insert into DD_FIELDS values (20, 'qty', 1, null, null)",
         "names column A.qty, which the database does not have: its name there is QTY"},
        {"insert into DD_FIELDS values (21, 'NOSUCH', 1, null, null)", "names column A.NOSUCH, which the database"},
        {"insert into DD_FIELDS values (22, 'ID', 1, 'NOTABLE', 'ID')", "with the lookup NOTABLE.ID, which the database"},
        {"insert into DD_FIELDS values (23, 'REF2', 1, 'B', 'NOPE')", "with the lookup B.NOPE, which the database"},
        {"update DD_FIELDS set REF_FIELD_NAME = 'CODE' where NAME = 'B_ID'",
         "with the lookup B.CODE, which no unique key of B covers alone"},
        {"insert into DD_FIELDS values (24, 'TWICE', 1, null, null)", "Computed columns cannot travel"},
        {"insert into DD_TABLES values (9, 'DD_LOG', 1, null)", "names table DD_LOG, one of the replication's own"},
    };
    // Runs on a fresh database, then after a successful prepare. Each round adds the case rows and
    // removes them again at the end.
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared);
        if (prepared) r->PrepareDatabase(1, 1);
        for (const Case& c : cases) testdb::Exec(config, c.configRow);
        // A snapshot of the whole catalogue, compared after the failed call to show nothing
        // changed.
        const Strings before = testdb::Catalogue(work);
        progress.clear();
        try {
            r->PrepareDatabase(1, 1);
            FAIL() << "PrepareDatabase did not fail";
        } catch (const EFIBError& e) {
            // Every cause must appear in the one error text.
            for (const Case& c : cases) EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        // Only "Prepare failed" is reported, so the refusal comes before the first step's
        // progress.
        EXPECT_EQ(progress, (Strings{"Prepare failed"}));
        EXPECT_EQ(testdb::Catalogue(work), before);
        testdb::Exec(config, "delete from DD_FIELDS where ID >= 20");
        testdb::Exec(config, "delete from DD_TABLES where ID >= 7");
        testdb::Exec(config, "update DD_FIELDS set REF_FIELD_NAME = 'ID' where NAME = 'B_ID'");
    }
}

// A database partly prepared, or prepared as another database object, is refused as it is.
TEST_F(PrepareTest, PartlyPreparedOrOtherObjectIsRefusedBeforeAnythingChanges) {
    // The first two cases leave a single replication-named object behind. The third prepares fully
    // as object 1 and then asks for object 3.
    struct Case { int objectId; const char* setUp; const char* cause; };
    const Case cases[] = {
        {1, "create generator DD_LOG_ID_GEN", "The database is partly prepared"},
        {1, "alter table B add DD_REPL_KEY integer", "The database is partly prepared"},
        {3, nullptr, "The database was prepared as database object 1, not 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        // Each case gets its own file, named case0, case1 and case2 from its position in the
        // array.
        work = OpenWork(std::string("case") + std::to_string(&c - cases) + ".gdb");
        // The replicator must be pointed at the new work database and its transaction before it is
        // used.
        r->SetWorkDB(work.db.get());
        r->SetTran(work.tr.get());
        if (c.setUp) Exec(c.setUp);
        else r->PrepareDatabase(1, 1);
        const Strings before = testdb::Catalogue(work);
        try {
            r->PrepareDatabase(c.objectId, 1);
            FAIL() << "PrepareDatabase did not fail";
        } catch (const EFIBError& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
        EXPECT_EQ(testdb::Catalogue(work), before);
    }
}

// What an unprepare would throw away: operations not exported by an item, and operations
// waiting in the temporary log.
TEST_F(PrepareTest, UntravelledOperationsAreCountedForTheUnprepare) {
    // Right after preparing, nothing is waiting to travel.
    r->PrepareDatabase(1, 1);
    EXPECT_FALSE(prepare::CountUntravelled(*r).Any());
    Exec("insert into A (ID, QTY) values (1, 1)");
    // The row goes straight into DD_TMP_LOG, to stand for an operation waiting in the temporary
    // log.
    Exec("insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (1, 'B', 'D', 3, 1)");
    // The insert into A counts as one unexported operation of item 1. The temporary log row is
    // counted separately.
    EXPECT_EQ(prepare::CountUntravelled(*r).Text(),
              "item 1: 1 operation(s) not exported yet; 1 operation(s) in the temporary log");
    TReplicator workOnly;  // without a configuration every change-log operation counts
    workOnly.SetWorkDB(work.db.get());
    workOnly.SetTran(work.tr.get());
    EXPECT_EQ(prepare::CountUntravelled(workOnly).Text(),
              "1 operation(s) not exported yet; 1 operation(s) in the temporary log");
}

TEST_F(PrepareTest, DialectThreeWorkDatabaseIsRefusedBeforeAnythingChanges) {
    const std::string path = NewDatabase("dialect3.gdb");
    // The dialect is set on the file before it is opened, so the work connection sees a dialect 3
    // database.
    testdb::SetDatabaseDialect(path, 3);
    work = testdb::OpenConnection(path);
    r->SetWorkDB(work.db.get());
    r->SetTran(work.tr.get());
    // The data flows are emptied, so the refusal cannot come from any table or field check.
    testdb::Exec(config, "delete from DD_FIELDS");
    testdb::Exec(config, "delete from DD_TABLES");
    const Strings before = testdb::Catalogue(work);
    try {
        r->PrepareDatabase(1, 1);
        FAIL() << "PrepareDatabase did not fail";
    } catch (const EFIBError& e) {
        EXPECT_NE(std::string(e.what()).find("SQL dialect 3; Quillon's statements and capture triggers are written in "
                                             "dialect 1, so work databases must be dialect 1"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(testdb::Catalogue(work), before);
}

// A table of 250 configured columns with names of 31 characters: its update triggers cut
// by their value rows, and every position stays at 0 or above.
TEST_F(PrepareTest, TableOf250ConfiguredColumnsIsPreparedAndCaptured) {
    testdb::Exec(config, "insert into DD_TABLES values (3, 'WIDE', 1, null)");
    std::string definitions, sets;
    for (int i = 1; i <= 250; ++i) {
        // Names such as "C1_" are padded with X up to 31 characters. Odd columns are integer and
        // even ones varchar(8).
        std::string name = "C" + std::to_string(i) + "_";
        name.resize(31, 'X');
        definitions += ", " + name + (i % 2 ? " integer" : " varchar(8)");
        // The first assignment has no leading comma. Odd columns are set to 1 and even ones to
        // 'v'.
        sets += std::string(sets.empty() ? "" : ", ") + name + " = " + (i % 2 ? "1" : "'v'");
        testdb::Exec(config, "insert into DD_FIELDS values (" + std::to_string(100 + i) + ", '" + name + "', 3, null, null)");
    }
    Exec("create table WIDE (ID integer not null primary key" + definitions + ")");
    r->PrepareDatabase(1, 1);
    EXPECT_EQ(progress.back(), "Prepare successful");
    // Splitting the update triggers must not push any trigger position below 0.
    EXPECT_GE(Int("select min(rdb$trigger_sequence) from rdb$triggers where rdb$relation_name = 'WIDE'"), 0);
    Exec("insert into WIDE (ID) values (1)");
    Exec("update WIDE set " + sets);
    // The insert logs all 250 configured columns, even the ones left null, and so does the update.
    EXPECT_EQ(Rows(work, "select OPER, count(*) from DD_LOG l join DD_LOG_VALUES v on v.DD_LOG_ID = l.ID group by OPER"),
              (Strings{"I|250", "U|250"}));
}

TEST_F(PrepareTest, TableNamesThatNeedQuotesFailBeforeAnythingIsCreated) {
    const std::string cyrillic = "\xCA\xCB\xC8\xC5\xCD\xD2";  // КЛИЕНТ in WIN1251
    const std::string path = NewDatabase("quoted.gdb");
    // ORDER and VALUE are plain names, but reserved words.
    testdb::RunInDialect3(path, {"create table PLAIN (ID integer, \"VALUE\" integer, \"low\" integer)",
                                 "create table \"" + cyrillic + "\" (ID integer)",
                                 "create table \"lower\" (ID integer)", "create table \"ORDER\" (ID integer)"});
    // PLAIN and its quoted columns are configured, and the other tables are not.
    testdb::Exec(config, "insert into DD_TABLES values (3, 'PLAIN', 1, null)");
    testdb::Exec(config, "insert into DD_FIELDS values (9, 'VALUE', 3, null, null)");
    testdb::Exec(config, "insert into DD_FIELDS values (10, 'low', 3, null, null)");
    work = testdb::OpenConnection(path);
    r->SetWorkDB(work.db.get());
    r->SetTran(work.tr.get());
    try {
        r->PrepareDatabase(1, 1);
        FAIL() << "PrepareDatabase did not fail";
    } catch (const EFIBError& e) {
        const std::string message = e.what();
        // The tables with quoted names are reported though only PLAIN is configured, since every
        // user table gets identity objects.
        EXPECT_NE(message.find("nothing was changed: ORDER, lower, " + cyrillic), std::string::npos) << message;
        EXPECT_NE(message.find("whose names need quotes cannot be captured; mend the data flows, nothing was changed: "
                               "PLAIN.VALUE, PLAIN.low"),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(progress, (Strings{"Prepare failed"}));
    // The refusal happens before any replication object is created.
    EXPECT_TRUE(ReplicationObjects().empty());
}

TEST_F(PrepareTest, ConfiguredNamesThatNeedQuotesFailBeforeAnythingIsCreated) {
    // 'NO SUCH' contains a space, and 'B;X' is given as QTY's lookup table.
    testdb::Exec(config, "insert into DD_FIELDS values (9, 'NO SUCH', 1, null, null)");
    testdb::Exec(config, "update DD_FIELDS set REF_TABLE_NAME = 'B;X', REF_FIELD_NAME = 'ID' where NAME = 'QTY'");
    try {
        r->PrepareDatabase(1, 1);
        FAIL() << "PrepareDatabase did not fail";
    } catch (const EFIBError& e) {
        const std::string message = e.what();
        // A.QTY is named because of its lookup table, not because of its own name.
        EXPECT_NE(message.find("nothing was changed: A.NO SUCH, A.QTY"), std::string::npos) << message;
    }
    EXPECT_EQ(progress, (Strings{"Prepare failed"}));
    EXPECT_TRUE(ReplicationObjects().empty());
}

TEST_F(PrepareTest, ConfiguredArrayColumnsFailBeforeAnythingIsCreated) {
    // GRID is an array column and is put into the data flow.
    Exec("alter table A add GRID integer [1:3]");
    testdb::Exec(config, "insert into DD_FIELDS values (9, 'GRID', 1, null, null)");
    try {
        r->PrepareDatabase(1, 1);
        FAIL() << "PrepareDatabase did not fail";
    } catch (const EFIBError& e) {
        EXPECT_NE(std::string(e.what()).find("Array columns cannot be captured; take them out of the data flows, "
                                             "nothing was changed: A.GRID"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(ReplicationObjects().empty());
}

TEST_F(PrepareTest, TooLongTableNameFailsBeforeAnythingIsCreated) {
    const std::string longest(19, 'L');   // DD_REPL_<19>_IDX has 31 characters
    const std::string tooLong(20, 'M');
    Exec("create table " + longest + " (ID integer)");
    // Both tables of 20 and 21 characters are too long. The 19-character one is just short enough.
    Exec("create table " + tooLong + " (ID integer)");
    Exec("create table " + tooLong + "Z (ID integer)");
    try {
        r->PrepareDatabase(1, 1);
        FAIL() << "PrepareDatabase did not fail";
    } catch (const EFIBError& e) {
        const std::string message = e.what();
        // Both too-long tables are listed in one message, in this order.
        EXPECT_NE(message.find(tooLong + ", " + tooLong + "Z"), std::string::npos) << message;
        // The table of exactly 19 characters is not reported.
        EXPECT_EQ(message.find(longest + ","), std::string::npos) << message;
    }
    EXPECT_EQ(progress, (Strings{"Prepare failed"}));
    EXPECT_TRUE(ReplicationObjects().empty());

    // Once the two long tables are gone, the same call succeeds and makes the 31-character index
    // name.
    Exec("drop table " + tooLong);
    Exec("drop table " + tooLong + "Z");
    r->PrepareDatabase(1, 1);
    EXPECT_EQ(progress.back(), "Prepare successful");
    EXPECT_EQ(Int("select count(*) from rdb$indices where rdb$index_name = 'DD_REPL_" + longest + "_IDX'"), 1);
}

TEST_F(PrepareTest, FailedTableStepsAreToldToTheOperatorAndThePreparationGoesOn) {
    // BAD's existing row breaks its check constraint, so it keeps no identity and is named
    // with the server's reason; an index already named like its add-on index makes that step
    // fail too. CAT comes after it.
    const auto makeTables = [](testdb::Connection& c) {
        // The check constraint is added after the bad row is in, so the row is stored but any
        // later change to it fails.
        testdb::Exec(c, "create table BAD (ID integer, X integer)");
        testdb::Exec(c, "insert into BAD values (1, -1)");
        testdb::Exec(c, "alter table BAD add constraint BAD_X check (X > 0)");
        testdb::Exec(c, "create index DD_REPL_BAD_IDX on BAD (ID)");
        testdb::Exec(c, "create table CAT (ID integer)");
        testdb::Exec(c, "insert into CAT values (1)");
    };
    makeTables(work);
    r->PrepareDatabase(1, 1);
    // Three texts: BAD's row failure, BAD's index failure and the keyless list.
    ASSERT_EQ(information.size(), 3u) << testing::PrintToString(information);
    // rfind(..., 0) == 0 tests that the text starts with the given prefix.
    EXPECT_EQ(information[0].rfind("Table BAD: 1 existing row(s) could not be changed", 0), 0u) << information[0];
    EXPECT_NE(information[0].find("the row numbered 1 in storage order (Operation violates CHECK constraint BAD_X"),
              std::string::npos)
        << information[0];
    const std::string indexFailed =
        "Cann\"t create add-on index for table BAD bacause add-on fields initialization was failed. The server said: ";
    EXPECT_EQ(information[1].rfind(indexFailed, 0), 0u) << information[1];
    EXPECT_NE(information[1].find("DD_REPL_BAD_IDX"), std::string::npos) << information[1];
    // A is keyless too but has no rows here, so it is not listed. In the next test A has a row and
    // is listed.
    EXPECT_EQ(information[2], kKeylessInformation + std::string("BAD, CAT"));
    EXPECT_EQ(progress.back(), "Prepare successful");
    // BAD's row never got an identity, so its DD_REPL_DB stays null.
    EXPECT_EQ(Rows(work, "select coalesce(DD_REPL_DB, -1) from BAD"), (Strings{"-1"}));
    EXPECT_EQ(Rows(work, "select DD_REPL_DB || ',' || DD_REPL_KEY from CAT"), (Strings{"1,1"}));
    // CAT is still initialized and indexed after BAD's failures.
    EXPECT_EQ(Int("select count(*) from rdb$indices where rdb$index_name = 'DD_REPL_CAT_IDX'"), 1);

    // Without an information handler the texts are dropped and the preparation goes on.
    auto other = OpenWork("other.gdb");
    makeTables(other);
    TReplicator silent;
    testdb::Bind(silent, other, config);
    Strings otherProgress;
    silent.OnJobProgress = [&](TReplicator&, const std::string& text) { otherProgress.push_back(text); };
    silent.PrepareDatabase(1, 1);
    EXPECT_EQ(otherProgress.back(), "Prepare successful");
    EXPECT_EQ(testdb::Value(other, "select DD_REPL_DB || ',' || DD_REPL_KEY from CAT"), "1,1");
}

// The server builds a new index when its creation is committed. When that commit fails,
// the failed work must not stay pending in the work transaction, or every later commit
// of the preparation fails with the same error.
TEST_F(PrepareTest, FailedAddonIndexDoesNotSpoilTheFollowingTables) {
    Exec("insert into A (ID) values (1)");
    Exec("insert into B (ID) values (1)");
    // A second connection to the same file, whose work the preparation cannot see in its own
    // transaction.
    auto other = testdb::OpenConnection(work.db->DatabaseName());
    // The hook runs when the progress text arrives, between initializing A and building its index.
    r->OnJobProgress = [&](TReplicator&, const std::string& text) {
        progress.push_back(text);
        if (text != "Creating addon indexes for table A") return;
        // Another connection stores a second row with the identity of A's first row.
        testdb::Exec(other, "set generator DD_SEMAPHORE to 1");
        testdb::Exec(other, "insert into A (ID, DD_REPL_DB, DD_REPL_KEY) values (2, 1, 1)");
        testdb::Exec(other, "set generator DD_SEMAPHORE to 0");
    };
    r->PrepareDatabase(1, 1);
    // Two texts: A's index failure, with the server's reason appended, and the keyless list for A.
    ASSERT_EQ(information.size(), 2u) << testing::PrintToString(information);
    const std::string indexFailed =
        "Cann\"t create add-on index for table A bacause add-on fields initialization was failed. The server said: ";
    EXPECT_EQ(information[0].rfind(indexFailed, 0), 0u) << information[0];
    EXPECT_GT(information[0].size(), indexFailed.size());
    EXPECT_EQ(information[1], kKeylessInformation + std::string("A"));
    EXPECT_EQ(progress.back(), "Prepare successful");
    // A's index is missing, but B's index exists. So the commits after the failure went through.
    EXPECT_EQ(Int("select count(*) from rdb$indices where rdb$index_name = 'DD_REPL_A_IDX'"), 0);
    EXPECT_EQ(Int("select count(*) from rdb$indices where rdb$index_name = 'DD_REPL_B_IDX'"), 1);
}

TEST_F(PrepareTest, UnprepareOfAnUnpreparedDatabaseReportsEveryStep) {
    // Nothing was prepared, yet every drop step is reported and the run ends as successful.
    r->UnprepareDatabase();
    EXPECT_EQ(progress, kUnprepareMessages);
}

TEST_F(PrepareTest, UnprepareRemovesEverythingFromAPreparedDatabase) {
    Exec("insert into A (ID, QTY) values (1, 1)");
    r->PrepareDatabase(1, 1);
    Exec("insert into A (ID, QTY) values (2, 2)");
    // Objects named like the system's own are removed with them.
    Exec("create generator DD_SEMAPHORE_OLD");
    Exec("create generator DD_REPL_GEN_GONE");
    // These extra objects only share prefixes with the replication's names, and unprepare removes
    // them too.
    Exec("create generator DD_LOG_ID_GEN2");
    Exec("create index DD_REPL_EXTRA on A (ID)");
    progress.clear();
    r->UnprepareDatabase();
    EXPECT_EQ(progress, kUnprepareMessages);
    EXPECT_EQ(ReplicationObjects(), Strings{});
    // The user rows, including the one inserted after preparing, survive the unprepare.
    EXPECT_EQ(Rows(work, "select ID, QTY from A order by ID"), (Strings{"1|1", "2|2"}));

    // Unprepared completely, it can be prepared again.
    progress.clear();
    r->PrepareDatabase(1, 1);
    EXPECT_EQ(progress.back(), "Prepare successful");
}

TEST_F(PrepareTest, UnprepareRemovesWhatAFailedPreparationLeft) {
    // Another connection takes the name of A's insert trigger just before it is made.
    auto other = testdb::OpenConnection(work.db->DatabaseName());
    r->OnJobProgress = [&](TReplicator&, const std::string& text) {
        progress.push_back(text);
        if (text == "Create AFTER INSERT trigger for table A")
            testdb::Exec(other, "create trigger DD_LOG_AI_A for A after insert position 5 as begin end");
    };
    // A failed trigger creation is raised, unlike the index failures, which are only reported.
    EXPECT_THROW(r->PrepareDatabase(1, 1), EFIBInterBaseError);
    EXPECT_EQ(progress.back(), "Prepare failed");
    // The last step reported before the failure is the one whose trigger name was taken.
    EXPECT_EQ(progress[progress.size() - 2], "Create AFTER INSERT trigger for table A");
    EXPECT_FALSE(ReplicationObjects().empty());
    progress.clear();
    // The objects left by the failed run are all removed.
    r->UnprepareDatabase();
    EXPECT_EQ(progress.back(), "Unprepare successful");
    EXPECT_EQ(ReplicationObjects(), Strings{});
}

TEST_F(PrepareTest, UnprepareErrorIsReportedAndNotRaised) {
    r->PrepareDatabase(1, 1);
    // A view on an add-on field stops the field from being dropped.
    Exec("create view V_A (DB) as select DD_REPL_DB from A");
    progress.clear();
    // An unprepare error is not raised. It shows as "Unprepare failed" in progress and as
    // LastError.
    EXPECT_NO_THROW(r->UnprepareDatabase());
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.back(), "Unprepare failed");
    // The steps after "Dropping all addon fields" never ran, which is why DD_LOG is still present.
    EXPECT_EQ(progress[progress.size() - 2], "Dropping all addon fields");
    EXPECT_NE(r->LastError().find("DD_REPL_DB"), std::string::npos) << r->LastError();
    EXPECT_EQ(Int("select count(*) from rdb$relations where rdb$relation_name = 'DD_LOG'"), 1);

    // With the cause gone, unpreparing the partly unprepared database completes.
    Exec("drop view V_A");
    progress.clear();
    r->UnprepareDatabase();
    EXPECT_EQ(progress.back(), "Unprepare successful");
    // A successful unprepare leaves LastError empty again.
    EXPECT_EQ(r->LastError(), "");
    EXPECT_EQ(ReplicationObjects(), Strings{});
}

TEST_F(PrepareTest, CatalogProbesFindTablesButNotViews) {
    Exec("create view V_B (ID) as select ID from B");
    EXPECT_TRUE(objects::TableExists(*r, "B"));
    // The probe finds tables only, so a view of the same kind of data does not count.
    EXPECT_FALSE(objects::TableExists(*r, "V_B"));
    EXPECT_FALSE(objects::TableExists(*r, "NO_SUCH_TABLE"));
    EXPECT_TRUE(objects::IndexExists(*r, "RDB$INDEX_0"));
    // The database is not prepared in this test, so the replication's log index and temp-log
    // trigger are absent.
    EXPECT_FALSE(objects::IndexExists(*r, "DD_LOG_IND"));
    EXPECT_FALSE(objects::TriggerExists(*r, "DD_TMP_LOG_DELETE"));
}

}  // namespace

TEST_F(PrepareTest, UnknownDatabaseObjectChangesNothing) {
    // Object 9 is not in DD_OBJECTS. The call is refused before anything is created.
    EXPECT_THROW(r->PrepareDatabase(9, 1), EFIBError);
    EXPECT_EQ(progress, (Strings{"Prepare failed"}));
    EXPECT_EQ(ReplicationObjects(), Strings{});
}

TEST_F(PrepareTest, ADatabaseThatOnlyReceivesIsPreparedAndTheOperatorToldOnce) {
    // Object 2 is only a target of items 1 and 2, so no item sends from it.
    r->PrepareDatabase(2, 1);
    EXPECT_EQ(progress.back(), "Prepare successful");
    EXPECT_EQ(information, Strings{"No replication item sends from database object 2: no table of this database "
                                   "will be captured"});
    // Only the BEFORE INSERT triggers are made, so rows still get identities but no change is
    // logged.
    EXPECT_EQ(Triggers(), (Strings{"DD_LOG_BI_A@99", "DD_LOG_BI_B@99"}));
}
