// A change travels: capture at the sender, export, load and apply at the receiver.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <streambuf>

#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "engine/Sha256.h"
#include "engine/TransportStream.h"
#include "fib/FIBError.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/SenderReceiver.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::IntValue;
using testdb::Rows;
using testdb::Value;
using Strings = std::vector<std::string>;

namespace {

// Item 1 sends from database 1 to database 2 with flow 1: CUSTOMERS (ID, NAME, CITY,
// BORN, RATE) and ORDERS (ID, CUST_ID referring to CUSTOMERS.ID, QTY, NOTE). Item 2
// sends the same flow back, so the receiver captures its own changes too.
const char* const kConfig[] = {
    "insert into DD_OBJECTS values (1, 'Sender')",
    "insert into DD_OBJECTS values (2, 'Receiver')",
    "insert into DD_REPL_ITEMS values (1, 'Sender to receiver', 1, 2)",
    "insert into DD_PUBLICATIONS values (1, 'Sales')",
    "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
    "insert into DD_REPL_ITEMS values (2, 'Receiver to sender', 2, 1)",
    "insert into DD_SUBSCRIPTIONS values (3, 1, 2)",
    "insert into DD_TABLES values (1, 'CUSTOMERS', 1, null)",
    "insert into DD_TABLES values (2, 'ORDERS', 1, null)",
    "insert into DD_FIELDS values (1, 'ID', 1, null, null)",
    "insert into DD_FIELDS values (2, 'NAME', 1, null, null)",
    "insert into DD_FIELDS values (3, 'CITY', 1, null, null)",
    "insert into DD_FIELDS values (4, 'BORN', 1, null, null)",
    "insert into DD_FIELDS values (5, 'RATE', 1, null, null)",
    "insert into DD_FIELDS values (6, 'ID', 2, null, null)",
    "insert into DD_FIELDS values (7, 'CUST_ID', 2, 'CUSTOMERS', 'ID')",
    "insert into DD_FIELDS values (8, 'QTY', 2, null, null)",
    "insert into DD_FIELDS values (9, 'NOTE', 2, null, null)",
};

// CUSTOMERS has a SECRET column that kConfig never configures, so it stays at the sender; ORDERS
// refers to CUSTOMERS, so replay order matters.
const char* const kTables[] = {
    "create table CUSTOMERS (ID integer not null primary key, NAME varchar(40), CITY char(10), BORN date, "
    "RATE numeric(9,2), SECRET varchar(20))",
    "create table ORDERS (ID integer not null primary key, CUST_ID integer references CUSTOMERS (ID), "
    "QTY integer, NOTE varchar(100))",
};

// Selects the row identity and only the configured columns, ordered by ID, so sender and receiver
// can be compared line by line while SECRET is left out.
const char* const kCustomers = "select DD_REPL_DB, DD_REPL_KEY, ID, NAME, CITY, BORN, RATE from CUSTOMERS order by ID";
const char* const kOrders = "select DD_REPL_DB, DD_REPL_KEY, ID, CUST_ID, QTY, NOTE from ORDERS order by ID";

// A stream buffer that takes only so many bytes, like a disk that fills up.
class TLimitedBuffer : public std::streambuf {
public:
    // Nothing sets a put area, so every character the stream writes comes through overflow, and
    // room counts down one byte per character accepted.
    explicit TLimitedBuffer(std::size_t room) : FRoom(room) {}

protected:
    // Returning eof makes the ostream set badbit; with room 60, the 61st byte is refused and the
    // export sees a failed write.
    int_type overflow(int_type c) override {
        if (c == traits_type::eof() || FRoom == 0) return traits_type::eof();
        --FRoom;
        return c;
    }

private:
    // Bytes still accepted before writes start failing.
    std::size_t FRoom;
};

// Started with QUILLON_KILL_DURING_APPLY="<work database>|<configuration database>",
// this program replays the work database's temporary log and kills itself with SIGKILL
// at the first applied row, as a replicating process that dies in the middle would.
// Started with QUILLON_KILL_DURING_LOAD="<work database>|<file>|<operation>", it loads
// the file and kills itself once it has loaded the first value of that operation.
const bool kKilledChild = [] {
    // This initializer runs when the program loads, before any test; in a normal run neither
    // variable is set, it yields false and the tests run as usual.
    const char* apply = std::getenv("QUILLON_KILL_DURING_APPLY");
    const char* load = std::getenv("QUILLON_KILL_DURING_LOAD");
    if (!apply && !load) return false;
    std::vector<std::string> parts;
    // Splits the value on '|': for an apply it is work and configuration database, for a load it
    // is work database, file and operation number.
    std::istringstream spec(apply ? apply : load);
    for (std::string part; std::getline(spec, part, '|');) parts.push_back(part);
    auto work = testdb::OpenConnection(parts[0]);
    TReplicator r;
    r.SetWorkDB(work.db.get());
    r.SetTran(work.tr.get());
    if (apply) {
        auto config = testdb::OpenConnection(parts[1]);
        r.SetConfigDB(config.db.get());
        r.SetCfgTran(config.tr.get());
        // SIGKILL ends the process with no commit, rollback or destructor, so whatever the apply
        // had begun is left to the server to undo when the database is next opened.
        r.OnJobProgress = [](TReplicator&, const std::string& text) {
            if (text.rfind("Replicate data: operation", 0) == 0) kill(getpid(), SIGKILL);
        };
        r.ReplicateData();
    } else {
        // Compared with the whole progress text rather than a prefix, so operation 12 does not
        // also match operation 120.
        const std::string last = "Load operation \xB9" + parts[2];
        r.OnJobProgress = [last](TReplicator&, const std::string& text) {
            if (text == last) kill(getpid(), SIGKILL);
        };
        // With no stream given, the load reads the file named by FileName.
        r.FileName = parts[1];
        r.LoadLogTransport(nullptr);
    }
    // _exit skips static destructors and the test runner; the parent then sees exit status 3, not
    // a signal, and its assertion fails.
    _exit(3);  // not reached when the apply or load ran
}();

// Runs this test program again with one more environment line, and expects it to be
// killed by its own hand.
void RunChildThatKillsItself(const std::string& environmentLine) {
    // The status is the one wait returns for the child, so the W* macros decode it.
    const int status = testdb::RunThisProgramAgain(environmentLine);
    // A fatal assertion here only leaves this helper; callers wrap it in ASSERT_NO_FATAL_FAILURE
    // so that the test stops as well.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace

// Sets up a sender and a receiver with a shared configuration database; out is bound to the
// sender's connection and in to the receiver's, and both record their progress texts.
class ReplicationTest : public SenderReceiverTest {
protected:
    void SetUp() override {
        // The database base's setup runs first, so that the sides below have a place to be built.
        DatabaseTest::SetUp();
        // The configuration rows go into the configuration database, and both work databases get
        // the two tables of kTables.
        SetUpSides([](testdb::Connection& c) { for (const char* sql : kConfig) Exec(c, sql); },
                   std::vector<std::string>(std::begin(kTables), std::end(kTables)));
        Bind(out, sender);
        Bind(in, receiver);
    }

    // Needed again whenever a work connection is reopened, since the replicator holds pointers
    // into the connection it was bound to.
    void Bind(TReplicator& r, testdb::Connection& work) {
        testdb::Bind(r, work, config);
        // Every progress text of either replicator lands in one list, so the tests can read the
        // latest one with progress.back().
        r.OnJobProgress = [this](TReplicator&, const std::string& text) { progress.push_back(text); };
    }

    // Exports item 1 (operator's start number: 0 continues) and returns the file's bytes.
    std::string Export(int start = 0, bool expectOk = true) {
        std::ostringstream file;
        // The operator's number is passed minus one: the default 0 becomes -1, which continues
        // after the last export; 1 becomes 0, from operation 1; 2 becomes 1, from operation 2.
        EXPECT_EQ(out.CreateLogTransport(&file, 1, start - 1), expectOk) << out.LastError();
        return file.str();
    }

    // Fills only the receiver's temporary log; nothing is applied until ReplicateData runs.
    bool Load(const std::string& bytes) {
        std::istringstream file(bytes);
        return in.LoadLogTransport(&file);
    }

    // The load refuses the file with a message naming cause, and nothing waits.
    void ExpectLoadRefused(const std::string& bytes, const std::string& cause) {
        // Besides failing, the load must name the cause, and it must leave no operation waiting in
        // the temporary log.
        EXPECT_FALSE(Load(bytes));
        EXPECT_NE(in.LastError().find(cause), std::string::npos) << in.LastError();
        EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    }

    void Import(const std::string& bytes) {
        ASSERT_TRUE(Load(bytes)) << in.LastError();
        // The outcome is copied between the two steps because ReplicateData replaces the
        // replicator's outcome with its own.
        loaded = in.Outcome();
        ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    }
    TJobOutcome loaded;  // the outcome of the load of the latest Import

    // Each history row reads "begin|end|item": the first and last operation an export covered, and
    // its item.
    Strings History() {
        return Rows(config, "select BEG_LOG_ID, END_LOG_ID, REPL_ITEM_ID from DD_REPL_HISTORY order by ID");
    }

    Strings progress;
};

TEST_F(ReplicationTest, InsertsUpdatesAndDeletesArriveEqual) {
    // The bytes go in raw as they stand, so the comparison also covers text outside ASCII.
    const std::string cyrillic = "\xCC\xEE\xF1\xEA\xE2\xE0";  // WIN1251 letters
    // Quotes, double quotes, a date and a numeric with decimals check that values travel exactly;
    // SECRET gets a value that must never appear at the receiver.
    Exec(sender, "insert into CUSTOMERS (ID, NAME, CITY, BORN, RATE, SECRET) values "
                 "(1, 'O''Brien \"Bob\"', 'Cork', '2026-01-02 03:04:05', 12.5, 'not sent')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME, CITY) values (2, '" + cyrillic + "', '" + cyrillic + "')");
    // The text 'null' must arrive as text and not as a SQL null; the negative fraction checks the
    // sign and the scale.
    Exec(sender, "insert into CUSTOMERS (ID, NAME, RATE) values (3, 'null', -0.25)");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (4, 'gone soon')");
    // The note holds characters that mean something in SQL and in printf, which must reach the
    // receiver as plain text.
    Exec(sender, "insert into ORDERS (ID, CUST_ID, QTY, NOTE) values (10, 1, 5, 'a:b ? -- /* x '' \" ; %s')");
    Exec(sender, "insert into ORDERS (ID, CUST_ID, QTY, NOTE) values (11, 2, null, null)");
    Exec(sender, "insert into ORDERS (ID, CUST_ID, QTY, NOTE) values (12, 4, 1, 'to delete')");
    Exec(sender, "update CUSTOMERS set NAME = 'changed '' twice', RATE = null where ID = 3");
    Exec(sender, "update ORDERS set CUST_ID = 2, QTY = 7 where ID = 10");
    // Order 12 is deleted before customer 4, so the reference holds at the receiver when the
    // operations are replayed in their order.
    Exec(sender, "delete from ORDERS where ID = 12");
    Exec(sender, "delete from CUSTOMERS where ID = 4");

    Import(Export());
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
    EXPECT_EQ(Rows(receiver, kOrders), Rows(sender, kOrders));
    EXPECT_EQ(Value(receiver, "select NAME from CUSTOMERS where ID = 1"), "O'Brien \"Bob\"");
    EXPECT_EQ(Value(receiver, "select NAME from CUSTOMERS where ID = 2"), cyrillic);
    EXPECT_EQ(IntValue(receiver, "select count(*) from CUSTOMERS where SECRET is not null"), 0);
    // An apply that succeeds leaves nothing waiting in the temporary log.
    EXPECT_EQ(Rows(receiver, "select count(*) from DD_TMP_LOG"), Strings{"0"});
    // Replayed changes were not captured again, and the semaphore is back at 0.
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_LOG"), 0);
    EXPECT_EQ(IntValue(receiver, "select gen_id(DD_SEMAPHORE, 0) from rdb$database"), 0);
    // The apply reports its success text last.
    EXPECT_EQ(progress.back(), "Replication successful");

    // A second round carries only what changed since.
    Exec(sender, "update CUSTOMERS set CITY = 'Kyiv' where ID = 2");
    // The second export continues from the last history row, so it carries just the CITY update.
    Import(Export());
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
}

TEST_F(ReplicationTest, HistoryAndStartOperation) {
    // Never exported, nothing logged: an empty file and a history row 1..0.
    EXPECT_EQ(Export(), "");
    EXPECT_EQ(History(), (Strings{"1|0|1"}));
    EXPECT_EQ(progress.back(), "Create successful");
    // While the log is still empty, each export adds another "1|0|1" row.
    EXPECT_EQ(Export(), "");
    EXPECT_EQ(History(), (Strings{"1|0|1", "1|0|1"}));

    for (int id = 1; id <= 3; ++id)
        Exec(sender, "insert into CUSTOMERS (ID, NAME) values (" + std::to_string(id) + ", 'c')");
    // The highest logged operation after the three inserts becomes the end of the next history
    // row.
    const auto ops = IntValue(sender, "select max(ID) from DD_LOG");
    Export();
    EXPECT_EQ(History().back(), "1|" + std::to_string(ops) + "|1");
    // Nothing new: no history row, since the log holds nothing beyond the start point.
    EXPECT_EQ(Export(), "");
    // Two empty-log rows plus the one for the three inserts; the export just before added none.
    EXPECT_EQ(History().size(), 3u);

    // Operator's number 1 exports everything again; number 2 starts with operation 2.
    const std::string all = Export(1);
    EXPECT_EQ(History().back(), "1|" + std::to_string(ops) + "|1");
    // Start 2 (passed as 1) leaves out the first insert, so its file is smaller and its history
    // starts at 2.
    const std::string fromSecond = Export(2);
    EXPECT_EQ(History().back(), "2|" + std::to_string(ops) + "|1");
    EXPECT_LT(fromSecond.size(), all.size());
    // Five exports wrote history, those with the numbers 1|0, 1|0, 1..ops, 1..ops and 2..ops; the
    // export that found nothing new wrote none.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), "Update history list"), 5);

    // An update of a column no flow configures writes nothing, yet advances the history.
    Exec(sender, "update CUSTOMERS set SECRET = 'x' where ID = 1");
    const auto after = IntValue(sender, "select max(ID) from DD_LOG");
    // The check runs only when the update was logged; the export then writes no bytes, yet moves
    // history past the new operations, to ops + 1 through after.
    if (after > ops) {
        EXPECT_EQ(Export(), "");
        EXPECT_EQ(History().back(), std::to_string(ops + 1) + "|" + std::to_string(after) + "|1");
    }
}

TEST_F(ReplicationTest, ConditionsAndFieldsInTwoFlows) {
    // The condition's select ends in a where clause; the export extends it with its own test of
    // the row identity, as the failure later in this file shows.
    Exec(config, "insert into DD_REPL_CONDITIONS values (1, 1, 'CUSTOMERS', "
                 "'select * from CUSTOMERS where (CUSTOMERS.NAME starting with ''keep'')')");
    // The same table and field in a second flow of the item: its values go twice.
    Exec(config, "insert into DD_PUBLICATIONS values (2, 'Sales again')");
    // The second flow is subscribed to item 1 as well, with ORDERS as its table 3 and only QTY as
    // its field.
    Exec(config, "insert into DD_SUBSCRIPTIONS values (2, 2, 1)");
    Exec(config, "insert into DD_TABLES values (3, 'ORDERS', 2, null)");
    Exec(config, "insert into DD_FIELDS values (10, 'QTY', 3, null, null)");

    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'keep me')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'skip me')");
    Exec(sender, "insert into ORDERS (ID, CUST_ID, QTY) values (5, 1, 3)");
    // By the time of the export, customer 2 exists only as logged operations; the condition can no
    // longer test its row.
    Exec(sender, "delete from CUSTOMERS where ID = 2");

