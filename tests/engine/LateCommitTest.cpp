// Transactions commit in any order, while change-log ids are taken when their triggers
// run: an export must still take every committed change once, also one whose id lies
// below what an earlier export took, and must not wait for ids that never commit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/ExportGaps.h"
#include "engine/LogTransport.h"
#include "engine/Replicator.h"
#include "fib/FIBError.h"
#include "tests/support/SenderReceiver.h"
#include "tests/support/TestDatabases.h"

using testdb::Exec;
using testdb::IntValue;
using testdb::Rows;
using testdb::RunOpen;
using Strings = std::vector<std::string>;

namespace {

const char* const kRows = "select DD_REPL_DB, DD_REPL_KEY, ID, NAME from T order by ID";

// The operation ids of a log-transport file, in file order.
std::vector<int> OperationIds(const std::string& bytes) {
    std::istringstream in(bytes);
    TLogTransportReader reader(in);
    std::vector<int> ids;
    for (auto r = reader.Next(); r != TLogTransportReader::TRecord::End; r = reader.Next())
        if (r == TLogTransportReader::TRecord::Operation) ids.push_back(reader.Operation().Id);
    return ids;
}

}  // namespace

class LateCommitTest : public SenderReceiverTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        SetUpSides(testdb::ConfigureItemSendingT, {"create table T (ID integer not null primary key, NAME varchar(20))"});
    }

    void Bind(TReplicator& r, testdb::Connection& work) {
        testdb::Bind(r, work, config);
    }

    // Another user of the sender: its own connection and transaction.
    testdb::Connection User() { return testdb::OpenConnection(senderPath); }

    std::string Export(int start = 0) {
        std::ostringstream file;
        EXPECT_TRUE(out.CreateLogTransport(&file, 1, start - 1)) << out.LastError();
        return file.str();
    }

    void Import(const std::string& bytes) {
        std::istringstream file(bytes);
        ASSERT_TRUE(in.LoadLogTransport(&file)) << in.LastError();
        ASSERT_TRUE(in.ReplicateData()) << in.LastError();
    }

    std::string LatestHistory() {
        return Rows(config, "select BEG_LOG_ID, END_LOG_ID from DD_REPL_HISTORY order by ID desc").front();
    }

    // What status tells as not yet exported, read in the work transaction given.
    long long NotExported(TFIBTransaction& workTr) {
        const auto end = static_cast<std::int32_t>(
            IntValue(config, "select first 1 END_LOG_ID from DD_REPL_HISTORY order by REPL_DATE desc, ID desc"));
        return exportgaps::CountNotExported(*sender.db, workTr, *config.db, *config.tr, 1, end);
    }

    Strings Gaps() { return Rows(config, "select FIRST_LOG_ID, LAST_LOG_ID from DD_REPL_GAPS order by 1"); }
};

