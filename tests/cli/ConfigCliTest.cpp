// quillon-cli config: a configuration entered without SQL, shown and applied elsewhere;
// refused changes and usage errors.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/FlowSchema.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestDatabases.h"

namespace {

using Strings = std::vector<std::string>;
using Result = testdb::ProgramRun;

// Each test gets a work database holding the flow schema, which --db options read as the
// catalogue. It also gets an empty configuration database, which the config commands change.
class ConfigCliTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        workPath = NewDatabase("work.gdb");
        auto work = testdb::OpenConnection(workPath);
        for (const auto& sql : testdb::kFlowSchema) testdb::Exec(work, sql);
        configPath = NewConfigDatabase();
    }
    // Puts config in front of args and --config after them, defaulting to this test's
    // configuration database. The default redirection 2>&1 lets messages be searched in Out.
    Result Config(Strings args, const std::string& config = "", const std::string& redirection = "2>&1") {
        args.insert(args.begin(), "config");
        args.push_back("--config");
        // An empty config argument means this test's own configuration database.
        args.push_back(config.empty() ? configPath : config);
        return testdb::RunProgram("", QUILLON_CLI, args, redirection);
    }
    // Runs a change that must succeed.
    void Ok(const Strings& args) {
        // ASSERT_EQ returns only from Ok, so the calling test goes on after a failed change.
        const Result r = Config(args);
        ASSERT_EQ(r.Exit, 0) << testing::PrintToString(args) << "\n" << r.Out;
    }
    std::string Show(const std::string& config, const std::string& format = "text") {
        // Standard error is discarded so that Out holds only the shown configuration and can be
        // compared between databases.
        const Result r = Config({"show", "--format", format}, config, "2>/dev/null");
        EXPECT_EQ(r.Exit, 0);
        return r.Out;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = (Dir / name).string();
        // Binary mode writes the shown text byte for byte, so apply reads exactly what show gave.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Databases 1 and 2, item "Daily", its flow "Заказы" with ORDERS (every column, typed in
    // lower case) and two columns of CUSTOMERS, a changed lookup, a condition and a conflict rule.
    void EnterConfiguration() {
        // The padded name is stored trimmed, as "Head office".
        Ok({"database", "add", "1", "  Head office "});
        Ok({"database", "add", "2", "Branch"});
        Ok({"item", "add", "Daily", "--sender", "1", "--receiver", "2"});
        // A non-ASCII flow name, used by name in the next command and by its number 1 afterwards.
        Ok({"flow", "add", "Заказы", "--item", "Daily"});
        // A lower-case table name with --db. The catalogue lookup stores ORDERS with every column.
        Ok({"table", "add", "Заказы", "orders", "--db", workPath});
        // Only the listed columns of CUSTOMERS are carried, given in lower case with a blank.
        Ok({"table", "add", "1", "CUSTOMERS", "--columns", "id, name", "--db", workPath});
        // NOTE of ORDERS gets a lookup to CUSTOMERS.CODE, which is checked against the work
        // database.
        Ok({"column", "change", "1", "ORDERS", "note", "--lookup", "customers.code", "--db", workPath});
        Ok({"condition", "set", "Daily", "ORDERS", "select * from ORDERS where NOTE <> 'x'"});
        // conflict-rule is its own command, not a config subcommand. It takes --config first and
        // the item by number.
        const Result rule = testdb::RunProgram(
            "", QUILLON_CLI, {"conflict-rule", "--config", configPath, "--item", "1", "--table", "ORDERS", "--rule", "hold"});
        ASSERT_EQ(rule.Exit, 0) << rule.Out;
    }

    std::string workPath, configPath;
};

