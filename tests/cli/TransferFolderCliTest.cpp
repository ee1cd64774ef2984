// export --outbox and import --inbox: files named after their operations, imported in
// order, refused files set aside, and one run at a time.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Replicator.h"
#include "tests/support/BoundReplicator.h"
#include "tests/cli/CliPair.h"

namespace {

namespace fs = std::filesystem;

// Returns the sorted names of the entries that are not folders directly in folder, skipping names
// that start with '.', such as the lock file; a folder that does not exist gives an empty list,
// and sorting keeps comparisons free of directory order.
std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // Skips names starting with '.', the inbox lock file among them; folders such as failed/ and
    // done/ are left out too.
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        if (!e.is_directory() && e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class TransferFolderCliTest : public CliPairTest {
protected:
    // Both folders are created for each test; the failed/ and done/ folders inside the inbox are
    // made by import itself.
    void SetUp() override {
        CliPairTest::SetUp();
        Outbox = Dir / "outbox";
        Inbox = Dir / "inbox";
        fs::create_directories(Outbox);
        fs::create_directories(Inbox);
    }

    clitest::CliRun Export() {
        // The export history keeps its time to the second; the next export continues after
        // the latest one, so each starts in a second of its own.
        const auto second = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
        // Polls every 50 ms until the wall-clock second changes.
        while (std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) == second)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return Cli(Join({"export"}, On(Sender, {"--item", "1", "--outbox", Outbox.string()})));
    }

    fs::path Outbox, Inbox;
};

TEST_F(TransferFolderCliTest, ThreeExportsAreImportedInTheOrderOfTheirOperations) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    Sql(Sender, "insert into T (ID, NAME) values (2, 'two')");
    // The first export holds operations 1-2, the second holds operation 3, and the third holds
    // operations 4 and 5, the delete and the update.
    ASSERT_EQ(Export().Exit, 0);
    Sql(Sender, "update T set NAME = 'uno' where ID = 1");
    ASSERT_EQ(Export().Exit, 0);
    Sql(Sender, "delete from T where ID = 2");
    Sql(Sender, "update T set NAME = 'eins' where ID = 1");
    const auto third = Export();
    ASSERT_EQ(third.Exit, 0) << third.Err;
    EXPECT_NE(third.Err.find("Log-transport file: " + (Outbox / "item1_0000000004-0000000005.swp").string()),
              std::string::npos)
        << third.Err;
    // A fourth export with nothing new exits 0 and writes no file.
    const auto nothing = Export();
    EXPECT_EQ(nothing.Exit, 0);
    EXPECT_NE(nothing.Err.find("No operations to send for item 1; no file written"), std::string::npos) << nothing.Err;
    // A re-export of the same range is written beside the first, never over it.
    ASSERT_EQ(Cli(Join({"export"}, On(Sender, {"--item", "1", "--start", "4", "--outbox", Outbox.string()}))).Exit, 0);
    // Each file travels with its checksum.
    EXPECT_EQ(Names(Outbox),
              (std::vector<std::string>{"item1_0000000001-0000000002.swp", "item1_0000000001-0000000002.swp.sha256",
                                        "item1_0000000003-0000000003.swp", "item1_0000000003-0000000003.swp.sha256",
                                        "item1_0000000004-0000000005.2.swp", "item1_0000000004-0000000005.2.swp.sha256",
                                        "item1_0000000004-0000000005.swp", "item1_0000000004-0000000005.swp.sha256"}));
    // The second copy is removed so the inbox receives each range once.
    fs::remove(Outbox / "item1_0000000004-0000000005.2.swp");
    fs::remove(Outbox / "item1_0000000004-0000000005.2.swp.sha256");