TEST_F(LateCommitTest, AChangeCommittedAfterAnExportThatTookAHigherIdGoesWithTheNext) {
    // The configuration database has no DD_REPL_GAPS yet: the export makes it when it first
    // has ids to remember.
    EXPECT_EQ(IntValue(config, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'DD_REPL_GAPS'"), 0);
    auto a = User();
    RunOpen(a, "insert into T (ID, NAME) values (1, 'open long')");
    const int late = static_cast<int>(IntValue(sender, "select gen_id(DD_LOG_ID_GEN, 0) from rdb$database"));
    Exec(sender, "insert into T (ID, NAME) values (2, 'committed')");
    const int early = late + 1;

    const std::string first = Export();
    EXPECT_EQ(OperationIds(first), std::vector<int>{early});
    EXPECT_EQ(LatestHistory(), "1|" + std::to_string(early));
    EXPECT_EQ(NotExported(*sender.tr), 0);  // the open change is nobody's yet
    Import(first);

    // The open transaction commits, and its row changes once more.
    a.tr->CommitRetaining();
    EXPECT_EQ(NotExported(*sender.tr), 1);
    RunOpen(a, "update T set NAME = 'then changed' where ID = 1");
    a.tr->Commit();
    EXPECT_EQ(NotExported(*sender.tr), 2);

    const std::string second = Export();
    EXPECT_EQ(OperationIds(second), (std::vector<int>{late, early + 1}));
    // The history names the lowest and the highest id the file was made of.
    EXPECT_EQ(LatestHistory(), std::to_string(late) + "|" + std::to_string(early + 1));
    EXPECT_EQ(NotExported(*sender.tr), 0);
    EXPECT_EQ(Gaps(), Strings{});

    // The receiver takes the lower id after the higher one of another row, and the two
    // changes of row 1 in their order.
    Import(second);
    EXPECT_EQ(Rows(receiver, kRows), Rows(sender, kRows));
    EXPECT_EQ(Rows(receiver, "select NAME from T where ID = 1"), Strings{"then changed"});

    // Nothing more to take; a re-export from the first operation takes all three, in order.
    EXPECT_EQ(Export(), "");
    EXPECT_EQ(OperationIds(Export(1)), (std::vector<int>{late, early, early + 1}));
}

TEST_F(LateCommitTest, IdsOfARolledBackTransactionAreWaitedForOnlyWhileATransactionThatCouldOwnThemLives) {
    auto bystander = User();  // active from before the first export to the third
    auto a = User();
    RunOpen(a, "insert into T (ID, NAME) values (1, 'never')");
    RunOpen(a, "insert into T (ID, NAME) values (2, 'never')");
    const int first = static_cast<int>(IntValue(sender, "select gen_id(DD_LOG_ID_GEN, 0) from rdb$database")) - 1;
    Exec(sender, "insert into T (ID, NAME) values (3, 'kept')");

    EXPECT_EQ(OperationIds(Export()), std::vector<int>{first + 2});
    const Strings gap{std::to_string(first) + "|" + std::to_string(first + 1)};
    EXPECT_EQ(Gaps(), gap);
    a.tr->Rollback();

    // The bystander could own the ids as far as the server tells: they are still awaited.
    EXPECT_EQ(Export(), "");
    EXPECT_EQ(Gaps(), gap);
    bystander.tr->Commit();
    EXPECT_EQ(Export(), "");
    EXPECT_EQ(Gaps(), Strings{});
    EXPECT_EQ(NotExported(*sender.tr), 0);
    // Waiting ended without a history row: nothing was taken.
    EXPECT_EQ(IntValue(config, "select count(*) from DD_REPL_HISTORY"), 1);
}

// Writers on their own connections change shared rows in transactions that overlap, wait
// for each other's locks, commit in random order or roll back, while exports and imports
// run again and again; status is checked against the truth in one snapshot after each.
TEST_F(LateCommitTest, ConcurrentWritersLoseNothingAndNothingTravelsTwice) {
    constexpr int kWriters = 3;
    constexpr int kTransactionsEach = 40;
    std::atomic<int> nextId{1};
    std::atomic<int> running{kWriters};
    std::mutex errorsMutex;
    Strings errors;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            std::mt19937 random(1000 + w);
            try {
                TFIBDatabase db;
                testdb::Connect(db, senderPath);
                TFIBTransaction tr(&db);
                tr.TRParams() = {"read_committed", "rec_version", "wait"};
                TFIBQuery q(&db, &tr);
                q.SetParamCheck(false);
                for (int t = 0; t < kTransactionsEach; ++t) {
                    tr.StartTransaction();
                    try {
                        for (int s = 1 + static_cast<int>(random() % 3); s > 0; --s) {
                            const int kind = static_cast<int>(random() % 4);
                            const int row = 1 + static_cast<int>(random() % std::max(1, nextId.load() - 1));
                            if (kind == 0 || nextId.load() < 4)
                                q.SetSQL("insert into T (ID, NAME) values (" + std::to_string(nextId++) + ", 'w" +
                                         std::to_string(w) + "')");
                            else if (kind == 3)
                                q.SetSQL("delete from T where ID = " + std::to_string(row));
                            else
                                q.SetSQL("update T set NAME = 'w" + std::to_string(w) + "t" + std::to_string(t) +
                                         "s" + std::to_string(s) + "' where ID = " + std::to_string(row));
                            q.ExecQuery();
                            q.Close();
                            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 8));
                        }
                        if (random() % 6 == 0)
                            tr.Rollback();
                        else
                            tr.Commit();
                    } catch (const EFIBInterBaseError&) {
                        q.Close();
                        tr.Rollback();  // a deadlock between two writers: one of them gives way
                    }
                }
            } catch (const std::exception& e) {
                const std::lock_guard<std::mutex> lock(errorsMutex);
                errors.push_back(e.what());
            }
            --running;
        });

    std::map<int, int> timesSent;
    int late = 0;  // operations sent after one with a higher id
    auto ExportAndImport = [&] {
        const std::string bytes = Export();
        const int highestBefore = timesSent.empty() ? 0 : timesSent.rbegin()->first;
        for (int id : OperationIds(bytes)) {
            ++timesSent[id];
            if (id < highestBefore) ++late;
        }
        Import(bytes);
        // What status counts equals what lies in the log and was not sent, in one snapshot.
        TFIBTransaction snapshot(sender.db.get());
        snapshot.TRParams() = {"concurrency", "read", "nowait"};
        snapshot.StartTransaction();
        long long unsent = 0;
        TFIBQuery ids(sender.db.get(), &snapshot);
        ids.SetSQL("select ID from DD_LOG");
        for (ids.ExecQuery(); !ids.Eof(); ids.Next()) unsent += timesSent.count(ids.Fields(0).AsInteger()) ? 0 : 1;
        ids.Close();
        EXPECT_EQ(NotExported(snapshot), unsent);
    };
    int rounds = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (running.load() > 0 && std::chrono::steady_clock::now() < deadline) {
        ExportAndImport();
        ++rounds;
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(errors, Strings{});
    // Once the writers are gone, two more rounds take the last late changes and let go of
    // the ids of rolled-back transactions.
    ExportAndImport();
    ExportAndImport();
    EXPECT_GT(rounds, 2);
    EXPECT_GT(late, 0) << "no transaction committed late: the run did not test what it is for";

    EXPECT_EQ(Rows(receiver, kRows), Rows(sender, kRows));
    std::vector<int> logged;
    for (const auto& id : Rows(sender, "select ID from DD_LOG order by ID")) logged.push_back(std::stoi(id));
    std::vector<int> sent;
    for (const auto& [id, times] : timesSent) {
        sent.push_back(id);
        EXPECT_EQ(times, 1) << "operation " << id;
    }
    EXPECT_EQ(sent, logged);
    EXPECT_EQ(Gaps(), Strings{});
    EXPECT_EQ(IntValue(receiver, "select count(*) from DD_TMP_LOG"), 0);
}
