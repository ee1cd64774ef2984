// A schema of the kind real users run, replicated from a head office to a branch: character
// and composite keys, a composite foreign key, a self-reference, a computed column, a view,
// a check constraint that an old row violates, a stored procedure, a generator the item
// carries and a user's trigger that writes another replicated table. Configured as Add All does, prepared on both sides, and
// given a day's work at the head, twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Configuration.h"
#include "engine/Prepare.h"
#include "engine/Replicator.h"
#include "engine/StatusReport.h"
#include "engine/UserTriggers.h"
#include "fib/FIBError.h"
#include "tests/support/TestDatabases.h"

namespace {

using Strings = std::vector<std::string>;

// The salary-history trigger: guarded by the replay mark, or not.
std::string HistoryTrigger(bool guarded) {
    return std::string("create or alter trigger SAVE_SALARY_CHANGE for EMPLOYEE after update position 0 as begin ") +
           (guarded ? "if (rdb$get_context('USER_TRANSACTION', 'DD_REPLAY') is null) then " : "") +
           "if (old.SALARY <> new.SALARY) then insert into SALARY_HISTORY (EMP_NO, CHANGE_NO, OLD_SALARY, "
           "NEW_SALARY, CHANGED) values (old.EMP_NO, (select coalesce(max(CHANGE_NO), 0) + 1 from SALARY_HISTORY "
           "where EMP_NO = old.EMP_NO), old.SALARY, new.SALARY, 'NOW'); end";
}

// The users' schema and the rows both sites hold before they are prepared. SALES gets its
// check after two of its rows, which violate it.
const Strings kSchema = {
    "create table JOB (JOB_CODE varchar(5) not null, JOB_GRADE smallint not null, JOB_COUNTRY varchar(15) not null, "
    "JOB_TITLE varchar(25), MIN_SALARY numeric(9,2), primary key (JOB_CODE, JOB_GRADE, JOB_COUNTRY))",
    "create table DEPARTMENT (DEPT_NO char(3) not null primary key, DEPARTMENT varchar(25) not null, "
    "HEAD_DEPT char(3) references DEPARTMENT (DEPT_NO))",
    "create table EMPLOYEE (EMP_NO smallint not null primary key, FIRST_NAME varchar(15), LAST_NAME varchar(20), "
    "DEPT_NO char(3) references DEPARTMENT (DEPT_NO), JOB_CODE varchar(5), JOB_GRADE smallint, JOB_COUNTRY "
    "varchar(15), SALARY numeric(9,2), FULL_NAME computed by (LAST_NAME || ', ' || FIRST_NAME), "
    "foreign key (JOB_CODE, JOB_GRADE, JOB_COUNTRY) references JOB)",
    "create table SALARY_HISTORY (EMP_NO smallint not null references EMPLOYEE (EMP_NO), CHANGE_NO integer not null, "
    "OLD_SALARY numeric(9,2), NEW_SALARY numeric(9,2), CHANGED date, primary key (EMP_NO, CHANGE_NO))",
    "create table PROJECT (PROJ_ID char(5) not null primary key, PROJ_NAME varchar(20), "
    "TEAM_LEADER smallint references EMPLOYEE (EMP_NO))",
    "create table SALES (PO_NUMBER char(8) not null primary key, EMP_NO smallint references EMPLOYEE (EMP_NO), "
    "QTY integer, STATUS varchar(7))",
    "create view PHONE_LIST (EMP_NO, FULL_NAME, DEPARTMENT) as select e.EMP_NO, e.FULL_NAME, d.DEPARTMENT from "
    "EMPLOYEE e join DEPARTMENT d on d.DEPT_NO = e.DEPT_NO",
    "create procedure SHIP_ORDER (PO char(8)) as begin update SALES set STATUS = 'shipped' where PO_NUMBER = :PO; end",
    // The employee numbers' generator, which the item carries.
    "create sequence EMP_NO_GEN",
    "alter sequence EMP_NO_GEN restart with 6",
    "insert into JOB values ('ENG', 2, 'USA', 'Engineer', 5000)",
    "insert into JOB values ('ENG', 3, 'USA', 'Senior engineer', 7000)",
    "insert into JOB values ('SALES', 3, 'France', 'Sales rep', 4000)",
    "insert into DEPARTMENT values ('000', 'Head office', null)",
    "insert into DEPARTMENT values ('100', 'Engineering', '000')",
    "insert into DEPARTMENT values ('110', 'Sales', '000')",
    "insert into EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, DEPT_NO, JOB_CODE, JOB_GRADE, JOB_COUNTRY, SALARY) "
    "values (2, 'Robert', 'Nelson', '100', 'ENG', 2, 'USA', 5500)",
    "insert into EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, DEPT_NO, JOB_CODE, JOB_GRADE, JOB_COUNTRY, SALARY) "
    "values (4, 'Bruce', 'Young', '110', 'SALES', 3, 'France', 4200)",
    "insert into PROJECT values ('VBASE', 'Video database', 2)",
    "insert into SALES values ('P0001', 4, 5, 'open')",
    "insert into SALES values ('V0001', 4, 0, 'open')",
    "insert into SALES values ('V0002', 4, 0, 'new')",
    "alter table SALES add constraint SALES_QTY_POSITIVE check (QTY > 0)",
};

// A day's work at the head office, through the users' own statements and their procedure.
const Strings kFirstDay = {
    "insert into EMPLOYEE (EMP_NO, FIRST_NAME, LAST_NAME, DEPT_NO, JOB_CODE, JOB_GRADE, JOB_COUNTRY, SALARY) "
    "values (gen_id(EMP_NO_GEN, 1), 'Leslie', 'Johnson', '100', 'ENG', 2, 'USA', 5100)",
    "update EMPLOYEE set SALARY = 6000 where EMP_NO = 2",
    "update EMPLOYEE set JOB_GRADE = 3, SALARY = 7200 where EMP_NO = 7",
    "insert into DEPARTMENT (DEPT_NO, DEPARTMENT, HEAD_DEPT) values ('120', 'Field sales', '110')",
    "insert into JOB (JOB_CODE, JOB_GRADE, JOB_COUNTRY, JOB_TITLE, MIN_SALARY) values ('MNGR', 1, 'USA', 'Manager', "
    "9000)",
    "insert into PROJECT (PROJ_ID, PROJ_NAME, TEAM_LEADER) values ('GUIDE', 'Guide', 7)",
    "update SALES set QTY = 3 where PO_NUMBER = 'V0001'",  // the first change of a row without an identity
    "insert into SALES (PO_NUMBER, EMP_NO, QTY, STATUS) values ('P0002', 7, 2, 'new')",
    "execute procedure SHIP_ORDER 'P0001'",
};

const Strings kSecondDay = {
    "update EMPLOYEE set SALARY = 6500, DEPT_NO = '120' where EMP_NO = 2",
    "update EMPLOYEE set JOB_CODE = 'MNGR', JOB_GRADE = 1, JOB_COUNTRY = 'USA', SALARY = 9100 where EMP_NO = 4",
    "update DEPARTMENT set HEAD_DEPT = '100' where DEPT_NO = '120'",
    "delete from PROJECT where PROJ_ID = 'VBASE'",
    "update SALES set QTY = 4 where PO_NUMBER = 'V0001'",
    "update SALES set QTY = 1 where PO_NUMBER = 'V0002'",  // its first change, through the one-pass import
    "insert into JOB (JOB_CODE, JOB_GRADE, JOB_COUNTRY, JOB_TITLE) values ('TEMP', gen_id(EMP_NO_GEN, 5), 'USA', "
    "'Numbered')",
    "execute procedure SHIP_ORDER 'V0001'",
    "delete from SALES where PO_NUMBER = 'P0002'",
};

// Each table with its key, for a comparison row by row (identities and computed column too).
const Strings kTables = {"JOB order by JOB_CODE, JOB_GRADE, JOB_COUNTRY", "DEPARTMENT order by DEPT_NO",
                         "EMPLOYEE order by EMP_NO", "SALARY_HISTORY order by EMP_NO, CHANGE_NO",
                         "PROJECT order by PROJ_ID", "SALES order by PO_NUMBER"};

struct TSite {
    std::string Path;
    testdb::Connection Work;
    std::unique_ptr<TReplicator> R = std::make_unique<TReplicator>();
    Strings Information;
};

class RealSchemaTest : public DatabaseTest {
protected:
    void SetUpSites(bool branchTriggerGuarded) {
        Config = testdb::OpenConnection(NewConfigDatabase());
        for (TSite* site : {&Head, &Branch}) {
            site->Path = NewDatabase(site == &Head ? "head.gdb" : "branch.gdb");
            site->Work = testdb::OpenConnection(site->Path);
            for (const auto& sql : kSchema) testdb::Exec(site->Work, sql);
            testdb::Exec(site->Work, HistoryTrigger(site == &Head || branchTriggerGuarded));
            site->R->SetWorkDB(site->Work.db.get());
            site->R->SetTran(site->Work.tr.get());
            site->R->SetConfigDB(Config.db.get());
            site->R->SetCfgTran(Config.tr.get());
            site->R->OnInformation = [site](TReplicator&, const std::string& text) {
                site->Information.push_back(text);
            };
        }
        // Add All on every table the head office offers, with the lookups it proposes.
        quillon::config::TEditor editor(*Config.db, *Config.tr, Head.Work.db.get(), Head.Work.tr.get());
        editor.AddDatabase(1, "Head office");
        editor.AddDatabase(2, "Branch");
        const int item = editor.AddItem("Head to branch", 1, 2);
        const int flow = editor.AddFlow("Everything", item);
        editor.AddGenerator(item, "EMP_NO_GEN");
        for (const auto& table : quillon::config::OfferedTables(*Head.Work.db, *Head.Work.tr))
            editor.AddTable(flow, table, {});
        Config.tr->CommitRetaining();
        Head.R->PrepareDatabase(1, 1);
        Branch.R->PrepareDatabase(2, 1);
    }

