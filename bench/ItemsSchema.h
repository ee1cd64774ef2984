/*
 * Sets up the benchmarks' shared workload in two calls. ConfigureItemsItem fills a configuration
 * database with the item's objects, publication and fields. CreateItemsTables gives a work
 * database GROUPS with its rows, then ITEMS. Both rest on kItemColumns and kGroups.
 */
#pragma once
// The benchmarks' workload schema: GROUPS (ID, NAME) and ITEMS, ten columns of mixed types
// with GROUP_ID referring to GROUPS; and the item 1 that sends both from database 1 to 2.
#include <string>

#include "tests/support/TestDatabases.h"

namespace bench {

// Workloads pick GROUP_ID as 1 + i % kGroups, which always lands in 1..kGroups, the IDs inserted
// below.
inline constexpr int kGroups = 10;
// Order matters: ITEMS fields get ids 1 to 10 in this order, and the benches index it as their
// select's column i - 2.
inline const char* const kItemColumns[] = {"ID",   "NAME",   "CODE", "QTY",  "PRICE",
                                           "RATE", "WEIGHT", "MADE", "NOTE", "GROUP_ID"};

inline void ConfigureItemsItem(testdb::Connection& config) {
    for (const char* sql : {"insert into DD_OBJECTS values (1, 'Sender')", "insert into DD_OBJECTS values (2, 'Receiver')",
                            "insert into DD_REPL_ITEMS values (1, 'Sender to receiver', 1, 2)",
                            "insert into DD_PUBLICATIONS values (1, 'Items')", "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
                            "insert into DD_TABLES values (1, 'ITEMS', 1, null)",
                            "insert into DD_TABLES values (2, 'GROUPS', 1, null)",
                            "insert into DD_FIELDS values (100, 'ID', 2, null, null)"})
        testdb::Exec(config, sql);
    // ITEMS fields take ids 1 to 10, so they never meet GROUPS' ID field at 100.
    int fieldId = 0;
    // Only GROUP_ID gets a lookup table and column ('GROUPS', 'ID'), configuring it as a reference
    // rather than a plain value.
    for (const char* column : kItemColumns)
        testdb::Exec(config, "insert into DD_FIELDS values (" + std::to_string(++fieldId) + ", '" + column + "', 1, " +
                                 (std::string(column) == "GROUP_ID" ? "'GROUPS', 'ID'" : "null, null") + ")");
}

inline void CreateItemsTables(testdb::Connection& work) {
    testdb::Exec(work, "create table GROUPS (ID integer not null primary key, NAME varchar(20))");
    // GROUPS is filled before ITEMS exists, so every GROUP_ID a workload inserts already finds its
    // referenced row.
    for (int g = 1; g <= kGroups; ++g)
        testdb::Exec(work, "insert into GROUPS values (" + std::to_string(g) + ", 'group " + std::to_string(g) + "')");
    testdb::Exec(work, "create table ITEMS (ID integer not null primary key, NAME varchar(60), CODE char(12), "
                       "QTY smallint, PRICE numeric(15,2), RATE numeric(9,4), WEIGHT double precision, MADE date, "
                       "NOTE varchar(200), GROUP_ID integer references GROUPS (ID))");
}

}  // namespace bench