    // A damaged file first: a copy of the first file cut inside its second operation, with
    // the checksum of the whole file.
    {
        const std::string whole = clitest::ReadAll(Outbox / "item1_0000000001-0000000002.swp");
        std::ofstream damaged(Inbox / "item1_0000000001-0000000002.swp", std::ios::binary);
        // Dropping the last three bytes cuts the file short, so it no longer matches the checksum
        // copied beside it.
        damaged << whole.substr(0, whole.size() - 3);
        fs::copy_file(Outbox / "item1_0000000001-0000000002.swp.sha256", Inbox / "item1_0000000001-0000000002.swp.sha256");
    }
    auto imported = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string()})));
    EXPECT_EQ(imported.Exit, 1) << imported.Err;
    EXPECT_NE(imported.Err.find("error: refused item1_0000000001-0000000002.swp: "), std::string::npos) << imported.Err;
    // The refused file is not loaded even in part: no row and no pending operation.
    EXPECT_EQ(Rows(Receiver, "select count(*) from T"), std::vector<std::string>{"0"}) << "nothing of it loaded";
    EXPECT_EQ(Rows(Receiver, "select count(*) from DD_TMP_LOG"), std::vector<std::string>{"0"});
    // The refused file is moved to failed/ together with its checksum and a .reason file that
    // explains the refusal.
    EXPECT_EQ(Names(Inbox / "failed"),
              (std::vector<std::string>{"item1_0000000001-0000000002.swp", "item1_0000000001-0000000002.swp.reason",
                                        "item1_0000000001-0000000002.swp.sha256"}));
    EXPECT_NE(clitest::ReadAll(Inbox / "failed" / "item1_0000000001-0000000002.swp.reason").find("log-transport file"),
              std::string::npos);

    // Then the three good files; their names, not their arrival, give the order.
    for (const auto& name : Names(Outbox)) fs::copy_file(Outbox / name, Inbox / name);
    imported = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string()})));
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    EXPECT_EQ(Rows(Receiver, "select ID, NAME from T order by ID"), std::vector<std::string>{"1|eins"});
    EXPECT_EQ(Rows(Receiver, "select count(*) from DD_TMP_LOG"), std::vector<std::string>{"0"});
    // The inbox holds no files afterwards, since each imported file and its checksum moved to
    // done/.
    EXPECT_EQ(Names(Inbox), std::vector<std::string>{});
    EXPECT_EQ(Names(Inbox / "done"),
              (std::vector<std::string>{"item1_0000000001-0000000002.swp", "item1_0000000001-0000000002.swp.sha256",
                                        "item1_0000000003-0000000003.swp", "item1_0000000003-0000000003.swp.sha256",
                                        "item1_0000000004-0000000005.swp", "item1_0000000004-0000000005.swp.sha256"}));

    // A third import finds nothing and says so, with exit code 0.
    const auto empty = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string()})));
    EXPECT_EQ(empty.Exit, 0);
    EXPECT_NE(empty.Err.find("No files to import in " + Inbox.string()), std::string::npos);
}

// A change whose transaction stays open while an export takes a later one commits with a
// lower id than that export's last: status counts it, and the next export sends it alone,
// in a file that sorts between the two around it.
TEST_F(TransferFolderCliTest, AChangeThatCommitsLateTravelsNextAndStatusCountsIt) {
    {
        auto config = testdb::OpenConnection(Config);
        auto sender = testdb::OpenConnection(Sender);
        // late is a second connection whose transaction stays open across the export.
        auto late = testdb::OpenConnection(Sender);
        TFIBQuery open(late.db.get(), late.tr.get());
        open.SetSQL("insert into T (ID, NAME) values (1, 'late')");
        open.ExecQuery();
        testdb::Exec(sender, "insert into T (ID, NAME) values (2, 'early')");
        // The export is made by a TReplicator in this process, because this process holds the
        // sender's file open and the CLI could not open it.
        TReplicator r;
        testdb::Bind(r, sender, config);
        r.FileName = (Dir / "first.swp").string();
        ASSERT_TRUE(r.CreateLogTransport(nullptr, 1, -1)) << r.LastError();
        // The late insert commits only after the export, so first.swp does not hold it.
        late.tr->Commit();
    }
    const auto status = Cli(Join({"status"}, On(Sender)));
    EXPECT_NE(status.Out.find("operations 1-2; 1 operation(s) not yet exported"), std::string::npos) << status.Out;

    const auto lateOnly = Export();
    EXPECT_EQ(lateOnly.Exit, 0) << lateOnly.Err;
    // The name starts at 3, after the previous export, but ends at the late operation's lower id;
    // it compares '2' against '3' in the last digit, so it sorts before
    // item1_0000000003-0000000003.swp.
    const std::string lateName = "item1_0000000003-0000000002.2.swp";
    EXPECT_NE(lateOnly.Err.find("Log-transport file: " + (Outbox / lateName).string()), std::string::npos)
        << lateOnly.Err;
    Sql(Sender, "update T set NAME = 'late, then changed' where ID = 1");
    ASSERT_EQ(Export().Exit, 0);
    const auto after = Cli(Join({"status"}, On(Sender)));
    EXPECT_NE(after.Out.find("operations 3; 0 operation(s) not yet exported"), std::string::npos) << after.Out;

    // first.swp is imported directly, before the inbox files.
    ASSERT_EQ(Cli(Join({"import"}, On(Receiver, {"--file", (Dir / "first.swp").string()}))).Exit, 0);
    for (const auto& name : Names(Outbox)) fs::copy_file(Outbox / name, Inbox / name);
    const auto imported = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string()})));
    EXPECT_EQ(imported.Exit, 0) << imported.Err;
    // The late file is imported before the later range, in name order.
    EXPECT_LT(imported.Err.find(lateName), imported.Err.find("item1_0000000003-0000000003.swp")) << imported.Err;
    EXPECT_EQ(Rows(Receiver, "select ID, NAME from T order by ID"),
              (std::vector<std::string>{"1|late, then changed", "2|early"}));
}

