/*
 * Helpers that open a connection with a started transaction, run statements on it and read results
 * back as text, plus the fixture that gives each test its own temporary folder. Exec commits
 * retaining, so later statements and other connections see its changes while the transaction stays
 * open; RunOpen leaves them uncommitted. ExactRows writes every cell so that equal strings mean
 * equal values, where Rows relies on the field's own text. RunInDialect3 and SetDatabaseDialect
 * work through raw attachments whose parameter block switches the dialect.
 */
#include "tests/support/TestDatabases.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

#include <ibase.h>

#include "fib/FIBConnect.h"
#include "fib/FIBCreateDatabase.h"
#include "fib/FIBStatus.h"
#include "fib/ParameterBuffer.h"
#include "schema/ConfigSchema.h"

namespace testdb {

std::set<std::pair<int, int>> LoadedOperations(Connection& c) {
    std::set<std::pair<int, int>> loaded;
    TFIBQuery q(c.db.get(), c.tr.get());
    // A single logged id is read as the range ID..ID, so one loop covers both tables; a range 5..7
    // from sender 1 adds (1,5), (1,6) and (1,7).
    q.SetSQL("select SENDER_DB, ID, ID from DD_LOADED_LOG union all select SENDER_DB, FIRST_ID, LAST_ID from "
             "DD_LOADED_RANGES");
    for (q.ExecQuery(); !q.Eof(); q.Next())
        for (int id = q.Fields(1).AsInteger(); id <= q.Fields(2).AsInteger(); ++id)
            loaded.emplace(q.Fields(0).AsInteger(), id);
    return loaded;
}

namespace {

// The parameters of an attach that switches the database's SQL dialect to the given one.
fib::TDpbBuilder DialectDpb(unsigned char dialect) {
    fib::TDpbBuilder dpb;
    dpb.Text(isc_dpb_user_name, kUser, "user_name")
        .Text(isc_dpb_password, kPassword, "password")
        .Text(isc_dpb_lc_ctype, "WIN1251", "lc_ctype")
        .Byte(isc_dpb_set_db_sql_dialect, dialect);
    return dpb;
}

}  // namespace


void Connect(TFIBDatabase& db, const std::string& path) {
    fib::ConnectDatabase(db, path, kUser, kPassword);
}

Connection OpenConnection(const std::string& path) {
    // The transaction is created after the connect and bound to the connected database, then
    // started at once, so every helper can use c.tr without starting it.
    Connection c{std::make_unique<TFIBDatabase>(), nullptr};
    Connect(*c.db, path);
    c.tr = std::make_unique<TFIBTransaction>();
    fib::BindTransaction(*c.db, *c.tr);
    c.tr->StartTransaction();
    return c;
}

void RunOpen(Connection& c, const std::string& sql) {
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetParamCheck(false);
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
}

void Exec(Connection& c, const std::string& sql) {
    RunOpen(c, sql);
    c.tr->CommitRetaining();
}

std::string Value(Connection& c, const std::string& sql) {
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    q.ExecQuery();
    return q.Eof() ? std::string() : q.Fields(0).AsString();
}

long long IntValue(Connection& c, const std::string& sql) {
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    q.ExecQuery();
    return q.Eof() ? 0 : q.Fields(0).AsInt64();
}

std::vector<std::string> Rows(Connection& c, const std::string& sql) {
    std::vector<std::string> rows;
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::string row;
        // No separator goes before the first cell: a row of 1 and 'A' gives "1|A".
        for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + q.Fields(i).AsString();
        rows.push_back(row);
    }
    return rows;
}

namespace {

std::string ExactText(const std::string& bytes) {
    char buffer[32];
    // Texts over 64 bytes are reduced to their length and a 64-bit digest printed as 16 hex
    // digits, so long blobs still compare without filling the output.
    if (bytes.size() > 64) {
        std::uint64_t digest = 14695981039346656037ull;  // FNV-1a
        for (unsigned char b : bytes) digest = (digest ^ b) * 1099511628211ull;
        std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(digest));
        return "<" + std::to_string(bytes.size()) + " bytes " + buffer + ">";
    }
    std::string text = "\"";
    for (unsigned char b : bytes) {
        // The quote and the backslash are escaped as well, so the text cannot be confused with its
        // delimiters: a"b is written as "a\x22b".
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            text += static_cast<char>(b);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
            text += buffer;
        }
    }
    return text + "\"";
}