    const std::string file = Export();
    std::istringstream stream(file);
    TLogTransportReader reader(stream);
    // Values are sorted within each operation, so the check does not depend on the order in which
    // the server returns columns.
    Strings operations;  // each operation with its values, sorted (their order is the server's)
    Strings values;
    // Appends the sorted values to the most recent operation's line and empties the buffer for the
    // next one.
    auto flush = [&] {
        std::sort(values.begin(), values.end());
        for (const auto& v : values) operations.back() += " " + v;
        values.clear();
    };
    // The reader yields Operation and Value records until End; each value belongs to the operation
    // read before it.
    for (auto r = reader.Next(); r != TLogTransportReader::TRecord::End; r = reader.Next()) {
        if (r == TLogTransportReader::TRecord::Operation) {
            if (!operations.empty()) flush();
            // The line starts with the operation letter and the table, for example "I CUSTOMERS:".
            operations.push_back(std::string(1, reader.Operation().Oper) + " " + reader.Operation().TableName + ":");
        } else {
            values.push_back(reader.Value().FieldName + "=" + reader.Value().NewValue);
        }
    }
    // The final operation's values are flushed here, since no later operation record triggers it.
    flush();
    // The kept customer passes its condition; the skipped one and the delete (no row to
    // test any more) do not; QTY travels twice.
    EXPECT_EQ(operations, (Strings{"I CUSTOMERS: BORN= CITY= ID=1 NAME=keep me RATE=",
                                   "I ORDERS: CUST_ID=(1,1) ID=5 NOTE= QTY=3 QTY=3"}));
}