// Checks the rows the commands wrote. Then, for each of text and JSON, the configuration is shown,
// applied to a fresh configuration database, and shown again to give the same output.
TEST_F(ConfigCliTest, AConfigurationEnteredWithoutSqlTravelsThroughShowAndApply) {
    EnterConfiguration();
    {
        auto config = testdb::OpenConnection(configPath);
        // Rows joins each row's columns with '|'.
        EXPECT_EQ(testdb::Rows(config, "select ID, NAME from DD_OBJECTS order by ID"), (Strings{"1|Head office", "2|Branch"}));
        // Item 1 is linked to flow 1.
        EXPECT_EQ(testdb::Rows(config, "select PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS"), Strings{"1|1"});
        // Columns without a lookup show '-' twice. Every ORDERS column comes from
        // kOrdersProposals, with its NOTE entry replaced by the lookup.
        Strings expected = {"CUSTOMERS.ID:-:-", "CUSTOMERS.NAME:-:-"};
        for (const auto& p : testdb::kOrdersProposals)
            expected.push_back(p == "ORDERS.NOTE:-:-" ? "ORDERS.NOTE:CUSTOMERS:CODE" : p);
        // Each field becomes table.column:lookup-table:lookup-column, with a missing lookup as
        // '-'.
        EXPECT_EQ(testdb::Rows(config,
                               "select t.NAME || '.' || f.NAME || ':' || coalesce(f.REF_TABLE_NAME, '-') || ':' || "
                               "coalesce(f.REF_FIELD_NAME, '-') from DD_FIELDS f join DD_TABLES t on t.ID = f.TABLE_ID "
                               "order by t.NAME, f.NAME"),
                  expected);
    }  // the embedded engine lets one program at a time open the file

    // Shown, applied to a new configuration database, shown again: the same, in both forms.
    const std::string text = Show(configPath);
    // Show nests columns under tables under flows, indented two spaces per level.
    EXPECT_NE(text.find("flow 1 \"Заказы\"\n  table CUSTOMERS\n    column ID\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    column NOTE lookup CUSTOMERS CODE\n"), std::string::npos) << text;
    EXPECT_NE(text.find("item 1 \"Daily\" sender 1 receiver 2\n  link 1\n  condition ORDERS \"select * from ORDERS "
                        "where NOTE <> 'x'\"\n  rule ORDERS hold\n"),
              std::string::npos)
        << text;
    for (const std::string format : {"text", "json"}) {
        // A fresh, empty configuration database per format.
        const std::string copy = NewConfigDatabase("copy-" + format + ".gdb");
        const Result applied = Config({"apply", Write("cfg." + format, Show(configPath, format))}, copy);
        ASSERT_EQ(applied.Exit, 0) << applied.Out;
        // Applying and showing again reproduces the same output in that format.
        EXPECT_EQ(Show(copy, format), Show(configPath, format)) << format;
        // Keys that scripts name (databases, items) are kept, and new rows take fresh keys.
        const Result more = Config({"item", "add", "Back", "--sender", "2", "--receiver", "1"}, copy, "2>/dev/null");
        // The new item gets key 2 because apply kept item 1's key. The new key is printed on
        // standard output.
        EXPECT_EQ(more.Out, "2\n");
    }
}

// Every refused change or usage error is tried on a full configuration. Afterwards show must be
// unchanged, and the removals are then made in an order that works.
TEST_F(ConfigCliTest, RefusedChangesExitOneAndChangeNothingUsageErrorsExitTwo) {
    EnterConfiguration();
    // The snapshot against which every refusal is checked to have changed nothing.
    const std::string before = Show(configPath);
    const struct {
        Strings args;
        int exit;
        std::string says;
    } cases[] = {
        {{"database", "add", "1", "Again"}, 1, "exists already"},
        {{"database", "add", "3", "   "}, 1, "needs a name"},
        {{"database", "remove", "2"}, 1, "item(s) 1"},
        {{"item", "add", "X", "--sender", "1", "--receiver", "9"}, 1, "no database 9"},
        {{"item", "change", "Nightly", "--name", "X"}, 1, "no item \"Nightly\""},
        {{"flow", "link", "1", "--item", "Daily"}, 1, "already"},
        {{"table", "add", "1", "BIG_ORDERS", "--db", workPath}, 1, "no table \"BIG_ORDERS\""},
        {{"column", "add", "1", "CUSTOMERS", "CODE,FULL_NAME", "--db", workPath}, 1, "no column \"FULL_NAME\""},
        {{"column", "remove", "1", "ORDERS", "NOTE,NOPE"}, 1, "does not carry column \"ORDERS.NOPE\""},
        {{"column", "change", "1", "ORDERS", "ID", "--lookup", "CUSTOMERS.NOPE", "--db", workPath}, 1, "no column"},
        {{"apply", Write("again.txt", before)}, 1, "already holds"},
        {{"apply", Write("bad.txt", "database 3 \"C\"\ncolumn X\n")}, 1, "line 2: a column belongs under a table"},
        {{"frob"}, 2, "unknown config command"},
        {{"database", "add", "x", "Name"}, 2, "not a whole number"},
        {{"table", "add", "1", "ORDERS"}, 2, "give --db"},
        {{"item", "add", "X"}, 2, "--sender and --receiver"},
        {{"show", "--format", "xml"}, 2, "text or json"},
        {{"condition", "set", "Daily", "ORDERS"}, 2, "either as TEXT or with --file"},
    };
    // Each case must exit with its code and say its phrase. The args are printed so that a failure
    // names its case.
    for (const auto& c : cases) {
        const Result r = Config(c.args);
        EXPECT_EQ(r.Exit, c.exit) << testing::PrintToString(c.args) << "\n" << r.Out;
        EXPECT_NE(r.Out.find(c.says), std::string::npos) << testing::PrintToString(c.args) << "\n" << r.Out;
    }
    // No refused change left any trace in the shown configuration.
    EXPECT_EQ(Show(configPath), before);

    // What the refusals asked for, in the order that works: the table leaves with its last
    // column, the item with its links and conditions, the flow with its tables.
    Ok({"column", "remove", "1", "CUSTOMERS", "ID,name"});
    // Removing the item also takes its link, condition and rule.
    Ok({"item", "remove", "Daily"});
    // The flow can go once no item links it, and its remaining ORDERS table goes with it.
    Ok({"flow", "remove", "1"});
    // Database 2 can go once no item names it as sender or receiver.
    Ok({"database", "remove", "2"});
    auto config = testdb::OpenConnection(configPath);
    // Only database 1 remains in the configuration tables.
    EXPECT_EQ(testdb::ConfigurationRows(config), Strings{"DD_OBJECTS|1|Head office"});
}

}  // namespace

