// Generators that travel: an item names generators of its sender, every file of the item
// carries their values, and both imports raise the receiver's to at least them, never
// lowering one; a generator missing on either side is named before anything changes.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/Configuration.h"
#include "engine/ItemGenerators.h"
#include "engine/LogTransport.h"
#include "engine/Prepare.h"
#include "engine/Snapshot.h"
#include "fib/FIBError.h"
#include "tests/engine/TwoSites.h"

namespace {

using twosites::Strings;

// A generator's value read whole (a dialect-1 statement would cut it to 32 bits).
std::int64_t GeneratorValue(testdb::Connection& c, const std::string& name) {
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQLDialect(3);
    q.SetSQL("select gen_id(" + name + ", 0) from rdb$database");
    q.ExecQuery();
    return q.Fields(0).AsInt64();
}

void Step(testdb::Connection& c, const std::string& name, long long by) {
    testdb::Exec(c, "select gen_id(" + name + ", " + std::to_string(by) + ") from rdb$database");
}

class ItemGeneratorsTest : public twosites::TwoSitesTest {
protected:
    // Item 1 names EMP_NO (head 151, branch 145), BIG (head beyond 32 bits, branch 7) and
    // AHEAD (head 10, branch 900: the branch's own numbers ran further).
    void SetUpGenerators(const std::string& suffix, bool branchHasBig = true) {
        SetUpSites(true, suffix);
        for (const char* name : {"EMP_NO", "BIG", "AHEAD"})
            testdb::Exec(Config, std::string("insert into DD_REPL_GENERATORS values (gen_id(GEN_DD_REPL_GENERATORS_KOD, 1), 1, '") +
                                     name + "')");
        for (const char* name : {"EMP_NO", "BIG", "AHEAD"}) {
            testdb::Exec(Head.Work, std::string("create generator ") + name);
            if (branchHasBig || std::string(name) != "BIG") testdb::Exec(Branch.Work, std::string("create generator ") + name);
        }
        Step(Head.Work, "EMP_NO", 151);
        Step(Head.Work, "BIG", 2500000000LL);
        Step(Head.Work, "BIG", 2500000000LL);
        Step(Head.Work, "AHEAD", 10);
        Step(Branch.Work, "EMP_NO", 145);
        if (branchHasBig) Step(Branch.Work, "BIG", 7);
        Step(Branch.Work, "AHEAD", 900);
        PrepareBoth();
    }

    bool ImportBy(bool onePass, const std::string& bytes) {
        std::istringstream file(bytes);
        if (onePass) return Branch.R->ImportLogTransport(&file);
        return Branch.R->LoadLogTransport(&file) && Branch.R->ReplicateData();
    }

    Strings BranchGenerators() {
        return {std::to_string(GeneratorValue(Branch.Work, "EMP_NO")), std::to_string(GeneratorValue(Branch.Work, "BIG")),
                std::to_string(GeneratorValue(Branch.Work, "AHEAD"))};
    }
};

TEST_F(ItemGeneratorsTest, BothImportsRaiseTheReceiversGeneratorsToTheSendersAndNeverLowerThem) {
    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "one pass" : "load, then apply");
        SetUpGenerators(onePass ? "-direct" : "-load");
        testdb::Exec(Head.Work, "insert into CUSTOMERS (ID, NAME, CITY) values (151, 'Hire', 'Oslo')");
        const std::string first = Export();
        std::vector<std::string> steps;
        Branch.R->OnJobProgress = [&](TReplicator&, const std::string& text) { steps.push_back(text); };
        ASSERT_TRUE(ImportBy(onePass, first)) << Branch.R->LastError();
        EXPECT_EQ(BranchGenerators(), (Strings{"151", "5000000000", "900"}));
        EXPECT_NE(std::find(steps.begin(), steps.end(), "Generator EMP_NO raised from 145 to 151"), steps.end());
        EXPECT_EQ(twosites::AllRows(Branch.Work), twosites::AllRows(Head.Work));

        // The same file again, after the branch took numbers of its own: nothing moves back.
        Step(Branch.Work, "EMP_NO", 5);
        ASSERT_TRUE(ImportBy(onePass, first)) << Branch.R->LastError();
        EXPECT_EQ(BranchGenerators(), (Strings{"156", "5000000000", "900"}));

        // The next file carries the sender's values of then.
        Step(Head.Work, "EMP_NO", 9);
        testdb::Exec(Head.Work, "update CUSTOMERS set CITY = 'Bergen' where ID = 151");
        ASSERT_TRUE(ImportBy(onePass, Export())) << Branch.R->LastError();
        EXPECT_EQ(BranchGenerators(), (Strings{"160", "5000000000", "900"}));
        EXPECT_EQ(twosites::AllRows(Branch.Work), twosites::AllRows(Head.Work));
    }
}