TEST_F(ReplicationTest, AValueWithCaretTravelsInATypedRecord) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'fine')");
    // Only this NAME contains '^', so only its value record may take the typed form.
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'up^down')");
    const std::string file = Export();
    EXPECT_EQ(progress.back(), "Create successful");
    // Only the value record that holds the '^' takes the typed form (marker 3).
    std::istringstream stream(file);
    TLogTransportReader reader(stream);
    Strings typed;
    // Collects only value records the reader marks as typed, as "FIELD=value".
    for (auto r = reader.Next(); r != TLogTransportReader::TRecord::End; r = reader.Next())
        if (r == TLogTransportReader::TRecord::Value && reader.Value().Typed)
            typed.push_back(reader.Value().FieldName + "=" + reader.Value().NewValue);
    EXPECT_EQ(typed, Strings{"NAME=up^down"});
    // The same bytes also import, so a typed record arrives with the '^' intact.
    Import(file);
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
}

TEST_F(ReplicationTest, AShortWriteFailsTheExport) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a name long enough')");
    // Sixty bytes are too few for the operation and its long name, so the writing runs out of room
    // partway.
    TLimitedBuffer buffer(60);
    std::ostream full(&buffer);
    EXPECT_FALSE(out.CreateLogTransport(&full, 1, -1));
    EXPECT_EQ(progress.back(), "Create failed");
    // A failed export records no history, so the next export starts from the same point.
    EXPECT_TRUE(History().empty());
}

TEST_F(ReplicationTest, LoadingTwiceLoadsEachOperationOnce) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "update CUSTOMERS set NAME = 'b' where ID = 1");
    const std::string file = Export();
    ASSERT_TRUE(Load(file));
    // The temporary log and its value count after the first load, to compare with after the second
    // load of the same file.
    const auto rows = Rows(receiver, "select ID, OPER from DD_TMP_LOG order by ID");
    const auto values = IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES");
    // Cleared so that the count below sees only the second load's progress.
    progress.clear();
    ASSERT_TRUE(Load(file));
    EXPECT_EQ(Rows(receiver, "select ID, OPER from DD_TMP_LOG order by ID"), rows);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES"), values);
    // Skipped values are still reported, the load says how many operations it skipped,
    // and it ends with its success text.
    EXPECT_EQ(in.Outcome().Counts.Skipped, 2);
    // One progress text per value read, plus the skip summary, plus the final success text.
    ASSERT_EQ(progress.size(), static_cast<std::size_t>(values) + 2);
    EXPECT_EQ(progress[progress.size() - 2], "Skipped 2 operation(s) loaded before (still waiting or already applied)");
    EXPECT_EQ(progress.front().rfind("Load operation \xB9", 0), 0u);
    EXPECT_EQ(progress.back(), "Prepare for replication successful");
}

TEST_F(ReplicationTest, AnInterruptedLoadLeavesNoHalfOperation) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME, CITY) values (1, 'a', 'x')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME, CITY) values (2, 'b', 'y')");
    const std::string file = Export();
    // The lowest logged ID is the insert of customer 1, the only operation expected to survive the
    // failed load.
    const auto firstOp = IntValue(sender, "select min(ID) from DD_LOG");
    // The last value made too long for the temporary log: the server stops the load
    // inside the last operation.
    std::string tooLong = file;
    // The extra bytes go in just before the final byte, making the last operation's value too long
    // while the file still reads.
    tooLong.insert(tooLong.size() - 1, std::string(300, 'z'));
    EXPECT_FALSE(Load(tooLong));
    EXPECT_EQ(progress.back(), "Prepare for replication failed");
    // What came before the failed operation is committed.
    receiver.tr->RollbackRetaining();
    // The first operation, its record in DD_LOADED_LOG and only its values remain; nothing of the
    // failed second operation does.
    EXPECT_EQ(Rows(receiver, "select ID from DD_TMP_LOG"), Strings{std::to_string(firstOp)});
    EXPECT_EQ(Rows(receiver, "select ID from DD_LOADED_LOG"), Strings{std::to_string(firstOp)});
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES where DD_LOG_ID <> " +
                                     std::to_string(firstOp)),
              0);
    // The whole file later loads the rest.
    Import(file);
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
}

TEST_F(ReplicationTest, ALoadKilledHalfwayKeepsWholeBatchesAndTheNextLoadBringsTheRestOnce) {
    const int batch = TReplicator::kLoadOperationsPerCommit;
    // The operations fill one batch and a fifth of the next; with a batch of 100 that makes 120
    // operations, killed at 110, inside the second batch.
    const int operations = batch + batch / 5;
    std::ostringstream bytes;
    TLogTransportWriter writer(bytes);
    for (int id = 1; id <= operations; ++id) {
        // Each operation is an insert into CUSTOMERS from database 1, with its ID equal to its
        // key, and carries two values, ID and NAME.
        writer.WriteOperation({id, "CUSTOMERS", 'I', 1, id});
        writer.WriteValue({"ID", id, "", std::to_string(id)});
        writer.WriteValue({"NAME", id, "", "c"});
    }
    // The child reads the file by name, so the bytes are written to disk in the test's folder.
    in.FileName = (Dir / "batches.swp").string();
    std::ofstream(in.FileName, std::ios::binary) << bytes.str();
    // The receiver is committed and closed so that the child process can open the database.
    receiver.tr->Commit();
    receiver.db->Close();

    // Killed after the first value of an operation of the second batch.
    const int killedAt = batch + batch / 10;
    ASSERT_NO_FATAL_FAILURE(RunChildThatKillsItself("QUILLON_KILL_DURING_LOAD=" + receiverPath + "|" + in.FileName +
                                                    "|" + std::to_string(killedAt)));
    // A fresh connection, and the replicator rebound to it, because the old handles belong to the
    // closed connection.
    receiver = testdb::OpenConnection(receiverPath);
    Bind(in, receiver);
    // The first batch stands whole, with its record of loaded operations; nothing of the second.
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), batch);
    EXPECT_EQ(IntValue(receiver, "select max(ID) from DD_LOADED_LOG"), batch);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES"), 2 * batch);

    // Reloading the same file skips the first batch and loads the second whole, so each operation
    // is there once.
    ASSERT_TRUE(in.LoadLogTransport(nullptr)) << in.LastError();
    EXPECT_EQ(in.Outcome().Counts.Skipped, batch);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), operations);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_LOADED_LOG"), operations);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES"), 2 * operations);
}