    void Work(const Strings& statements) {
        for (const auto& sql : statements) testdb::Exec(Head.Work, sql);
    }

    std::string Export() {
        std::ostringstream file;
        EXPECT_TRUE(Head.R->CreateLogTransport(&file, 1, -1)) << Head.R->LastError();
        return file.str();
    }

    Strings Waiting() { return testdb::Rows(Branch.Work, "select ID, OPER, ERR_MESSAGE from DD_TMP_LOG order by ID"); }

    void ExpectSameTables() {
        for (const auto& table : kTables)
            EXPECT_EQ(testdb::ExactRows(Branch.Work, "select * from " + table),
                      testdb::ExactRows(Head.Work, "select * from " + table))
                << table;
        // The branch never gives an employee number the head has given.
        const char* generator = "select gen_id(EMP_NO_GEN, 0) from rdb$database";
        EXPECT_GE(testdb::IntValue(Branch.Work, generator), testdb::IntValue(Head.Work, generator));
    }

    testdb::Connection Config;
    TSite Head, Branch;
};

bool AnyContains(const Strings& texts, const std::vector<std::string>& parts) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return std::all_of(parts.begin(), parts.end(),
                           [&](const std::string& part) { return text.find(part) != std::string::npos; });
    });
}

}  // namespace

TEST_F(RealSchemaTest, DaysOfWorkArriveWholeAndTheBranchEqualsTheHead) {
    SetUpSites(true);
    // The rows the check refuses are named with the server's reason, on both sides; the
    // others have their identities.
    for (TSite* site : {&Head, &Branch}) {
        EXPECT_TRUE(AnyContains(site->Information, {"SALES", "PO_NUMBER=V0001", "PO_NUMBER=V0002", "SALES_QTY_POSITIVE"}))
            << testing::PrintToString(site->Information);
        EXPECT_EQ(testdb::Rows(site->Work, "select trim(PO_NUMBER) from SALES where DD_REPL_KEY is null order by 1"),
                  (Strings{"V0001", "V0002"}));
        EXPECT_EQ(testdb::IntValue(site->Work, "select count(*) from EMPLOYEE where DD_REPL_KEY is null"), 0);
        // A guarded trigger is not named.
        EXPECT_FALSE(AnyContains(site->Information, {"SAVE_SALARY_CHANGE"}));
    }
    ExpectSameTables();

    Work(kFirstDay);
    EXPECT_EQ(testdb::IntValue(Head.Work, "select count(*) from SALARY_HISTORY"), 2);
    {
        std::istringstream file(Export());
        ASSERT_TRUE(Branch.R->LoadLogTransport(&file)) << Branch.R->LastError();
        ASSERT_TRUE(Branch.R->ReplicateData()) << Branch.R->LastError();
    }
    EXPECT_EQ(Waiting(), Strings{});
    ExpectSameTables();

    Work(kSecondDay);
    {
        std::istringstream file(Export());
        ASSERT_TRUE(Branch.R->ImportLogTransport(&file)) << Branch.R->LastError();
    }
    EXPECT_EQ(Waiting(), Strings{});
    ExpectSameTables();
    EXPECT_EQ(testdb::IntValue(Branch.Work, "select count(*) from SALARY_HISTORY"), 4);
    EXPECT_EQ(testdb::IntValue(Branch.Work, "select count(*) from SALES where DD_REPL_KEY is null"), 0);
}