// The file of an item that names generators starts with one record for each: marker 4, the
// name in 32 bytes, the value in 8 little-endian bytes. A snapshot carries them too. The
// file check gives them and refuses one placed after an operation.
TEST_F(ItemGeneratorsTest, GeneratorRecordsOpenTheFileAndOnlyThere) {
    SetUpGenerators("");
    testdb::Exec(Head.Work, "insert into CUSTOMERS (ID, NAME) values (1, 'A')");
    const std::string bytes = Export();
    std::string expected(1, '\x04');
    expected += std::string("AHEAD") + std::string(27, '\0') + std::string("\x0A\0\0\0\0\0\0\0", 8);
    ASSERT_GE(bytes.size(), 3 * 41u);
    EXPECT_EQ(bytes.substr(0, 41), expected);
    EXPECT_EQ(bytes.substr(41, 4), std::string("\x04" "BIG", 4));
    EXPECT_EQ(bytes.substr(41 + 33, 8), std::string("\x00\xF2\x05\x2A\x01\0\0\0", 8));  // 5000000000
    EXPECT_EQ(bytes[3 * 41], '\x01');

    const std::vector<TGeneratorValue> carried = {{"AHEAD", 10}, {"BIG", 5000000000LL}, {"EMP_NO", 151}};
    std::vector<TGeneratorValue> read;
    std::istringstream in(bytes);
    EXPECT_EQ(logtransport::Check(in, nullptr, UINT64_MAX, &read), 1);
    EXPECT_EQ(read, carried);

    std::ostringstream snap;
    snapshot::TSnapshotOutcome outcome;
    ASSERT_TRUE(snapshot::CreateSnapshot(*Head.R, &snap, 1, {}, outcome)) << Head.R->LastError();
    std::istringstream snapIn(snap.str());
    logtransport::Check(snapIn, nullptr, UINT64_MAX, &read);
    EXPECT_EQ(read, carried);

    std::istringstream late(bytes.substr(3 * 41) + bytes.substr(0, 41));
    try {
        logtransport::Check(late);
        ADD_FAILURE() << "a generator after an operation was taken";
    } catch (const EFIBError& e) {
        EXPECT_NE(std::string(e.what()).find("the value of generator \"AHEAD\" follows an operation"), std::string::npos)
            << e.what();
    }
}

// A receiver without one of the file's generators refuses the file, naming it, before
// either import changes anything, and its status says so; created there, the same file is
// imported.
TEST_F(ItemGeneratorsTest, AFileWhoseGeneratorTheReceiverLacksIsRefusedBeforeAnythingChanges) {
    for (const bool onePass : {false, true}) {
        SCOPED_TRACE(onePass ? "one pass" : "load, then apply");
        SetUpGenerators(onePass ? "-direct" : "-load", false);
        testdb::Exec(Head.Work, "insert into CUSTOMERS (ID, NAME) values (1, 'A')");
        const std::string bytes = Export();
        const Strings before = testdb::Catalogue(Branch.Work);
        EXPECT_FALSE(ImportBy(onePass, bytes));
        EXPECT_NE(Branch.R->LastError().find("generator(s) BIG of its sender, which this database does not have"),
                  std::string::npos)
            << Branch.R->LastError();
        EXPECT_TRUE(twosites::AllRows(Branch.Work).empty());
        EXPECT_EQ(testdb::IntValue(Branch.Work, "select count(*) from DD_LOADED_LOG"), 0);
        EXPECT_EQ(testdb::IntValue(Branch.Work, "select count(*) from DD_TMP_LOG"), 0);
        EXPECT_EQ(GeneratorValue(Branch.Work, "EMP_NO"), 145);
        EXPECT_EQ(testdb::Catalogue(Branch.Work), before);

        const Strings told = itemgenerators::MissingAtReceiver(*Branch.R, 2);  // what status says
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("Item 1 carries generator BIG, which this database does not have"), std::string::npos);

        testdb::Exec(Branch.Work, "create generator BIG");
        EXPECT_TRUE(itemgenerators::MissingAtReceiver(*Branch.R, 2).empty());
        ASSERT_TRUE(ImportBy(onePass, bytes)) << Branch.R->LastError();
        EXPECT_EQ(BranchGenerators(), (Strings{"151", "5000000000", "900"}));
    }
}

// A sender without a generator its item names: prepare refuses, naming it, before anything
// changes; status and export name it too, and the export writes nothing.
TEST_F(ItemGeneratorsTest, ASenderWithoutANamedGeneratorIsToldAtPrepareStatusAndExport) {
    SetUpSites(true);
    quillon::config::TEditor editor(*Config.db, *Config.tr);
    editor.AddGenerator(1, "emp_no");
    Config.tr->CommitRetaining();
    const Strings before = testdb::Catalogue(Head.Work);
    EXPECT_THROW(Head.R->PrepareDatabase(1, 1), EFIBError);
    EXPECT_NE(Head.R->LastError().find("Item 1 names generator EMP_NO, which the database does not have"),
              std::string::npos)
        << Head.R->LastError();
    EXPECT_EQ(testdb::Catalogue(Head.Work), before);

    testdb::Exec(Head.Work, "create generator EMP_NO");
    PrepareBoth();
    EXPECT_TRUE(prepare::CaptureProblems(*Head.R).empty());
    testdb::Exec(Head.Work, "drop generator EMP_NO");
    const Strings problems = prepare::CaptureProblems(*Head.R);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("generator EMP_NO"), std::string::npos) << problems[0];

    std::ostringstream file;
    EXPECT_FALSE(Head.R->CreateLogTransport(&file, 1, -1));
    EXPECT_NE(Head.R->LastError().find("Item 1 names generator(s) EMP_NO that this database does not have"),
              std::string::npos)
        << Head.R->LastError();
    EXPECT_TRUE(file.str().empty());
    EXPECT_EQ(testdb::IntValue(Config, "select count(*) from DD_REPL_HISTORY"), 0);
}

}  // namespace