std::string ExactCell(const TFIBField& field) {
    if (field.IsNull()) return "NULL";
    const short type = field.SQLType();
    // Scaled integers return the field's decimal text before any variant is taken.
    if ((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && field.SQLScale() != 0) return field.AsString();
    const TFIBVariant value = field.AsVariant();
    char buffer[64];
    if (const auto* d = std::get_if<double>(&value)) {
        // %a prints the double's exact binary value in hexadecimal, so values one bit apart
        // differ, and -0 stays -0x0p+0.
        std::snprintf(buffer, sizeof buffer, "%a", *d);
        return buffer;
    }
    if (const auto* t = std::get_if<TDateTime>(&value)) {
        // Timestamps print their stored Value the same way, behind a T, so they never equal a
        // plain double.
        std::snprintf(buffer, sizeof buffer, "T%a", t->Value);
        return buffer;
    }
    if (const auto* s = std::get_if<std::string>(&value)) return ExactText(*s);
    // Any other kind of value uses the library's text conversion.
    return fib::VarToStr(value);
}

}  // namespace

std::vector<std::string> ExactRows(Connection& c, const std::string& sql) {
    std::vector<std::string> rows;
    TFIBQuery q(c.db.get(), c.tr.get());
    q.SetSQL(sql);
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        std::string row;
        for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + ExactCell(q.Fields(i));
        rows.push_back(row);
    }
    return rows;
}

void ConfigureItemSendingT(Connection& config) {
    for (const char* sql : {"insert into DD_OBJECTS values (1, 'A')", "insert into DD_OBJECTS values (2, 'B')",
                            "insert into DD_REPL_ITEMS values (1, 'A to B', 1, 2)",
                            "insert into DD_PUBLICATIONS values (1, 'P')", "insert into DD_SUBSCRIPTIONS values (1, 1, 1)",
                            "insert into DD_TABLES values (1, 'T', 1, null)",
                            "insert into DD_FIELDS values (1, 'ID', 1, null, null)",
                            "insert into DD_FIELDS values (2, 'NAME', 1, null, null)"})
        Exec(config, sql);
}

void RunInDialect3(const std::string& path, const std::vector<std::string>& statements) {
    ISC_STATUS_ARRAY status;
    fib::TAttachment dialect3(path, DialectDpb(3));
    isc_tr_handle tr = 0;
    // A raw transaction on the dialect-3 attachment; each statement below is also passed dialect
    // 3, so quoted names are read as names.
    isc_start_transaction(status, &tr, 1, dialect3.Handle(), 0, nullptr);
    fib::CheckStatus(status, "isc_start_transaction");
    for (const auto& sql : statements) {
        isc_dsql_execute_immediate(status, dialect3.Handle(), &tr, 0, sql.c_str(), 3, nullptr);
        fib::CheckStatus(status, "isc_dsql_execute_immediate", sql);
    }
    isc_commit_transaction(status, &tr);
    fib::CheckStatus(status, "isc_commit_transaction");
    // The dialect-3 attachment is detached before a second attach whose parameters set dialect 1
    // back; that attachment carries only the switch and is detached at once.
    dialect3.Detach();
    fib::TAttachment(path, DialectDpb(1)).Detach();
}

// The attach alone switches the dialect; nothing is run on it.
void SetDatabaseDialect(const std::string& path, int dialect) { fib::TAttachment(path, DialectDpb(dialect)).Detach(); }

std::vector<std::string> Catalogue(Connection& c) {
    // Trigger sources are shown as a hash (0 when there is none), so a changed trigger body
    // changes the list without printing the body.
    return Rows(c,
                "select 'relation ' || trim(rdb$relation_name) from rdb$relations "
                "union all select 'column ' || trim(rdb$relation_name) || '.' || trim(rdb$field_name) || ' ' || "
                "trim(rdb$field_source) from rdb$relation_fields "
                "union all select 'trigger ' || trim(rdb$trigger_name) || '@' || rdb$trigger_sequence || ' ' || "
                "coalesce(hash(rdb$trigger_source), 0) from rdb$triggers "
                "union all select 'generator ' || trim(rdb$generator_name) from rdb$generators "
                "union all select 'index ' || trim(rdb$index_name) from rdb$indices order by 1");
}

}  // namespace testdb

void DatabaseTest::SetUp() {
    // The counter keeps folders apart for tests of the same name within one process; the pid keeps
    // separate processes apart.
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    Dir = std::filesystem::temp_directory_path() /
          ("quillon-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-" +
           info->name());
    // A folder left over by an earlier run with the same name is removed, so each test starts
    // empty.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
}

void DatabaseTest::TearDown() {
    // The error_code form ignores a failed removal instead of throwing from TearDown.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
}

std::string DatabaseTest::NewDatabase(const std::string& name) {
    const std::string path = (Dir / name).string();
    TFIBCreateOptions options;
    options.User = testdb::kUser;
    options.Password = testdb::kPassword;
    options.ForcedWrites = false;
    fib::CreateDialect1Database(path, options);
    return path;
}

std::string DatabaseTest::NewConfigDatabase(const std::string& name) {
    const std::string path = (Dir / name).string();
    configschema::CreateDatabase(path, testdb::kUser, testdb::kPassword, false);
    return path;
}