TEST_F(TransferFolderCliTest, ASecondRunIsToldThatOneIsRunning) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    ASSERT_EQ(Export().Exit, 0);
    for (const std::string name : {"item1_0000000001-0000000001.swp", "item1_0000000001-0000000001.swp.sha256"})
        fs::copy_file(Outbox / name, Inbox / name);
    // Another import holds the inbox.
    const std::string lockPath = (Inbox / ".quillon.lock").string();
    // An exclusive flock on the inbox's lock file stands for another import run that holds the
    // inbox.
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    auto second = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string()})));
    EXPECT_EQ(second.Exit, 1);
    EXPECT_NE(second.Err.find("error: another quillon-cli is running an import from " + Inbox.string()),
              std::string::npos)
        << second.Err;
    // The refused run moved no file.
    EXPECT_EQ(Names(Inbox), (std::vector<std::string>{"item1_0000000001-0000000001.swp",
                                                       "item1_0000000001-0000000001.swp.sha256"}))
        << "nothing moved";
    // With --wait it goes on once the other run ends.
    std::thread release([lock] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ::close(lock);
    });
    second = Cli(Join({"import"}, On(Receiver, {"--inbox", Inbox.string(), "--wait", "30"})));
    release.join();
    EXPECT_EQ(second.Exit, 0) << second.Err;
    EXPECT_EQ(Rows(Receiver, "select ID, NAME from T"), std::vector<std::string>{"1|one"});
}

TEST_F(TransferFolderCliTest, FoldersAndDatabasesThatCannotTakeFilesChangeNothing) {
    Sql(Sender, "insert into T (ID, NAME) values (1, 'one')");
    const auto notFolder = Dir / "file-not-folder";
    std::ofstream(notFolder) << "x";
    // Both a regular file and a path that does not exist are refused as an outbox, and no export
    // history row is written.
    for (const auto& outbox : {notFolder, Dir / "missing"}) {
        const auto run = Cli(Join({"export"}, On(Sender, {"--item", "1", "--outbox", outbox.string()})));
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find("error: outbox " + outbox.string() + " is not a folder"), std::string::npos) << run.Err;
    }
    EXPECT_EQ(Rows(Config, "select count(*) from DD_REPL_HISTORY"), std::vector<std::string>{"0"});

    // An inbox is not emptied into failed/ for a fault of the database: one not prepared, or
    // prepared by an earlier version.
    std::ofstream(Inbox / "item1_0000000001-0000000001.swp") << "x";
    const std::string plain = NewDatabase("plain.gdb");
    Sql(Receiver, "drop table DD_LOADED_LOG");
    const struct {
        std::string db, said;
    } cases[] = {
        {plain, "error: database " + plain + " is not prepared for replication; no file imported"},
        {Receiver, "error: The work database was prepared by an earlier version of this program"},
    };
    for (const auto& c : cases) {
        const auto run = Cli(Join({"import"}, On(c.db, {"--inbox", Inbox.string()})));
        EXPECT_EQ(run.Exit, 1);
        EXPECT_NE(run.Err.find(c.said), std::string::npos) << run.Err;
        // After each case the inbox still holds the one file, and it was not moved to failed/.
        EXPECT_EQ(Names(Inbox), std::vector<std::string>{"item1_0000000001-0000000001.swp"});
    }
}

}  // namespace