TEST_F(ReplicationTest, AFailedRowStaysMarkedAndAppliesOnceItsCauseIsGone) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    // A unique index on NAME and a local row named 'a' make the replayed insert of customer 1
    // fail.
    Exec(receiver, "create unique index BLOCK_NAME on CUSTOMERS (NAME)");
    Exec(receiver, "insert into CUSTOMERS (ID, NAME) values (99, 'a')");  // blocks the insert
    // The apply as a whole succeeds while the row that failed stays behind.
    Import(Export());
    EXPECT_EQ(progress.back(), "Replication successful");
    const auto marked = Rows(receiver, "select NOT_COMPLETE from DD_TMP_LOG");
    // The failed operation stays in the temporary log marked NOT_COMPLETE, its message names the
    // blocking index, and its values are kept for a later attempt.
    EXPECT_EQ(marked, Strings{"1"});
    EXPECT_NE(Value(receiver, "select ERR_MESSAGE from DD_TMP_LOG").find("BLOCK_NAME"), std::string::npos);
    EXPECT_GT(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES"), 0);
    EXPECT_EQ(IntValue(receiver, "select gen_id(DD_SEMAPHORE, 0) from rdb$database"), 0);

    // Once the blocking row is gone, a plain second apply replays the kept operation and empties
    // the log.
    Exec(receiver, "delete from CUSTOMERS where ID = 99");
    ASSERT_TRUE(in.ReplicateData());
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    EXPECT_EQ(Value(receiver, "select NAME from CUSTOMERS where ID = 1"), "a");
}

TEST_F(ReplicationTest, ARowWhoseLogRowCannotBeDeletedIsUndoneAndMarked) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'b')");
    const auto second = IntValue(sender, "select max(ID) from DD_LOG");
    Exec(receiver, "create exception KEEP_ROW 'kept'");
    // The trigger refuses to delete the temporary log row of the second insert, so the apply
    // cannot mark that operation done.
    Exec(receiver, "create trigger KEEP_SECOND for DD_TMP_LOG before delete position 5 as begin if (old.ID = " +
                       std::to_string(second) + ") then exception KEEP_ROW; end");
    Import(Export());
    // Since its log row could not be removed, the insert of customer 2 is undone and the operation
    // stays marked with the trigger's message.
    EXPECT_EQ(Rows(receiver, "select ID from CUSTOMERS"), Strings{"1"});  // customer 2 undone
    EXPECT_EQ(Rows(receiver, "select ID, NOT_COMPLETE from DD_TMP_LOG"), Strings{std::to_string(second) + "|1"});
    EXPECT_NE(Value(receiver, "select ERR_MESSAGE from DD_TMP_LOG").find("kept"), std::string::npos);

    Exec(receiver, "drop trigger KEEP_SECOND");
    // Customer 1 already applied and is not replayed; only customer 2's operation runs again, and
    // the sites end equal.
    ASSERT_TRUE(in.ReplicateData());  // replayed once, not twice
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
}

TEST_F(ReplicationTest, RowsThatCannotBeBuiltAreMarkedNotRun) {
    // A crafted file: an unknown operation, a field name that would rewrite the
    // statement, and a reference value that is no row identity.
    // The load refuses such files; here the rows stand in the temporary log already.
    Exec(receiver, "insert into CUSTOMERS (ID, NAME) values (7, 'untouched')");
    // Operation 1 has an unknown letter, operation 2 a field name carrying SQL, operation 3 a
    // reference value with a condition appended to the identity pair.
    const char* const rows[] = {
        "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (1, 'CUSTOMERS', 'X', 1, 1)",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (1, 'NAME', 1, 'x')",
        "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (2, 'CUSTOMERS', 'U', 2, 7)",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) "
        "values (2, 'NAME=''hacked'' --', 2, 'x')",
        "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (3, 'ORDERS', 'I', 1, 50)",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (3, 'ID', 1, '50')",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) "
        "values (3, 'CUST_ID', 1, '(1,1) or 1=1')",
    };
    for (const char* sql : rows) Exec(receiver, sql);
    // The apply still returns success; each crafted row is marked and left in the log.
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    EXPECT_EQ(Rows(receiver, "select ID, NOT_COMPLETE from DD_TMP_LOG order by ID"),
              (Strings{"1|1", "2|1", "3|1"}));
    EXPECT_NE(Value(receiver, "select ERR_MESSAGE from DD_TMP_LOG where ID = 1").find("Unknown operation"),
              std::string::npos);
    // Customer 7 keeps its name and no order exists, so none of the crafted text reached the
    // database as SQL.
    EXPECT_EQ(Value(receiver, "select NAME from CUSTOMERS where ID = 7"), "untouched");
    EXPECT_EQ(IntValue(receiver, "select count(*) from ORDERS"), 0);
}

// A flow configured with the row identity among its columns sends DD_REPL_DB and
// DD_REPL_KEY as values too; the apply takes the identity from the operation alone.
TEST_F(ReplicationTest, RowIdentitySentAsValuesIsTakenFromTheOperation) {
    // The insert carries DD_REPL_DB and DD_REPL_KEY among its values and the update carries
    // dd_repl_db in lower case; all of them must give way to the operation's own identity 1/5.
    const char* const rows[] = {
        "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (1, 'CUSTOMERS', 'I', 1, 5)",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (1, 'ID', 1, '5')",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (1, 'DD_REPL_DB', 1, '1')",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (1, 'DD_REPL_KEY', 1, '5')",
        "insert into DD_TMP_LOG (ID, TABLE_NAME, OPER, DD_REPL_DB, DD_REPL_KEY) values (2, 'CUSTOMERS', 'U', 1, 5)",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (2, 'NAME', 1, 'e')",
        "insert into DD_TMP_LOG_VALUES (DD_LOG_ID, FIELD_NAME, DD_REPL_DB, NEW_VALUE) values (2, 'dd_repl_db', 1, '1')",
    };
    for (const char* sql : rows) Exec(receiver, sql);
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    // One row, with ID 5, the updated name and the identity from the operation.
    EXPECT_EQ(Rows(receiver, "select ID, NAME, DD_REPL_DB, DD_REPL_KEY from CUSTOMERS"), Strings{"5|e|1|5"});
}

TEST_F(ReplicationTest, AnErrorEndsTheApplyWithTheSemaphoreLowered) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    ASSERT_TRUE(Load(Export()));
    // With the configuration closed, the apply cannot resolve references and fails partway.
    config.db->Close();  // the reference lookup cannot run
    EXPECT_FALSE(in.ReplicateData());
    EXPECT_EQ(progress.back(), "Replication failed");
    // Even after the failure the semaphore is lowered, so capture is not left off.
    EXPECT_EQ(IntValue(receiver, "select gen_id(DD_SEMAPHORE, 0) from rdb$database"), 0);
    // Each query of the replicator is closed after the failure.
    for (TFIBQuery* q : {&in.LogQuery(), &in.ValuesQuery(), &in.FieldsQuery(), &in.ConfigQuery(), &in.WorkQuery()})
        EXPECT_FALSE(q->Open());
}

TEST_F(ReplicationTest, DefaultFileCarriesTheExportToTheImport) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    // With a null stream, the export writes the file named by FileName and the load reads it by
    // the same name.
    out.FileName = (Dir / "transfer.swp").string();
    ASSERT_TRUE(out.CreateLogTransport(nullptr, 1, -1));
    in.FileName = out.FileName;
    ASSERT_TRUE(in.LoadLogTransport(nullptr));
    ASSERT_TRUE(in.ReplicateData());
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));

    // A file that does not exist fails the load with the load's failure text.
    in.FileName = (Dir / "missing.swp").string();
    EXPECT_FALSE(in.LoadLogTransport(nullptr));
    EXPECT_EQ(progress.back(), "Prepare for replication failed");
}

