// What a work database offers to a data flow and the lookups proposed from its foreign keys.
#include <gtest/gtest.h>

#include "engine/Configuration.h"
#include "tests/support/FlowSchema.h"
#include "tests/support/TestDatabases.h"

namespace {

namespace cfg = quillon::config;
using Strings = std::vector<std::string>;

class ConfigurationTest : public DatabaseTest {};

TEST_F(ConfigurationTest, OffersWritableTablesAndColumnsAndProposesOnlyLookupsThatHold) {
    auto work = testdb::OpenConnection(NewDatabase("work.gdb"));
    for (const auto& sql : testdb::kFlowSchema) testdb::Exec(work, sql);

    // No view, no computed column.
    EXPECT_EQ(cfg::OfferedTables(*work.db, *work.tr), (Strings{"CUSTOMERS", "JOBS", "ORDERS"}));
    EXPECT_EQ(cfg::OfferedColumns(*work.db, *work.tr, "CUSTOMERS"), (Strings{"CODE", "ID", "NAME"}));
    EXPECT_TRUE(cfg::OfferedColumns(*work.db, *work.tr, "NO_SUCH_TABLE").empty());

    // One-column keys to a primary or unique key and the self-reference are proposed;
    // the columns of the composite foreign key travel as values.
    Strings proposals;
    for (const auto& column : cfg::OfferedColumns(*work.db, *work.tr, "ORDERS")) {
        const cfg::TLookup l = cfg::ProposeLookup(*work.db, *work.tr, "ORDERS", column);
        proposals.push_back("ORDERS." + column + ":" + (l.Table.empty() ? "-" : l.Table) + ":" +
                            (l.Field.empty() ? "-" : l.Field));
    }
    EXPECT_EQ(proposals, testdb::kOrdersProposals);

    // Names typed in another letter case take the catalogue's spelling; an unknown or
    // ambiguous one has none.
    const Strings catalogue = {"ORDERS", "Mixed", "MIXED"};
    EXPECT_EQ(cfg::CatalogueName(catalogue, " orders "), "ORDERS");
    EXPECT_EQ(cfg::CatalogueName(catalogue, "Mixed"), "Mixed");
    EXPECT_EQ(cfg::CatalogueName(catalogue, "mixed"), std::nullopt);
    EXPECT_EQ(cfg::CatalogueName(catalogue, "ORDER"), std::nullopt);
    EXPECT_EQ(cfg::MissingColumns({"A", "B", "C"}, {"b", "D"}), (Strings{"A", "C"}));
}

}  // namespace