// A database prepared before the key trigger gave identities at a row's first change: an
// update of a row without an identity fails there. Prepared again (refreshed in place), the
// same update succeeds and is logged as a take-over.
TEST_F(RealSchemaTest, ARowWithoutIdentityChangesOnceTheKeyTriggerIsRefreshed) {
    SetUpSites(true);
    testdb::Exec(Head.Work,
                 "create or alter trigger DD_LOG_BI_SALES for SALES before insert position 99\nas \ndeclare variable "
                 "Semaphore Integer; \nbegin \nSemaphore = gen_id(DD_SEMAPHORE,0);\nif ((Semaphore=0) or "
                 "(new.DD_REPL_KEY is null)) then \nbegin \n   new.DD_REPL_KEY = gen_id(DD_REPL_GEN_SALES,1); \n   "
                 "new.DD_REPL_DB = gen_id(DD_ID_VALUE,0); \nend \nend ");
    const char* firstChange = "update SALES set QTY = 3 where PO_NUMBER = 'V0001'";
    EXPECT_THROW(testdb::Exec(Head.Work, firstChange), EFIBInterBaseError);
    Head.Work.tr->RollbackRetaining();
    EXPECT_TRUE(AnyContains(prepare::CaptureProblems(*Head.R), {"SALES"}));

    Head.R->PrepareDatabase(1, 1);
    EXPECT_EQ(prepare::CaptureProblems(*Head.R), Strings{});
    testdb::Exec(Head.Work, firstChange);
    EXPECT_EQ(testdb::Rows(Head.Work, "select l.OPER from DD_LOG l join SALES s on s.DD_REPL_DB = l.DD_REPL_DB and "
                                      "s.DD_REPL_KEY = l.DD_REPL_KEY where l.TABLE_NAME = 'SALES'"),
              Strings{"S"});
}