TEST_F(ReplicationTest, OnlyTheReplayIsSilentOtherConnectionsKeepCapturing) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'b')");
    const std::string file = Export();
    auto other = testdb::OpenConnection(receiverPath);
    bool inserted = false;
    // On the first progress of the apply, a second connection to the receiver inserts a row while
    // the replay is in progress.
    in.OnJobProgress = [&](TReplicator&, const std::string& text) {
        if (inserted || text.rfind("Replicate data: operation", 0) != 0) return;
        Exec(other, "insert into CUSTOMERS (ID, NAME) values (50, 'local')");
        inserted = true;
    };
    Import(file);
    ASSERT_TRUE(inserted);
    // The other connection's insert is logged with this database's identity; the replay is not.
    EXPECT_EQ(Rows(receiver, "select TABLE_NAME, OPER, DD_REPL_DB from DD_LOG"), Strings{"CUSTOMERS|I|2"});
    EXPECT_EQ(Rows(receiver, "select ID, DD_REPL_DB from CUSTOMERS order by ID"), (Strings{"1|1", "2|1", "50|2"}));
    // Once the apply has ended, its own connection captures again.
    Exec(receiver, "update CUSTOMERS set NAME = 'c' where ID = 1");
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_LOG"), 2);
}

TEST_F(ReplicationTest, AnApplyKilledHalfwayLeavesCaptureOnForEveryone) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'b')");
    // Loaded only; the child process does the apply and is killed inside it.
    ASSERT_TRUE(Load(Export()));
    // The embedded engine opens a database for one process at a time.
    receiver.tr->Commit();
    receiver.db->Close();
    config.tr->Commit();
    config.db->Close();

    ASSERT_NO_FATAL_FAILURE(RunChildThatKillsItself("QUILLON_KILL_DURING_APPLY=" + receiverPath + "|" + configPath));

    // Both reopened and the replicator rebound, since the old handles belong to the closed
    // connections.
    receiver = testdb::OpenConnection(receiverPath);
    config = testdb::OpenConnection(configPath);
    Bind(in, receiver);
    // The dead apply changed nothing, and capture is on for a new connection.
    EXPECT_EQ(IntValue(receiver, "select count(*) from CUSTOMERS"), 0);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 2);
    EXPECT_EQ(IntValue(receiver, "select gen_id(DD_SEMAPHORE, 0) from rdb$database"), 0);
    // A new connection's insert is captured, which shows capture is on after the kill.
    Exec(receiver, "insert into ORDERS (ID, QTY) values (1, 1)");
    EXPECT_EQ(Rows(receiver, "select TABLE_NAME, OPER from DD_LOG"), Strings{"ORDERS|I"});
    // The next apply replays the log once.
    ASSERT_TRUE(in.ReplicateData());
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
    // The replay adds no log row; the one row is still the ORDERS insert made before it.
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_LOG"), 1);
}

TEST_F(ReplicationTest, ADatabasePreparedWithTriggersWithoutTheReplayMarkIsRefused) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    const std::string file = Export();
    // The key trigger as it was generated before it read the replay mark.
    Exec(receiver, "drop trigger DD_LOG_BI_ORDERS");
    // The key trigger is replaced by a version that tests only the semaphore and a null key, which
    // the load recognises and refuses.
    Exec(receiver, "create trigger DD_LOG_BI_ORDERS for ORDERS before insert position 99\nas \n"
                   "declare variable Semaphore Integer; \nbegin \nSemaphore = gen_id(DD_SEMAPHORE,0);\n"
                   "if ((Semaphore=0) or (new.DD_REPL_KEY is null)) then \nbegin \n"
                   "   new.DD_REPL_KEY = gen_id(DD_REPL_GEN_ORDERS,1); \n"
                   "   new.DD_REPL_DB = gen_id(DD_ID_VALUE,0); \nend \nend ");
    ExpectLoadRefused(file, "DD_LOG_BI_ORDERS");
    // The refusal tells the operator to prepare the database again, and the apply refuses as well.
    EXPECT_NE(in.LastError().find("Prepare it again (its capture is refreshed in place"), std::string::npos);
    EXPECT_FALSE(in.ReplicateData());
    EXPECT_EQ(progress.back(), "Replication failed");

    // Prepared again, it takes the file.
    in.PrepareDatabase(2, 1);
    ASSERT_TRUE(Load(file)) << in.LastError();
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    EXPECT_EQ(IntValue(receiver, "select count(*) from CUSTOMERS"), 1);
}

TEST_F(ReplicationTest, ADatabaseWithTheEarlierRecordOfLoadedOperationsIsRefused) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    const std::string file = Export();
    Exec(receiver, "drop table DD_LOADED_LOG");
    // DD_LOADED_LOG is recreated with a key of ID and DD_REPL_DB; the load refuses a database
    // carrying that shape and asks for it to be unprepared and prepared again.
    Exec(receiver, "create table DD_LOADED_LOG (ID integer not null, DD_REPL_DB integer not null, "
                   "constraint pk_dd_loaded_log primary key (ID, DD_REPL_DB))");
    ExpectLoadRefused(file, "DD_LOADED_LOG). Unprepare the database and prepare it again");
}

TEST_F(ReplicationTest, AnAppliedOperationIsNeverAppliedAgain) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "update CUSTOMERS set NAME = 'b' where ID = 1");
    const std::string first = Export();
    Import(first);
    // A local change after the apply, which a second replay of the file's update would overwrite.
    Exec(receiver, "update CUSTOMERS set NAME = 'changed here' where ID = 1");

    // The same file again: its insert would fail as a duplicate, its update undo the local change.
    progress.clear();
    // Both operations are skipped as loaded before, nothing is left waiting and the local name
    // stays.
    Import(first);
    EXPECT_EQ(loaded.Counts.Skipped, 2);
    EXPECT_NE(std::find(progress.begin(), progress.end(),
                        "Skipped 2 operation(s) loaded before (still waiting or already applied)"),
              progress.end());
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    EXPECT_EQ(Value(receiver, "select NAME from CUSTOMERS where ID = 1"), "changed here");

    // An overlapping re-export (from operation 1) brings only the new operation.
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'c')");
    // Start 1 (passed as 0) re-exports all three operations; the two known ones are skipped and
    // only the insert of customer 2 loads.
    Import(Export(1));
    EXPECT_EQ(loaded.Counts.Skipped, 2);
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    EXPECT_EQ(Rows(receiver, "select ID, NAME from CUSTOMERS order by ID"), (Strings{"1|changed here", "2|c"}));
}

TEST_F(ReplicationTest, AnUpdateOrDeleteThatFindsNoRowStaysFailed) {
    std::ostringstream file;
    TLogTransportWriter writer(file);
    // The file is built by hand: an update and a delete of rows with keys 77 and 78, which the
    // receiver does not hold.
    writer.WriteOperation({1, "CUSTOMERS", 'U', 1, 77});
    writer.WriteValue({"NAME", 1, "", "x"});
    writer.WriteOperation({2, "CUSTOMERS", 'D', 1, 78});
    Import(file.str());
    // Both stay marked with a message naming the identity they did not find; the update's one
    // value is kept.
    EXPECT_EQ(Rows(receiver, "select ID, NOT_COMPLETE, ERR_MESSAGE from DD_TMP_LOG order by ID"),
              (Strings{"1|1|CUSTOMERS (DD_REPL_DB=1, DD_REPL_KEY=77): no row with DD_REPL_DB=1 and DD_REPL_KEY=77",
                       "2|1|CUSTOMERS (DD_REPL_DB=1, DD_REPL_KEY=78): no row with DD_REPL_DB=1 and DD_REPL_KEY=78"}));
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG_VALUES"), 1);
}

