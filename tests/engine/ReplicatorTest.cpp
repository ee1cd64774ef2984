// TReplicator's references, slots, default file name and progress event.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/support/TestDatabases.h"

// Each setter also binds the query slots on its side, so the slots' database and transaction must
// match what was set.
TEST(ReplicatorTest, SettingAReferenceBindsItsSlotsAndClearingItLeavesThem) {
    TReplicator r;
    TFIBDatabase work, config;
    TFIBTransaction tr, cfgTr;
    r.SetWorkDB(&work);
    r.SetConfigDB(&config);
    r.SetTran(&tr);
    r.SetCfgTran(&cfgTr);
    // Work, log and values slots follow the work database and its transaction.
    for (TFIBQuery* q : {&r.WorkQuery(), &r.LogQuery(), &r.ValuesQuery()}) {
        EXPECT_EQ(q->Database(), &work);
        EXPECT_EQ(q->Transaction(), &tr);
    }
    // Config and fields slots follow the configuration database and its transaction.
    for (TFIBQuery* q : {&r.ConfigQuery(), &r.FieldsQuery()}) {
        EXPECT_EQ(q->Database(), &config);
        EXPECT_EQ(q->Transaction(), &cfgTr);
    }
    // Clearing a reference empties only the reference; the slots keep their earlier bindings, as
    // the checks below show.
    r.SetWorkDB(nullptr);
    r.SetTran(nullptr);
    EXPECT_EQ(r.WorkDB(), nullptr);
    EXPECT_EQ(r.Tran(), nullptr);
    EXPECT_EQ(r.WorkQuery().Database(), &work);
    EXPECT_EQ(r.LogQuery().Transaction(), &tr);
}

TEST(ReplicatorTest, DefaultFileNameIsInTheTemporaryFolderAndStays) {
    TReplicator r;
    EXPECT_EQ(r.FileName, "");
    // The default is the system temporary folder joined with _repl_.swp.
    const std::string expected = (std::filesystem::temp_directory_path() / "_repl_.swp").string();
    EXPECT_EQ(r.TransportFileName(), expected);
    // The first call stores the default in FileName, so later calls return the stored value.
    EXPECT_EQ(r.FileName, expected);
    r.FileName = "/somewhere/else.swp";
    // A name assigned by the caller is returned unchanged.
    EXPECT_EQ(r.TransportFileName(), "/somewhere/else.swp");
}

TEST(ReplicatorTest, ProgressGoesToTheHandlerOnlyWhenAssigned) {
    TReplicator r;
    r.ReportProgress("nobody listens");  // no handler: nothing happens
    r.ReportInformation("nobody listens");
    std::vector<std::string> seen;
    // The handler gets the replicator itself as sender.
    r.OnJobProgress = [&](TReplicator& sender, const std::string& text) {
        EXPECT_EQ(&sender, &r);
        seen.push_back(text);
    };
    r.ReportProgress("step");
    EXPECT_EQ(seen, std::vector<std::string>{"step"});
}

class ReplicatorSlotsTest : public DatabaseTest {};

TEST_F(ReplicatorSlotsTest, CloseQueriesClosesEveryOpenSlot) {
    auto work = testdb::OpenConnection(NewDatabase("work.gdb"));
    TReplicator r;
    // Work and config share one connection, so all five slots run against the same database.
    testdb::Bind(r, work, work);
    for (TFIBQuery* q : {&r.LogQuery(), &r.ValuesQuery(), &r.FieldsQuery(), &r.ConfigQuery(), &r.WorkQuery()}) {
        // rdb$database holds exactly one row, so each slot ends up open with a result.
        q->SetSQL("select 1 from rdb$database");
        q->ExecQuery();
        EXPECT_TRUE(q->Open());
    }
    r.CloseQueries();
    r.CloseQueries();  // closing closed slots does nothing
    for (TFIBQuery* q : {&r.LogQuery(), &r.ValuesQuery(), &r.FieldsQuery(), &r.ConfigQuery(), &r.WorkQuery()})
        EXPECT_FALSE(q->Open());
}