// A receiver's trigger that writes data without testing the replay mark is named by the
// preparation, before its numbering fires it, and by the status, with the guard; the
// status stays healthy for it.
TEST_F(RealSchemaTest, UnguardedTriggersOfTheReceiverAreNamedWithTheGuard) {
    SetUpSites(false);
    EXPECT_TRUE(AnyContains(Branch.Information, {"replay mark", "SAVE_SALARY_CHANGE (EMPLOYEE)", usertriggers::kGuard}))
        << testing::PrintToString(Branch.Information);
    EXPECT_TRUE(AnyContains(Branch.Information, {"fire for each row", "SAVE_SALARY_CHANGE (EMPLOYEE)"}));
    EXPECT_FALSE(AnyContains(Head.Information, {"SAVE_SALARY_CHANGE"}));

    statusreport::StatusReport report;
    statusreport::ReadWorkSide(*Branch.R, report);
    statusreport::ReadConfigSide(*Branch.R, report, std::nullopt);
    EXPECT_TRUE(AnyContains(report.Warnings, {"SAVE_SALARY_CHANGE (EMPLOYEE)", usertriggers::kGuard}))
        << testing::PrintToString(report.Warnings);
    EXPECT_TRUE(report.Healthy()) << testing::PrintToString(report.Problems);
    EXPECT_NE(statusreport::StatusJson(report, false).find("\"warnings\": [\"User triggers"), std::string::npos);
}

TEST(UserTriggersTest, WhatATriggerDoes) {
    struct Case {
        const char* source;
        bool writes;
    };
    for (const Case& c : std::vector<Case>{{"as begin insert into H values (1); end", true},
                                           {"AS BEGIN UPDATE T2 SET X = 1; END", true},
                                           {"as begin delete from H; end", true},
                                           {"as begin execute procedure P; end", true},
                                           {"as begin new.X = 1; if (updating or inserting) then new.Y = 2; end", false},
                                           {"as begin new.LAST_UPDATE = 'NOW'; new.UPDATED_BY = user; end", false}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(usertriggers::Writes(c.source), c.writes);
    }
    // rdb$trigger_type: 1 before insert, 3 before update, 4 after update, 6 after delete,
    // 17 before insert or update, 26 after insert or delete, 114 after insert or update or delete.
    for (const auto& [type, onUpdate] : std::vector<std::pair<int, bool>>{
             {1, false}, {3, true}, {4, true}, {6, false}, {17, true}, {26, false}, {114, true}, {8192, false}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(usertriggers::FiresOnUpdate(type), onUpdate);
    }
}