// Every value reaches its column, and every failure gets its message, as the apply has
// always done it with the values written into the statement text. A table of value
// texts against column types, and the typical failures, pinned row by row.
TEST_F(ReplicationTest, ValuesAndFailureMessagesOfTheApplyArePinned) {
    // KINDS exists only at the receiver, with identity columns of its own, and gets one column of
    // each kind the apply has to convert values into.
    Exec(receiver, "create table KINDS (ID integer not null constraint PK_KINDS primary key, I integer, S smallint, "
                   "N92 numeric(9,2), N152 numeric(15,2), D double precision, F float, DT date, C char(10), V varchar(10), "
                   "B blob sub_type text, DD_REPL_DB integer, DD_REPL_KEY integer)");
    struct TOp {
        char oper;
        int key;
        Strings values;  // FIELD=value
    };
    // Each operation takes the next ID, from 1 to 23; key is its DD_REPL_KEY, so failures name the
    // operation ID and the key separately, as with operation 19 for key 1.
    const TOp ops[] = {
        {'I', 1, {"ID=1", "I=12", "S=-7", "N92=2.675", "N152=1234567.89", "D=0.1", "F=3.14159", "DT=2026-01-02 03:04:05",
                  "C=abc", "V=O'Brien \"B", "B=a blob's text"}},
        {'I', 2, {"ID=2", "I=12.5", "S=+7", "N92=9.995", "N152=3.141592653589793238", "D=0.30000000000000004",
                  "F=1e5", "DT=2026-01-02", "C=  x  ", "V=null", "B="}},
        {'I', 3, {"ID=3", "I=-12.5", "N92=-2.675", "N152=-0.0", "D=1.7976931348623157e308", "F=.5",
                  "C=\xCC\xEE\xF1\xEA\xE2\xE0", "V=a''b'c"}},
        {'I', 4, {"ID=4", "I=33.3333333333", "N92=1.5E-3", "N152=123456.785", "D=1e-5", "V=abcdefghij   "}},
        {'I', 5, {"ID=5", "I=0.30000000000000004", "N92=33.3333333333", "S=1e3", "D=-12", "C=a\"b"}},
        {'I', 6, {"ID=6", "I=12abc"}},
        {'I', 7, {"ID=7", "DT=2026-13-45"}},
        {'I', 8, {"ID=8", "DT=12"}},
        {'I', 9, {"ID=9", "C=abcdefghijklmnop"}},
        {'I', 10, {"ID=10", "V=abcdefghijk"}},
        {'I', 11, {"ID=11", "I=99999999999"}},
        {'I', 12, {"ID=12", "S=70000"}},
        {'I', 13, {"ID=13", "N152=1e400"}},
        {'I', 14, {"ID=14", "D=5e-324"}},
        {'I', 15, {"ID=15", "I=12345678901234567890"}},
        {'I', 16, {"ID=16", "NOPE=1"}},
        {'I', 17, {"ID=17", "I=1", "I=2"}},              // a column twice
        {'I', 18, {"ID=1"}},                             // a duplicate key
        {'U', 1, {"V=x", "NOPE=y"}},                     // an unknown column after the first
        {'U', 2, {"V=abcdefghijk"}},                     // too long, for a row that is there
        {'U', 19, {"I=12abc"}},                          // a missing row: its value is never converted
        {'D', 20, {}},
        {'U', 3, {"I=", "V=", "D=7", "F=-1.5e-3", "N92=12", "DT=02.01.2026"}},
    };
    std::ostringstream file;
    TLogTransportWriter writer(file);
    int id = 0;
    for (const auto& op : ops) {
        // Operations of KINDS come from database 1 with their own key; each value is split at the
        // first '=' into field and text.
        writer.WriteOperation({++id, "KINDS", op.oper, 1, op.key});
        for (const auto& value : op.values) {
            const auto eq = value.find('=');
            writer.WriteValue({value.substr(0, eq), id, "", value.substr(eq + 1)});
        }
    }
    // References: to a row that is there, and to one that is not.
    writer.WriteOperation({++id, "CUSTOMERS", 'I', 1, 500});
    writer.WriteValue({"ID", id, "", "1"});
    writer.WriteOperation({++id, "ORDERS", 'I', 1, 1});
    writer.WriteValue({"ID", id, "", "1"});
    writer.WriteValue({"CUST_ID", id, "", "(1,500)"});
    writer.WriteOperation({++id, "ORDERS", 'I', 1, 2});
    writer.WriteValue({"ID", id, "", "2"});
    writer.WriteValue({"CUST_ID", id, "", "(1,999)"});
    Import(file.str());

    // Rows as stored, doubles to the last bit.
    auto dump = [this](const std::string& sql) {
        Strings rows;
        TFIBQuery q(receiver.db.get(), receiver.tr.get());
        q.SetSQL(sql);
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const TFIBVariant v = q.Fields(i).AsVariant();
                std::string text = q.Fields(i).AsString();
                // Only when the variant holds a double is the text replaced by the precise form.
                if (const double* d = std::get_if<double>(&v)) {
                    char buffer[40];
                    std::snprintf(buffer, sizeof buffer, "%.17g", *d);
                    text = buffer;
                }
                row += (i ? "|" : "") + text;
            }
            rows.push_back(row);
        }
        return rows;
    };
    const Strings rows = dump("select ID, I, S, N92, N152, D, F, DT, C, V, B, DD_REPL_KEY from KINDS order by ID");
    const Strings failures = Rows(receiver, "select ID, ERR_MESSAGE from DD_TMP_LOG order by ID");
    // Row 1 keeps V from its insert because update 19 failed whole on NOPE; row 2 keeps the text
    // 'null' because update 20 failed; row 3 shows the values of update 23, which applied.
    EXPECT_EQ(rows, (Strings{
        "1|12|-7|2.6800000000000002|1234567.8899999999|0.10000000000000001|3.1415901184082031|2026-01-02 03:04:05|"
        "abc       |O'Brien \"B|a blob's text|1",
        "2|13|7|10|3.1415926535897931|0.30000000000000004|100000|2026-01-02 00:00:00|  x       |null||2",
        "3|||12|0|7|-0.001500000013038516|2026-01-02 00:00:00|\xCC\xEE\xF1\xEA\xE2\xE0    |||3",
        "4|33||0|123456.785|1.0000000000000001e-05||||abcdefghij||4",
        "5|0|1000|33.329999999999998||-12|||a\"b       |||5",
    }));
    const std::string truncated = "arithmetic exception, numeric overflow, or string truncation\nstring right truncation\n"
                                  "expected length 10, actual ";
    const std::string outOfRange = "arithmetic exception, numeric overflow, or string truncation\n"
                                   "numeric value is out of range";
    const std::string unknownNope = "Dynamic SQL Error\nSQL error code = -206\nColumn unknown\nNOPE\nAt line 1, column ";
    // Operations 6 to 22 fail and keep their messages; 23 and the three reference operations do
    // not appear, since they applied.
    EXPECT_EQ(failures, (Strings{
        "6|KINDS (DD_REPL_DB=1, DD_REPL_KEY=6): conversion error from string  12abc ",
        "7|KINDS (DD_REPL_DB=1, DD_REPL_KEY=7): conversion error from string  2026-13-45 ",
        "8|KINDS (DD_REPL_DB=1, DD_REPL_KEY=8): conversion error from string  12 ",
        "9|KINDS (DD_REPL_DB=1, DD_REPL_KEY=9): " + truncated + "16",
        "10|KINDS (DD_REPL_DB=1, DD_REPL_KEY=10): " + truncated + "11",
        "11|KINDS (DD_REPL_DB=1, DD_REPL_KEY=11): " + outOfRange,
        "12|KINDS (DD_REPL_DB=1, DD_REPL_KEY=12): " + outOfRange,
        "13|KINDS (DD_REPL_DB=1, DD_REPL_KEY=13): " + outOfRange,
        "14|KINDS (DD_REPL_DB=1, DD_REPL_KEY=14): " + outOfRange,
        "15|KINDS (DD_REPL_DB=1, DD_REPL_KEY=15): Dynamic SQL Error\nSQL error code = -104\n"
        "Token unknown - line 1, column 69\n1",
        "16|KINDS (DD_REPL_DB=1, DD_REPL_KEY=16): " + unknownNope + "49",
        "17|KINDS (DD_REPL_DB=1, DD_REPL_KEY=17): Dynamic SQL Error\nSQL error code = -206\n"
        "Column KINDS.I cannot be repeated in INSERT statement\nAt line 1, column 52",
        "18|KINDS (DD_REPL_DB=1, DD_REPL_KEY=18): violation of PRIMARY or UNIQUE KEY constraint  PK_KINDS  on table  "
        "KINDS \nProblematic key value is ( ID  = 1)",
        "19|KINDS (DD_REPL_DB=1, DD_REPL_KEY=1): " + unknownNope + "25",
        "20|KINDS (DD_REPL_DB=1, DD_REPL_KEY=2): " + truncated + "11",
        "21|KINDS (DD_REPL_DB=1, DD_REPL_KEY=19): no row with DD_REPL_DB=1 and DD_REPL_KEY=19",
        "22|KINDS (DD_REPL_DB=1, DD_REPL_KEY=20): no row with DD_REPL_DB=1 and DD_REPL_KEY=20",
    }));
    // Order 1 refers to customer 1 and order 2 gets a null CUST_ID, since its referenced row is
    // missing.
    EXPECT_EQ(Rows(receiver, "select ID, CUST_ID from ORDERS order by ID"), (Strings{"1|1", "2|"}));
}

