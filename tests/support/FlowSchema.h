#pragma once
// A work database schema with every kind of reference a flow meets: a one-column foreign
// key to a primary key and one to a unique key, a composite foreign key, a self-reference,
// a computed column and a view.
#include <string>
#include <vector>

#include "tests/support/TestDatabases.h"

namespace testdb {

inline const std::vector<std::string> kFlowSchema = {
    "create table CUSTOMERS (ID integer not null primary key, CODE varchar(5) not null unique, NAME varchar(30), "
    "FULL_NAME computed by (NAME || CODE))",
    "create table JOBS (CODE varchar(5) not null, GRADE integer not null, TITLE varchar(20), primary key (CODE, GRADE))",
    "create table ORDERS (ID integer not null primary key, CUSTOMER_ID integer references CUSTOMERS (ID), "
    "CUST_CODE varchar(5) references CUSTOMERS (CODE), JOB_CODE varchar(5), JOB_GRADE integer, PARENT_ID integer, "
    "NOTE varchar(10), foreign key (JOB_CODE, JOB_GRADE) references JOBS (CODE, GRADE), "
    "foreign key (PARENT_ID) references ORDERS (ID))",
    "create view BIG_ORDERS as select ID, NOTE from ORDERS",
};

// The columns of ORDERS with the lookups proposed for them: table.column:lookup table:lookup field.
inline const std::vector<std::string> kOrdersProposals = {
    "ORDERS.CUSTOMER_ID:CUSTOMERS:ID", "ORDERS.CUST_CODE:CUSTOMERS:CODE", "ORDERS.ID:-:-",
    "ORDERS.JOB_CODE:-:-",             "ORDERS.JOB_GRADE:-:-",            "ORDERS.NOTE:-:-",
    "ORDERS.PARENT_ID:ORDERS:ID"};

// Every row of the configuration tables, keys included, each prefixed with its table.
inline std::vector<std::string> ConfigurationRows(Connection& config) {
    std::vector<std::string> all;
    const char* const selects[] = {
        "select 'DD_OBJECTS', ID, NAME from DD_OBJECTS order by ID",
        "select 'DD_REPL_ITEMS', ID, DESCR, PUBLISHER_ID, SUBSCRIBER_ID from DD_REPL_ITEMS order by ID",
        "select 'DD_PUBLICATIONS', ID, NAME from DD_PUBLICATIONS order by ID",
        "select 'DD_SUBSCRIPTIONS', ID, PUBLICATION_ID, REP_ITEM_ID from DD_SUBSCRIPTIONS order by ID",
        "select 'DD_TABLES', ID, NAME, PUBLICATION_ID, coalesce(GEN_NAME, '-') from DD_TABLES order by ID",
        "select 'DD_FIELDS', ID, NAME, TABLE_ID, coalesce(REF_TABLE_NAME, '-'), coalesce(REF_FIELD_NAME, '-') "
        "from DD_FIELDS order by ID",
        "select 'DD_REPL_CONDITIONS', ID, REPL_ITEMS_ID, TABLE_NAME, coalesce(COND_TEXT, '-') from DD_REPL_CONDITIONS "
        "order by ID",
    };
    for (const char* sql : selects)
        for (auto& row : Rows(config, sql)) all.push_back(std::move(row));
    return all;
}

}  // namespace testdb