namespace {

// The generators an item carries, in a configuration database made before their table
// existed: the first one named makes it; list, show and apply carry them; refusals name
// the cause and change nothing; the item leaves with them.
TEST_F(ConfigCliTest, GeneratorsOfAnItemAreNamedListedShownAndRemoved) {
    {
        auto config = testdb::OpenConnection(configPath);
        // Dropping the table and its generator stands for a configuration database made before
        // generators existed.
        testdb::Exec(config, "drop table DD_REPL_GENERATORS");
        testdb::Exec(config, "drop generator GEN_DD_REPL_GENERATORS_KOD");
        auto work = testdb::OpenConnection(workPath);
        // GEN_A exists in the work database, so a lookup there with --db finds it.
        testdb::Exec(work, "create generator GEN_A");
    }
    Ok({"database", "add", "1", "Head office"});
    Ok({"database", "add", "2", "Branch"});
    Ok({"item", "add", "Daily", "--sender", "1", "--receiver", "2"});
    // With no generators, list prints nothing.
    EXPECT_EQ(Config({"generator", "list"}, "", "2>/dev/null").Out, "");
    // The snapshot that every refused generator command must leave unchanged.
    const std::string before = Show(configPath);

    const struct {
        Strings args;
        int exit;
        std::string says;
    } refused[] = {
        {{"generator", "add", "Daily", "NOPE", "--db", workPath}, 1, "no generator \"NOPE\""},
        {{"generator", "add", "Daily", "dd_semaphore"}, 1, "one of the replication's own"},
        {{"generator", "add", "Daily", "A-B"}, 1, "not a plain name"},
        {{"generator", "add", "Nightly", "GEN_A"}, 1, "no item \"Nightly\""},
        {{"generator", "remove", "Daily", "GEN_A"}, 1, "does not name generator \"GEN_A\""},
        {{"generator", "add", "Daily"}, 2, "expected: config generator add ITEM NAME"},
        {{"generator", "rename", "Daily", "GEN_A"}, 2, "expected: config generator list|add|remove"},
    };
    // Each case is checked for its exit code and message, with the args printed on failure.
    for (const auto& c : refused) {
        const Result r = Config(c.args);
        EXPECT_EQ(r.Exit, c.exit) << testing::PrintToString(c.args) << "\n" << r.Out;
        EXPECT_NE(r.Out.find(c.says), std::string::npos) << testing::PrintToString(c.args) << "\n" << r.Out;
    }
    EXPECT_EQ(Show(configPath), before);

    Ok({"generator", "add", "Daily", "gen_a", "--db", workPath});  // the catalogue's spelling
    Ok({"generator", "add", "1", "other"});                         // without a catalogue: in capitals
    EXPECT_EQ(Config({"generator", "add", "1", "GEN_A"}).Exit, 1);  // named already
    // Each line is the item key, a tab and the generator name, in order of name. The item can be
    // given by name or by number.
    EXPECT_EQ(Config({"generator", "list", "Daily"}, "", "2>/dev/null").Out, "1\tGEN_A\n1\tOTHER\n");
    const std::string text = Show(configPath);
    EXPECT_NE(text.find("item 1 \"Daily\" sender 1 receiver 2\n  generator GEN_A\n  generator OTHER\n"), std::string::npos)
        << text;
    // In JSON, the item's generators appear as an array of names.
    EXPECT_NE(Show(configPath, "json").find("\"generators\": [\"GEN_A\", \"OTHER\"]"), std::string::npos);
    for (const std::string format : {"text", "json"}) {
        const std::string copy = NewConfigDatabase("copy-" + format + ".gdb");
        // Apply recreates the generators in the fresh copy, so show matches in both formats.
        const Result applied = Config({"apply", Write("cfg." + format, Show(configPath, format))}, copy);
        ASSERT_EQ(applied.Exit, 0) << applied.Out;
        EXPECT_EQ(Show(copy, format), Show(configPath, format)) << format;
    }

    // The lower-case name matches the stored OTHER.
    Ok({"generator", "remove", "Daily", "other"});
    EXPECT_EQ(Config({"generator", "list"}, "", "2>/dev/null").Out, "1\tGEN_A\n");
    // Removing the item removes its remaining generator GEN_A.
    Ok({"item", "remove", "Daily"});
    auto config = testdb::OpenConnection(configPath);
    // This count can run only because the first generator add recreated DD_REPL_GENERATORS.
    EXPECT_EQ(testdb::IntValue(config, "select count(*) from DD_REPL_GENERATORS"), 0);
}

}  // namespace