TEST_F(ReplicationTest, ChangesToARowWaitBehindItsFailedOperationAndApplyInOrder) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    Exec(sender, "update CUSTOMERS set NAME = 'b' where ID = 1");
    Exec(sender, "insert into ORDERS (ID, CUST_ID, QTY) values (10, 1, 2)");
    Exec(sender, "delete from ORDERS where ID = 10");
    Exec(sender, "delete from CUSTOMERS where ID = 1");
    // The lowest logged ID is the customer insert, the operation that fails and that the others
    // wait behind.
    const auto first = IntValue(sender, "select min(ID) from DD_LOG");
    // A unique index on NAME and a local 'a' block the insert of customer 1.
    Exec(receiver, "create unique index BLOCK_NAME on CUSTOMERS (NAME)");
    Exec(receiver, "insert into CUSTOMERS (ID, NAME) values (99, 'a')");  // blocks the insert

    Import(Export());
    const auto messages = Rows(receiver, "select NOT_COMPLETE, ERR_MESSAGE from DD_TMP_LOG order by ID");
    ASSERT_EQ(messages.size(), 5u);
    // A waiting operation names the earliest operation on its row that did not apply, so both
    // customer operations name the insert.
    const std::string waits = "1|CUSTOMERS (DD_REPL_DB=1, DD_REPL_KEY=1): waits for operation " +
                              std::to_string(first) + " on the same row, which failed";
    EXPECT_EQ(messages[0].rfind("1|CUSTOMERS (DD_REPL_DB=1, DD_REPL_KEY=1): ", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("BLOCK_NAME"), std::string::npos);
    EXPECT_EQ(messages[1], waits);
    // The order refers to the customer that could not be inserted: it waits too, and so
    // does its delete.
    EXPECT_EQ(messages[2], "1|ORDERS (DD_REPL_DB=1, DD_REPL_KEY=1): waits for operation " + std::to_string(first) +
                               " on the row (1,1) of CUSTOMERS that CUST_ID refers to, which failed");
    // The order's delete names the order's insert, which waits itself, rather than the customer
    // insert.
    EXPECT_EQ(messages[3], "1|ORDERS (DD_REPL_DB=1, DD_REPL_KEY=1): waits for operation " +
                               std::to_string(first + 2) + " on the same row, which failed");
    EXPECT_EQ(messages[4], waits);
    EXPECT_EQ(Rows(receiver, "select ID from CUSTOMERS"), Strings{"99"});
    EXPECT_EQ(IntValue(receiver, "select count(*) from ORDERS"), 0);

    // Once the cause is gone, all five apply in their order: none finds its row missing.
    Exec(receiver, "delete from CUSTOMERS where ID = 99");
    ASSERT_TRUE(in.ReplicateData());
    EXPECT_EQ(Rows(receiver, "select ID, ERR_MESSAGE from DD_TMP_LOG"), Strings{});
    EXPECT_EQ(IntValue(receiver, "select count(*) from CUSTOMERS"), 0);
    EXPECT_EQ(IntValue(receiver, "select count(*) from ORDERS"), 0);
}

TEST_F(ReplicationTest, SettingAColumnToOrFromNullTravels) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME, RATE) values (1, 'a', 1.5)");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (2, 'b')");
    Import(Export());
    Exec(sender, "update CUSTOMERS set RATE = null where ID = 1");
    Exec(sender, "update CUSTOMERS set RATE = 2.25 where ID = 2");
    Import(Export());
    // Nulls are shown as -1, so a null arriving differs visibly from a value.
    EXPECT_EQ(Rows(receiver, "select ID, coalesce(RATE, -1) from CUSTOMERS order by ID"),
              (Strings{"1|-1.00", "2|2.25"}));
    EXPECT_EQ(Rows(receiver, kCustomers), Rows(sender, kCustomers));
}

// Damaged files, each refused whole with the offset of its first fault.
TEST_F(ReplicationTest, AStructurallyBrokenFileIsRefusedAndNothingLoaded) {
    // Each file starts with a valid insert and its NAME value, which take bytes 0 to 88, so the
    // appended fault starts at byte 89.
    auto file = [](auto write) {
        std::ostringstream out;
        TLogTransportWriter writer(out);
        writer.WriteOperation({1, "CUSTOMERS", 'I', 1, 1});
        writer.WriteValue({"NAME", 1, "", "a"});
        write(writer, out);
        return out.str();
    };
    using W = TLogTransportWriter;
    struct Case {
        std::string bytes;
        std::string message;
    };
    const Case cases[] = {
        {file([](W&, std::ostringstream& o) { o << '\x05'; }), "byte 89: unknown record marker 5"},
        {file([](W& w, std::ostringstream&) { w.WriteGenerator({"EMP_NO", 1}); }),
         "byte 89: the value of generator \"EMP_NO\" follows an operation"},
        {file([](W& w, std::ostringstream&) { w.WriteOperation({2, "CUSTOMERS", 'X', 1, 2}); }),
         "byte 89: operation 2 is neither I, U, D nor S"},
        {file([](W& w, std::ostringstream&) { w.WriteValue({"CITY", 9, "", "b"}); }),
         "byte 89: a value of operation 9 follows operation 1"},
        {file([](W& w, std::ostringstream&) {
             // The extra delete takes bytes 89 to 137, so its value, the fault, starts at byte
             // 138.
             w.WriteOperation({2, "CUSTOMERS", 'D', 1, 1});
             w.WriteValue({"NAME", 2, "", ""});
         }),
         "byte 138: delete operation 2 carries a value"},
        {file([](W& w, std::ostringstream&) { w.WriteValue({"NA ME", 1, "", "b"}); }),
         "byte 89: \"NA ME\" is not a field name"},
        {file([](W& w, std::ostringstream&) { w.WriteOperation({2, "CUST;OMERS", 'D', 1, 1}); }),
         "byte 89: \"CUST;OMERS\" is not a table name"},
        {file([](W& w, std::ostringstream&) { w.WriteOperation({2, "CUSTOMERS", 'U', 1, 1}); }),
         "byte 138: operation 2 (byte 89) is an insert or update without values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Each file is refused before anything is written, so neither the temporary log nor the
        // record of loaded operations holds a row.
        EXPECT_FALSE(Load(c.bytes));
        EXPECT_NE(in.LastError().find("damaged at " + c.message), std::string::npos) << in.LastError();
        EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
        EXPECT_EQ(IntValue(receiver, "select count(*) from DD_LOADED_LOG"), 0);
    }
    // A value before any operation.
    std::ostringstream orphan;
    // A value record at byte 0 has no operation to belong to.
    TLogTransportWriter(orphan).WriteValue({"NAME", 1, "", "a"});
    EXPECT_FALSE(Load(orphan.str()));
    EXPECT_NE(in.LastError().find("damaged at byte 0: a value record comes before any operation"), std::string::npos);
}

TEST_F(ReplicationTest, TheChecksumBesideTheFileGuardsItsBytes) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'abc')");
    out.FileName = (Dir / "transfer.swp").string();
    in.FileName = out.FileName;
    // A file export also writes a checksum file beside it, named with ".sha256" added.
    ASSERT_TRUE(out.CreateLogTransport(nullptr, 1, -1));
    std::string bytes;
    {
        std::ifstream f(out.FileName, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(f), {});
        std::ifstream sums(out.FileName + ".sha256");
        std::string line;
        std::getline(sums, line);
        std::istringstream copy(bytes);
        // The checksum line holds the file's SHA-256 in 64 hex characters, then two spaces and the
        // file's name without its folder.
        EXPECT_EQ(line + "\n", checksum::Line(sha256::Hex(copy), out.FileName));
        EXPECT_EQ(line.substr(64), "  transfer.swp");
    }
    // One flipped letter of a value: the structure holds, the checksum does not.
    const auto at = bytes.find("abc");
    ASSERT_NE(at, std::string::npos);
    // Flipping the first letter of 'abc' leaves every record valid, so only the checksum can catch
    // it.
    bytes[at] = 'x';
    std::ofstream(out.FileName, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_FALSE(in.LoadLogTransport(nullptr));
    EXPECT_NE(in.LastError().find("does not match its checksum"), std::string::npos) << in.LastError();
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);

    // The checksum file was present, so the outcome does not report a missing checksum even though
    // the load failed.
    EXPECT_FALSE(in.Outcome().WithoutChecksum);

    // Without its checksum file the file is refused when a checksum is required, and else
    // read as it stands, and the import tells that it was not checked.
    std::filesystem::remove(out.FileName + ".sha256");
    // With a checksum required, a missing checksum file refuses the load outright.
    in.RequireChecksum = true;
    EXPECT_FALSE(in.LoadLogTransport(nullptr));
    EXPECT_NE(in.LastError().find("has no checksum file"), std::string::npos) << in.LastError();
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
    in.RequireChecksum = false;
    // Without the requirement, the file is read as it stands, flipped letter included, and the
    // outcome says it went unchecked.
    ASSERT_TRUE(in.LoadLogTransport(nullptr)) << in.LastError();
    EXPECT_TRUE(in.Outcome().WithoutChecksum);
    EXPECT_EQ(Value(receiver, "select NEW_VALUE from DD_TMP_LOG_VALUES where FIELD_NAME = 'NAME'"), "xbc");
}

TEST_F(ReplicationTest, AFailedExportLeavesThePreviousFileInPlace) {
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (1, 'a')");
    out.FileName = (Dir / "transfer.swp").string();
    ASSERT_TRUE(out.CreateLogTransport(nullptr, 1, -1));
    auto read = [](const std::string& name) {
        std::ifstream f(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string file = read(out.FileName), sums = read(out.FileName + ".sha256");
    // A condition on a table that does not exist makes the export fail when it reaches the ORDERS
    // row.
    Exec(config, "insert into DD_REPL_CONDITIONS values (1, 1, 'ORDERS', 'select * from NO_SUCH_TABLE where (1=1)')");
    Exec(sender, "insert into ORDERS (ID, CUST_ID) values (2, 1)");
    EXPECT_FALSE(out.CreateLogTransport(nullptr, 1, 0));  // from the start: fails at the second row
    // The export failed, yet the earlier file and its checksum are as they were, and no temporary
    // ".part" file is left behind.
    EXPECT_EQ(read(out.FileName), file);
    EXPECT_EQ(read(out.FileName + ".sha256"), sums);
    EXPECT_FALSE(std::filesystem::exists(out.FileName + ".part"));
}

TEST_F(ReplicationTest, AnImportFileThatIsNoRegularFileIsRefused) {
    // A folder as the file name is refused with its own message.
    in.FileName = Dir.string();
    EXPECT_FALSE(in.LoadLogTransport(nullptr));
    EXPECT_NE(in.LastError().find("it is a folder, not a regular file"), std::string::npos) << in.LastError();
    EXPECT_EQ(progress.back(), "Prepare for replication failed");
}

// What a front end is told: each counting stage's numbers with its total (the load's too),
// and one outcome per operation with its counts, or with the error's code, call and text.
TEST_F(ReplicationTest, ProgressCarriesNumbersAndEachOperationOneOutcome) {
    // Five operations: three inserts, one update and one delete.
    for (int id = 1; id <= 3; ++id)
        Exec(sender, "insert into CUSTOMERS (ID, NAME) values (" + std::to_string(id) + ", 'n')");
    Exec(sender, "update CUSTOMERS set NAME = 'm' where ID = 2");
    Exec(sender, "delete from CUSTOMERS where ID = 3");

    struct TSeen {
        TProgressKind Kind;
        std::int64_t Done, Total;
        std::string Text;
    };
    std::vector<TSeen> seen;
    // Both replicators report into one list, which the test clears before each stage.
    for (TReplicator* r : {&out, &in})
        r->OnProgress = [&](TReplicator&, const TJobProgress& p) { seen.push_back({p.Kind, p.Done, p.Total, p.Text}); };
    // Keeps only the Count reports, as pairs of done and total.
    auto counts = [&seen] {
        std::vector<std::pair<std::int64_t, std::int64_t>> done;
        for (const auto& s : seen)
            if (s.Kind == TProgressKind::Count) done.emplace_back(s.Done, s.Total);
        return done;
    };
    using Counts = std::vector<std::pair<std::int64_t, std::int64_t>>;

    const std::string file = Export();
    // The export counts each of the five operations against a total of 5 and ends with its
    // success.
    EXPECT_EQ(counts(), (Counts{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(seen.back().Kind, TProgressKind::Succeeded);
    EXPECT_EQ(seen.back().Text, "Create successful");
    EXPECT_TRUE(out.Outcome().Succeeded);
    EXPECT_EQ(out.Outcome().Operation, TJobOperation::CreateLogTransport);
    EXPECT_EQ(out.Outcome().Counts.Examined, 5);
    EXPECT_EQ(out.Outcome().Counts.Written, 5);

    seen.clear();
    ASSERT_TRUE(Load(file)) << in.LastError();
    // The load counts operations against the file's total; its text shows the operation id.
    for (const auto& [done, total] : counts()) EXPECT_EQ(total, 5);
    EXPECT_EQ(counts().back().first, 4) << "the last operation, a delete, has no value to count";
    EXPECT_EQ(seen.back().Text, "Prepare for replication successful");
    EXPECT_EQ(in.Outcome().Counts.Written, 5);
    EXPECT_EQ(in.Outcome().Counts.Skipped, 0);

    seen.clear();
    ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    // The apply also counts 1 to 5 of 5 and writes every operation without a failure.
    EXPECT_EQ(counts(), (Counts{{1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}));
    EXPECT_EQ(in.Outcome().Counts.Written, 5);
    EXPECT_EQ(in.Outcome().Counts.Failed, 0);

    // A failure: the server's codes, the call and the statement, and what came before.
    Exec(config, "insert into DD_REPL_CONDITIONS values (1, 1, 'CUSTOMERS', 'select * from CUSTOMERS wher')");
    Exec(sender, "insert into CUSTOMERS (ID, NAME) values (9, 'n')");
    seen.clear();
    // The export is expected to fail; the outcome then carries the server's codes, the call that
    // failed and the statement it sent.
    Export(0, false);
    const TJobOutcome& failed = out.Outcome();
    EXPECT_FALSE(failed.Succeeded);
    EXPECT_EQ(seen.back().Kind, TProgressKind::Failed);
    EXPECT_EQ(seen.back().Text, "Create failed");
    EXPECT_EQ(failed.Error.Source, TErrorSource::Server);
    EXPECT_EQ(failed.Error.SqlCode, -104);
    EXPECT_NE(failed.Error.EngineCode, 0);
    EXPECT_EQ(failed.Error.Call, "isc_dsql_prepare");
    // The statement shows the condition followed by the identity test the export adds to it.
    EXPECT_EQ(failed.Error.Statement.rfind("select * from CUSTOMERS wher and (CUSTOMERS.Dd_Repl_Db=", 0), 0u)
        << failed.Error.Statement;
    EXPECT_EQ(failed.Error.Text, out.LastError());
    // Nothing was examined, since the failure came at preparing the statement.
    EXPECT_EQ(failed.Counts.Examined, 0);

    // The next operation starts with a clean record, a preparation too.
    auto third = testdb::OpenConnection(NewDatabase("third.gdb"));
    for (const char* sql : kTables) Exec(third, sql);
    Bind(out, third);
    out.PrepareDatabase(1, 1);
    EXPECT_TRUE(out.Outcome().Succeeded);
    EXPECT_EQ(out.LastError(), "");
}
