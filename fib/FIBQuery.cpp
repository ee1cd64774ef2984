/*
 * Prepares, runs and reads SQL statements through the client library's isc_ DSQL calls. TFIBQuery
 * turns its SQL text into "?" marks with a parameter list, then prepares it into a statement
 * handle. The handle comes with an output XSQLDA for the columns and an input XSQLDA for the
 * parameters. At execution it binds parameter values into temporary buffers, and fetched rows land
 * in the output buffers. Each TFIBField holds only its query and a column index and decodes the
 * current row from the shared output XSQLDA on every read, so its value changes with each fetch. A
 * query registers with its database and transaction, and changing either one, the SQL or the
 * dialect closes or frees the prepared statement.
 */
#include "fib/FIBQuery.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "fib/FIBDatabase.h"
#include "fib/FIBStatus.h"
#include "fib/FIBTransaction.h"
#include "fib/SqlText.h"

using fib::CheckStatus;

// Owns an XSQLDA and the buffers its variables point to.
class TSQLDA {
public:
    explicit TSQLDA(int count) { Resize(count); }
    void Resize(int count) {
        // The whole buffer is zeroed and sized for at least one variable, so Resize(0) still gives
        // sqln 1; sqld stays 0 until a prepare or describe fills it, and any sqldata pointers are
        // lost, so AllocateData must run again after a resize.
        FBuffer.assign(XSQLDA_LENGTH(std::max(count, 1)), 0);
        Da()->version = SQLDA_VERSION1;
        Da()->sqln = static_cast<ISC_SHORT>(std::max(count, 1));
        Da()->sqld = 0;
    }
    XSQLDA* Da() { return reinterpret_cast<XSQLDA*>(FBuffer.data()); }
    const XSQLDA* Da() const { return reinterpret_cast<const XSQLDA*>(FBuffer.data()); }
    // sqld is what the server described, which can exceed sqln when the area was too small;
    // DescribeWhole handles that case.
    int Count() const { return Da()->sqld; }
    XSQLVAR& Var(int i) { return Da()->sqlvar[i]; }
    const XSQLVAR& Var(int i) const { return Da()->sqlvar[i]; }

    // Gives every variable a data buffer and a null indicator of its described type.
    void AllocateData() {
        // Each buffer is sqllen bytes, plus 2 for a VARYING length prefix, at least 8, plus 8
        // spare: VARCHAR(10) gets 10+2+8 = 20 bytes and SMALLINT gets max(2,8)+8 = 16.
        FData.assign(Count(), {});
        FNulls.assign(Count(), 0);
        for (int i = 0; i < Count(); ++i) {
            XSQLVAR& v = Var(i);
            std::size_t size = static_cast<std::size_t>(v.sqllen);
            if ((v.sqltype & ~1) == SQL_VARYING) size += 2;
            FData[i].assign(std::max<std::size_t>(size, 8) + 8, 0);
            v.sqldata = FData[i].data();
            v.sqlind = &FNulls[i];
        }
    }

private:
    // Raw bytes of the XSQLDA itself, sized by XSQLDA_LENGTH for sqln variables.
    std::vector<char> FBuffer;
    // Per-variable data buffers that sqldata points into; rebuilt by each AllocateData call.
    std::vector<std::vector<char>> FData;
    // Null indicators that sqlind points to; a negative value marks NULL.
    std::vector<short> FNulls;
};

namespace {

// ASCII letters, digits, '_' and '$' continue a parameter name after ':' or '?'.
bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// A negative length is clamped to 0, giving an empty name.
std::string VarName(const char* text, short length) {
    return std::string(text, static_cast<std::size_t>(std::max<short>(length, 0)));
}

// A statement handle of the client library, dropped with the object unless released.
class TStatementHandle {
public:
    // Allocated against the database's connection handle; a failure is reported through
    // CheckStatus.
    explicit TStatementHandle(TFIBDatabase& db) {
        ISC_STATUS_ARRAY status;
        isc_dsql_allocate_statement(status, db.Handle(), &FHandle);
        CheckStatus(status, "isc_dsql_allocate_statement");
    }
    // Drops the statement with DSQL_drop and ignores the status, so an exception thrown partway
    // through Prepare does not leave a half-prepared statement behind.
    ~TStatementHandle() {
        if (!FHandle) return;
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &FHandle, DSQL_drop);
    }
    TStatementHandle(const TStatementHandle&) = delete;
    TStatementHandle& operator=(const TStatementHandle&) = delete;
    isc_stmt_handle* Get() { return &FHandle; }
    // Hands the handle to the caller and leaves 0, so the destructor then does nothing.
    isc_stmt_handle Release() { return std::exchange(FHandle, 0); }

private:
    isc_stmt_handle FHandle = 0;
};

// A blob handle of the client library. Open and Create give it a blob; a blob still open
// when the object goes is closed (one being written is cancelled), with any error ignored.
class TBlobHandle {
public:
    TBlobHandle() = default;
    // FCreated chooses between cancelling a blob being written and closing one being read.
    ~TBlobHandle() {
        if (!FHandle) return;
        ISC_STATUS_ARRAY status;
        if (FCreated)
            isc_cancel_blob(status, &FHandle);
        else
            isc_close_blob(status, &FHandle);
    }
    TBlobHandle(const TBlobHandle&) = delete;
    TBlobHandle& operator=(const TBlobHandle&) = delete;

    void Open(TFIBDatabase& db, TFIBTransaction& tr, ISC_QUAD& id) {
        ISC_STATUS_ARRAY status;
        isc_open_blob2(status, db.Handle(), tr.Handle(), &FHandle, &id, 0, nullptr);
        CheckStatus(status, "isc_open_blob2");
    }
    // The library writes the new blob's id into id, which the caller later stores in a parameter.
    void Create(TFIBDatabase& db, TFIBTransaction& tr, ISC_QUAD& id) {
        ISC_STATUS_ARRAY status;
        isc_create_blob2(status, db.Handle(), tr.Handle(), &FHandle, &id, 0, nullptr);
        CheckStatus(status, "isc_create_blob2");
        FCreated = true;
    }
    // Closes the blob (a new one is stored), reporting a failure.
    void Close() {
        ISC_STATUS_ARRAY status;
        isc_close_blob(status, &FHandle);
        CheckStatus(status, "isc_close_blob");
    }
    isc_blob_handle* Get() { return &FHandle; }

private:
    isc_blob_handle FHandle = 0;
    bool FCreated = false;
};

// A new blob holding text; returns its id.
ISC_QUAD WriteBlob(TFIBDatabase& db, TFIBTransaction& tr, const std::string& text) {
    // Segments are at most 32767 bytes: 70000 bytes go as 32767, 32767 and 4466. Empty text writes
    // no segment but still creates an empty blob. If a segment fails, the handle's destructor
    // cancels the blob.
    TBlobHandle blob;
    ISC_QUAD id{};
    blob.Create(db, tr, id);
    for (std::size_t pos = 0; pos < text.size(); pos += 32767) {
        const auto n = static_cast<unsigned short>(std::min<std::size_t>(32767, text.size() - pos));
        ISC_STATUS_ARRAY status;
        isc_put_segment(status, blob.Get(), n, text.data() + pos);
        CheckStatus(status, "isc_put_segment");
    }
    blob.Close();
    return id;
}

// The server's statement type code of a prepared statement; 0 when it gives none.
int StatementTypeCode(isc_stmt_handle* handle, const std::string& sql) {
    // The reply is an item byte, a 2-byte little-endian length read with isc_vax_integer, then the
    // value of that length: info[3] onward holds the code.
    ISC_STATUS_ARRAY status;
    const char request[] = {isc_info_sql_stmt_type};
    char info[32];
    isc_dsql_sql_info(status, handle, sizeof request, request, sizeof info, info);
    CheckStatus(status, "isc_dsql_sql_info", sql);
    if (info[0] != isc_info_sql_stmt_type) return 0;
    const short length = static_cast<short>(isc_vax_integer(info + 1, 2));
    return static_cast<int>(isc_vax_integer(info + 3, length));
}

// Describes the statement's columns (bind: its parameters) again when da was too small to
// take them all the first time.
void DescribeWhole(isc_stmt_handle* handle, TSQLDA& da, bool bind, const std::string& sql) {
    // Prepare and describe report the true count in sqld even when it exceeds sqln. With 20
    // columns in an area of 16, the area is resized to 20 and described again; when all fit,
    // nothing is done.
    if (da.Da()->sqld <= da.Da()->sqln) return;
    da.Resize(da.Da()->sqld);
    ISC_STATUS_ARRAY status;
    if (bind) {
        isc_dsql_describe_bind(status, handle, 1, da.Da());
        CheckStatus(status, "isc_dsql_describe_bind", sql);
    } else {
        isc_dsql_describe(status, handle, 1, da.Da());
        CheckStatus(status, "isc_dsql_describe", sql);
    }
}

// Codes without a case map to Unknown, which ExecQuery runs like any statement that is not a
// select.
TFIBStatementType StatementTypeFromInfo(int code) {
    switch (code) {
        case isc_info_sql_stmt_select: return TFIBStatementType::Select;
        case isc_info_sql_stmt_insert: return TFIBStatementType::Insert;
        case isc_info_sql_stmt_update: return TFIBStatementType::Update;
        case isc_info_sql_stmt_delete: return TFIBStatementType::Delete;
        case isc_info_sql_stmt_ddl: return TFIBStatementType::DDL;
        case isc_info_sql_stmt_get_segment: return TFIBStatementType::GetSegment;
        case isc_info_sql_stmt_put_segment: return TFIBStatementType::PutSegment;
        case isc_info_sql_stmt_exec_procedure: return TFIBStatementType::ExecProcedure;
        case isc_info_sql_stmt_start_trans: return TFIBStatementType::StartTrans;
        case isc_info_sql_stmt_commit: return TFIBStatementType::Commit;
        case isc_info_sql_stmt_rollback: return TFIBStatementType::Rollback;
        case isc_info_sql_stmt_select_for_upd: return TFIBStatementType::SelectForUpdate;
        case isc_info_sql_stmt_set_generator: return TFIBStatementType::SetGenerator;
        case isc_info_sql_stmt_savepoint: return TFIBStatementType::SavePoint;
        default: return TFIBStatementType::Unknown;
    }
}

// Time is in 1/10000 seconds, so one day is 864,000,000 units: date 15019 with time 432,000,000
// gives 1.5.
TDateTime FromIscDate(ISC_DATE date, ISC_TIME time) {
    // ISC_DATE counts days from 1858-11-17; TDateTime from 1899-12-30 (15018 days later).
    return TDateTime{static_cast<double>(date - 15018) + static_cast<double>(time) / (86400.0 * 10000.0)};
}

// floor keeps negative values right, since -0.25 gives day -1 plus 0.75 of a day. Rounding can
// reach a full day, as 0.999999999999 does, so 864,000,000 units carry into the next day with time
// 0.
void ToIscTimestamp(TDateTime dt, ISC_TIMESTAMP& ts) {
    const double days = std::floor(dt.Value);
    long long units = std::llround((dt.Value - days) * 86400.0 * 10000.0);
    long long day = static_cast<long long>(days) + 15018;
    if (units >= 864000000LL) {
        units -= 864000000LL;
        ++day;
    }
    ts.timestamp_date = static_cast<ISC_DATE>(day);
    ts.timestamp_time = static_cast<ISC_TIME>(units);
}

// A scale of 0 or more appends zeros, so 12 at scale 2 gives "1200", while 0 stays "0". At scale
// -2, -5 gives digits "5", padded to "005", then "0.05" and "-0.05"; negating through unsigned
// covers the smallest int64.
std::string ScaledToStr(std::int64_t value, short scale) {
    if (scale >= 0) {
        std::string s = std::to_string(value);
        if (value != 0) s.append(static_cast<std::size_t>(scale), '0');
        return s;
    }
    const bool negative = value < 0;
    std::string digits = std::to_string(negative ? -static_cast<unsigned long long>(value)
                                                 : static_cast<unsigned long long>(value));
    const std::size_t decimals = static_cast<std::size_t>(-scale);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    digits.insert(digits.size() - decimals, ".");
    return (negative ? "-" : "") + digits;
}

}  // namespace

// ---------------------------------------------------------------- TFIBField

const XSQLVAR& TFIBField::Var() const { return FQuery->FOutDA->Var(FIndex); }

// Outside an open cursor, or past its end, a field reads as NULL, except after an ExecProcedure
// statement, whose single row comes from execute2 while FOpen stays false. Otherwise NULL needs
// both the nullable bit (low bit of sqltype) and a negative indicator.
bool TFIBField::IsNull() const {
    if (!FQuery->FOpen && FQuery->FStatementType != TFIBStatementType::ExecProcedure) return true;
    if (FQuery->FEof && FQuery->FStatementType != TFIBStatementType::ExecProcedure) return true;
    const XSQLVAR& v = Var();
    return (v.sqltype & 1) && v.sqlind && *v.sqlind < 0;
}

// The field's data holds the blob id, which is opened in the query's transaction. isc_segment
// means the segment was larger than the buffer and more remains, so its bytes are appended and
// reading goes on. isc_segstr_eof ends the loop, and any other nonzero result goes to CheckStatus.
std::string TFIBField::ReadBlob() const {
    ISC_QUAD id;
    std::memcpy(&id, Var().sqldata, sizeof id);
    TBlobHandle blob;
    blob.Open(*FQuery->FDatabase, *FQuery->FTransaction, id);
    std::string result;
    char segment[32768];
    for (;;) {
        ISC_STATUS_ARRAY status;
        unsigned short got = 0;
        const ISC_STATUS rc = isc_get_segment(status, blob.Get(), &got, sizeof segment, segment);
        if (rc != 0 && rc != isc_segment) {
            if (rc == isc_segstr_eof) break;
            CheckStatus(status, "isc_get_segment");
        }
        result.append(segment, got);
    }
    blob.Close();
    return result;
}

// The low bit of sqltype is the nullable flag and is masked off. CHAR keeps all sqllen bytes,
// padding included, and VARCHAR reads its 2-byte length prefix. A scaled integer becomes a double:
// 12345 at scale -2 gives about 123.45. A boolean becomes 0 or 1, and a TIME becomes a fraction of
// a day.
TFIBVariant TFIBField::AsVariant() const {
    if (IsNull()) return std::monostate{};
    const XSQLVAR& v = Var();
    const char* data = v.sqldata;
    switch (v.sqltype & ~1) {
        case SQL_TEXT: return std::string(data, static_cast<std::size_t>(v.sqllen));
        case SQL_VARYING: {
            short length;
            std::memcpy(&length, data, sizeof length);
            return std::string(data + 2, static_cast<std::size_t>(length));
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const std::int64_t value = AsInt64Unscaled();
            if (v.sqlscale == 0) return value;
            return static_cast<double>(value) * std::pow(10.0, v.sqlscale);
        }
        case SQL_FLOAT: {
            float f;
            std::memcpy(&f, data, sizeof f);
            return static_cast<double>(f);
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double d;
            std::memcpy(&d, data, sizeof d);
            return d;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, data, sizeof ts);
            return FromIscDate(ts.timestamp_date, ts.timestamp_time);
        }
        case SQL_TYPE_DATE: {
            ISC_DATE d;
            std::memcpy(&d, data, sizeof d);
            return FromIscDate(d, 0);
        }
        case SQL_TYPE_TIME: {
            ISC_TIME t;
            std::memcpy(&t, data, sizeof t);
            return TDateTime{static_cast<double>(t) / (86400.0 * 10000.0)};
        }
        case SQL_BOOLEAN: return std::int64_t{*reinterpret_cast<const unsigned char*>(data) != 0};
        case SQL_BLOB: return ReadBlob();
        default: throw EFIBError("Unsupported column type of \"" + FName + "\"");
    }
}

// Scaled integers are formatted from the stored integer by ScaledToStr, which avoids the double of
// AsVariant. A TIME drops the first 11 characters of the DateTimeToStr text.
std::string TFIBField::AsString() const {
    if (IsNull()) return {};
    const XSQLVAR& v = Var();
    switch (v.sqltype & ~1) {
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64:
            if (v.sqlscale != 0) return ScaledToStr(AsInt64Unscaled(), v.sqlscale);
            break;
        case SQL_TYPE_DATE: return fib::DateToStr(AsDateTime());
        case SQL_TYPE_TIME: return fib::DateTimeToStr(AsDateTime()).substr(11);
        default: break;
    }
    return fib::VarToStr(AsVariant());
}

// Returns the stored integer without applying the scale; any type other than SHORT and LONG is
// read as 8 bytes. It does not check for NULL, so the callers test IsNull first.
std::int64_t TFIBField::AsInt64Unscaled() const {
    const XSQLVAR& v = Var();
    switch (v.sqltype & ~1) {
        case SQL_SHORT: {
            short s;
            std::memcpy(&s, v.sqldata, sizeof s);
            return s;
        }
        case SQL_LONG: {
            ISC_LONG l;
            std::memcpy(&l, v.sqldata, sizeof l);
            return l;
        }
        default: {
            ISC_INT64 l;
            std::memcpy(&l, v.sqldata, sizeof l);
            return l;
        }
    }
}

// Narrows the 64-bit value with a plain cast and no range check.
std::int32_t TFIBField::AsInteger() const { return static_cast<std::int32_t>(AsInt64()); }
std::int64_t TFIBField::AsInt64() const { return fib::VarToInt64(AsVariant()); }
double TFIBField::AsDouble() const { return fib::VarToFloat(AsVariant()); }
TDateTime TFIBField::AsDateTime() const { return fib::VarToDateTime(AsVariant()); }

// ---------------------------------------------------------------- TFIBQuery

TFIBQuery::TFIBQuery(TFIBDatabase* db, TFIBTransaction* tr) {
    SetDatabase(db);
    SetTransaction(tr);
}

// The handle is freed while FDatabase is still set, so the drop can still go to a connected
// server.
TFIBQuery::~TFIBQuery() {
    FreeHandle();
    if (FDatabase) FDatabase->Unregister(this);
    if (FTransaction) FTransaction->Unregister(this);
}

// Unregisters from the old owner and registers with the new one, which lets the owner call
// DatabaseGone or TransactionGone later; either pointer may be null.
template <class TOwner>
void TFIBQuery::Rebind(TOwner*& slot, TOwner* next) {
    if (slot) slot->Unregister(this);
    slot = next;
    if (slot) slot->Register(this);
}

// The statement handle belongs to the old database, so it is freed before switching.
void TFIBQuery::SetDatabase(TFIBDatabase* db) {
    if (db == FDatabase) return;
    FreeHandle();
    Rebind(FDatabase, db);
}

// Only the cursor is closed; the prepared statement is kept, as its handle belongs to the
// database.
void TFIBQuery::SetTransaction(TFIBTransaction* tr) {
    if (tr == FTransaction) return;
    Close();
    Rebind(FTransaction, tr);
}

// The connection is gone, so the handle is forgotten without any server call.
void TFIBQuery::DatabaseGone() {
    ForgetHandle();
    FDatabase = nullptr;
}

// Fields and parameters are cleared with the handle, because fields index into the output area
// that belonged to it.
void TFIBQuery::ForgetHandle() {
    FHandle = 0;
    FOpen = false;
    FEof = true;
    FParams.clear();
    FParamOfPlace.clear();
    FFields.clear();
}

// The server ended the cursor with the transaction, so it is only marked closed, and the prepared
// handle is kept.
void TFIBQuery::TransactionGone() {
    FOpen = false;
    FEof = true;
    FTransaction = nullptr;
}

void TFIBQuery::SetSQL(const std::string& text) { ChangeSQL(text); }

// Refused while a cursor is open. OnSQLChanging runs before the text changes, and freeing the
// handle makes the next use prepare again.
void TFIBQuery::ChangeSQL(const std::string& text) {
    if (FOpen) throw EFIBError("Dataset open.");
    if (OnSQLChanging) OnSQLChanging(*this);
    if (FHandle) FreeHandle();
    FSQL = text;
}

// The dialect is passed to isc_dsql_prepare, so a new value needs the statement prepared again.
void TFIBQuery::SetSQLDialect(unsigned short dialect) {
    if (dialect == FDialect) return;
    if (FOpen) throw EFIBError("Dataset open.");
    if (FHandle) FreeHandle();
    FDialect = dialect;
}

void TFIBQuery::CheckDatabase() const {
    if (!FDatabase) throw EFIBError("Database not assigned");
    if (!FDatabase->Connected()) throw EFIBError("Database not connected");
}

void TFIBQuery::CheckTransaction() const {
    if (!FTransaction) throw EFIBError("Transaction not assigned");
    if (!FTransaction->Active()) throw EFIBError("Transaction not active");
}

// Names are uppercased, so ":a" and ":A" are one parameter. "where a = :A and b = :a or c = ?"
// becomes "where a = ? and b = ? or c = ?" with FParams [A, unnamed] and FParamOfPlace [0, 0, 1].
// Each unnamed mark adds a new parameter, because the name lookup is skipped.
void TFIBQuery::PreprocessSQL() {
    // Copies the text, replacing each ":Name" or "?Name" outside literals and comments
    // by "?" and recording the parameter; a lone "?" is an unnamed parameter.
    const std::string& s = FSQL;
    std::string out;
    out.reserve(s.size());
    FParams.clear();
    FParamOfPlace.clear();
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] != c) ++j;
            // Moves past the closing quote, or stops at the end of the text when the quote is
            // never closed.
            j = std::min(j + 1, s.size());
            out.append(s, i, j - i);
            i = j;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            std::size_t j = s.find('\n', i);
            j = j == std::string::npos ? s.size() : j;
            out.append(s, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            std::size_t j = s.find("*/", i + 2);
            j = j == std::string::npos ? s.size() : j + 2;
            out.append(s, i, j - i);
            i = j;
        } else if (c == ':' || c == '?') {
            std::size_t j = i + 1;
            while (j < s.size() && IsNameChar(s[j])) ++j;
            if (c == ':' && j == i + 1) {  // a colon alone is not a parameter
                out += c;
                ++i;
                continue;
            }
            const std::string name = fib::UpperAscii(s.substr(i + 1, j - i - 1));
            int index = -1;
            if (!name.empty()) {
                for (std::size_t k = 0; k < FParams.size(); ++k)
                    if (FParams[k]->FName == name) index = static_cast<int>(k);
            }
            if (index < 0) {
                auto p = std::make_unique<TFIBParam>();
                p->FName = name;
                FParams.push_back(std::move(p));
                index = static_cast<int>(FParams.size()) - 1;
            }
            FParamOfPlace.push_back(index);
            out += '?';
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    FProcessedSQL = std::move(out);
}

// Each step checks the state, builds the processed text, drops any old statement, then prepares
// into a guarded handle. It describes the columns and parameters and stores the results in the
// members only at the end. If any step throws, the guard drops the new statement and FHandle stays
// 0, while FParams keeps the scan's results.
void TFIBQuery::Prepare() {
    if (FOpen) throw EFIBError("Dataset open.");
    CheckDatabase();
    CheckTransaction();
    if (FParamCheck) {
        PreprocessSQL();
    } else {
        FParams.clear();
        FParamOfPlace.clear();
        FProcessedSQL = FSQL;
    }
    // Text made only of spaces, tabs and line breaks counts as empty.
    if (FProcessedSQL.find_first_not_of(" \t\r\n") == std::string::npos) throw EFIBError("Empty query.");
    if (FHandle) {
        // Preparing a prepared statement prepares it afresh; parameters come from the scan above.
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &FHandle, DSQL_drop);
        FHandle = 0;
        FFields.clear();
    }

    TStatementHandle handle(*FDatabase);
    FFields.clear();
    ISC_STATUS_ARRAY status;
    // Starts with room for 16 columns; DescribeWhole enlarges the area when the statement has
    // more.
    auto out = std::make_unique<TSQLDA>(16);
    isc_dsql_prepare(status, FTransaction->Handle(), handle.Get(), 0, FProcessedSQL.c_str(),
                     FDialect, out->Da());
    CheckStatus(status, "isc_dsql_prepare", FProcessedSQL);
    const int type = StatementTypeCode(handle.Get(), FProcessedSQL);
    DescribeWhole(handle.Get(), *out, false, FProcessedSQL);
    out->AllocateData();

    auto in = std::make_unique<TSQLDA>(16);
    // isc_dsql_prepare fills only the output area, so the parameters are described separately.
    isc_dsql_describe_bind(status, handle.Get(), 1, in->Da());
    CheckStatus(status, "isc_dsql_describe_bind", FProcessedSQL);
    DescribeWhole(handle.Get(), *in, true, FProcessedSQL);
    TypeParams(*in);

    FFields = Columns(*out);
    FStatementType = StatementTypeFromInfo(type);
    FInDA = std::move(in);
    FOutDA = std::move(out);
    FHandle = handle.Release();
}

// The number of marks the server found must match the recorded places: a scan that saw 3 places
// when the server saw 2 throws. A parameter takes its type only while FSQLType is 0, so a name
// used at several places keeps the type of its first place.
void TFIBQuery::TypeParams(const TSQLDA& in) {
    // Without the scan, each mark the server describes is a parameter without a name.
    if (!FParamCheck)
        for (int i = static_cast<int>(FParams.size()); i < in.Count(); ++i) {
            FParams.push_back(std::make_unique<TFIBParam>());
            FParamOfPlace.push_back(i);
        }
    if (in.Count() != static_cast<int>(FParamOfPlace.size()))
        throw EFIBError("Parameter count mismatch: the server expects " + std::to_string(in.Count()) +
                        " parameters");
    for (int i = 0; i < in.Count(); ++i) {
        TFIBParam& p = *FParams[FParamOfPlace[i]];
        if (p.FSQLType == 0) {
            p.FSQLType = static_cast<short>(in.Var(i).sqltype & ~1);
            p.FSQLScale = in.Var(i).sqlscale;
        }
    }
}

// Each field keeps only this query and its index, and reads its values later from FOutDA. FName
// comes from the alias and FFieldName from the underlying column name.
std::vector<TFIBField> TFIBQuery::Columns(const TSQLDA& out) {
    std::vector<TFIBField> fields;
    fields.reserve(out.Count());
    for (int i = 0; i < out.Count(); ++i) {
        const XSQLVAR& v = out.Var(i);
        TFIBField f;
        f.FQuery = this;
        f.FIndex = i;
        f.FName = VarName(v.aliasname, v.aliasname_length);
        f.FFieldName = VarName(v.sqlname, v.sqlname_length);
        f.FSQLType = static_cast<short>(v.sqltype & ~1);
        f.FSQLSubtype = v.sqlsubtype;
        f.FSQLScale = v.sqlscale;
        f.FSQLLen = v.sqllen;
        f.FNullable = (v.sqltype & 1) != 0;
        fields.push_back(std::move(f));
    }
    return fields;
}

// When the database is disconnected, the server handle is forgotten rather than freed. The
// descriptor areas go, and the statement type returns to Unknown.
void TFIBQuery::FreeHandle() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY status;
    // Dropping the statement also closes its cursor on the server.
    if (FDatabase && FDatabase->Connected()) isc_dsql_free_statement(status, &FHandle, DSQL_drop);
    ForgetHandle();
    FInDA.reset();
    FOutDA.reset();
    FStatementType = TFIBStatementType::Unknown;
}

void TFIBQuery::Unprepare() {
    Close();
    FreeHandle();
}

// Prepares on demand, so it can throw on a missing database or transaction. The count is distinct
// names plus every unnamed mark.
int TFIBQuery::ParamCount() {
    if (!Prepared()) Prepare();
    return static_cast<int>(FParams.size());
}

TFIBParam& TFIBQuery::Param(int index) {
    if (index < 0 || index >= ParamCount()) throw EFIBError("Parameter index out of range");
    return *FParams[static_cast<std::size_t>(index)];
}

// Matches without regard to ASCII case by uppercasing. Unnamed parameters have an empty name, so
// an empty name finds the first of them.
TFIBParam* TFIBQuery::FindParam(const std::string& name) {
    if (!Prepared()) Prepare();
    const std::string wanted = fib::UpperAscii(name);
    for (auto& p : FParams)
        if (p->FName == wanted) return p.get();
    return nullptr;
}

TFIBParam& TFIBQuery::ParamByName(const std::string& name) {
    if (TFIBParam* p = FindParam(name)) return *p;
    throw EFIBError("Parameter \"" + name + "\" not found");
}

// sqldata and sqlind point into the caller's storage and indicators, which are sized once before
// the loop so those pointers stay valid for the execute call. Each XSQLVAR's type is replaced to
// fit the value, leaving the conversion to the server. "described" reads the current sqltype,
// which an earlier call may have replaced; the blob branch sets SQL_BLOB again, so the blob test
// gives the same result on later executions.
void TFIBQuery::BindParams(std::vector<std::string>& storage, std::vector<short>& indicators) {
    storage.assign(static_cast<std::size_t>(FInDA->Count()), {});
    indicators.assign(static_cast<std::size_t>(FInDA->Count()), 0);
    for (int i = 0; i < FInDA->Count(); ++i) {
        XSQLVAR& v = FInDA->Var(i);
        const TFIBParam& p = *FParams[FParamOfPlace[i]];
        std::string& buf = storage[static_cast<std::size_t>(i)];
        const short described = static_cast<short>(v.sqltype & ~1);
        short& indicator = indicators[static_cast<std::size_t>(i)];
        v.sqlind = &indicator;
        if (p.IsNull()) {
            v.sqltype = static_cast<short>(described | 1);
            indicator = -1;
            continue;
        }
        const TFIBVariant& value = p.Value();
        if (described == SQL_BLOB) {
            // A blob parameter is written as a new blob holding the value's text.
            const ISC_QUAD id = WriteBlob(*FDatabase, *FTransaction, fib::VarToStr(value));
            buf.assign(reinterpret_cast<const char*>(&id), sizeof id);
            v.sqltype = SQL_BLOB | 1;
            v.sqllen = sizeof id;
        } else if (std::holds_alternative<std::int64_t>(value)) {
            const std::int64_t i64 = std::get<std::int64_t>(value);
            buf.assign(reinterpret_cast<const char*>(&i64), sizeof i64);
            v.sqltype = SQL_INT64 | 1;
            v.sqllen = sizeof i64;
            v.sqlscale = 0;
        } else if (std::holds_alternative<double>(value)) {
            const double d = std::get<double>(value);
            buf.assign(reinterpret_cast<const char*>(&d), sizeof d);
            v.sqltype = SQL_DOUBLE | 1;
            v.sqllen = sizeof d;
            v.sqlscale = 0;
        } else if (std::holds_alternative<TDateTime>(value)) {
            ISC_TIMESTAMP ts;
            ToIscTimestamp(std::get<TDateTime>(value), ts);
            buf.assign(reinterpret_cast<const char*>(&ts), sizeof ts);
            v.sqltype = SQL_TIMESTAMP | 1;
            v.sqllen = sizeof ts;
        } else {
            buf = std::get<std::string>(value);
            // sqllen is an ISC_SHORT, so text longer than 32767 bytes is refused.
            if (buf.size() > 32767) throw EFIBError("Parameter \"" + p.Name() + "\": string too long");
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<ISC_SHORT>(buf.size());
            v.sqlsubtype = 0;
            v.sqlscale = 0;
        }
        v.sqldata = buf.data();
    }
}

// Select statements open a cursor and, with FGoToFirst set, fetch the first row. Other statements
// run through execute2, which writes any single result row straight into the output area: FEof is
// then false and the record number 1 only when there are output columns.
void TFIBQuery::ExecQuery() {
    if (FOpen) throw EFIBError("Dataset open.");
    if (!Prepared()) Prepare();
    CheckDatabase();
    CheckTransaction();
    std::vector<std::string> storage;
    std::vector<short> indicators;
    BindParams(storage, indicators);
    ISC_STATUS_ARRAY status;
    XSQLDA* in = FInDA->Count() > 0 ? FInDA->Da() : nullptr;
    FRecordNumber = 0;
    if (FStatementType == TFIBStatementType::Select || FStatementType == TFIBStatementType::SelectForUpdate) {
        isc_dsql_execute(status, FTransaction->Handle(), &FHandle, 1, in);
        CheckStatus(status, "isc_dsql_execute", FProcessedSQL);
        FOpen = true;
        FEof = false;
        if (FGoToFirst) Next();
    } else {
        XSQLDA* out = FOutDA->Count() > 0 ? FOutDA->Da() : nullptr;
        isc_dsql_execute2(status, FTransaction->Handle(), &FHandle, 1, in, out);
        CheckStatus(status, "isc_dsql_execute2", FProcessedSQL);
        FOpen = false;
        FEof = out == nullptr;
        if (out) FRecordNumber = 1;
    }
}

// Past the end, it returns without calling the server.
void TFIBQuery::Next() {
    if (!FOpen) throw EFIBError("Dataset closed.");
    if (FEof) return;
    Fetch();
}

// The row goes into FOutDA's buffers, so every field now reads the new row. A result of 100 means
// there are no more rows.
void TFIBQuery::Fetch() {
    ISC_STATUS_ARRAY status;
    const ISC_STATUS rc = isc_dsql_fetch(status, &FHandle, 1, FOutDA->Da());
    if (rc == 100) {
        FEof = true;
        return;
    }
    CheckStatus(status, "isc_dsql_fetch", FProcessedSQL);
    ++FRecordNumber;
}

// DSQL_close ends only the cursor and keeps the statement prepared for the next ExecQuery; the
// status is ignored.
void TFIBQuery::Close() {
    if (!FOpen) return;
    FOpen = false;
    FEof = true;
    if (FHandle && FDatabase && FDatabase->Connected()) {
        ISC_STATUS_ARRAY status;
        isc_dsql_free_statement(status, &FHandle, DSQL_close);
        // A cursor the server already closed (its transaction ended) needs no release.
    }
}

// The reply is isc_info_sql_records, a 2-byte length, then items each made of an item byte, a
// 2-byte length and a value, ending at isc_info_end. The insert, update and delete counts are
// added up, and select counts are ignored. Without a handle the result is 0.
int TFIBQuery::RowsAffected() {
    if (!FHandle) return 0;
    const char request[] = {isc_info_sql_records};
    char info[128];
    ISC_STATUS_ARRAY status;
    isc_dsql_sql_info(status, &FHandle, sizeof request, request, sizeof info, info);
    CheckStatus(status, "isc_dsql_sql_info", FProcessedSQL);
    if (info[0] != isc_info_sql_records) return 0;
    int total = 0;
    for (const char* p = info + 3; *p != isc_info_end;) {
        const char item = *p++;
        const short length = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const int count = static_cast<int>(isc_vax_integer(p, length));
        p += length;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count)
            total += count;
    }
    return total;
}

// Does not prepare the statement, so it only checks the range over the fields already described.
TFIBField& TFIBQuery::Fields(int index) {
    if (index < 0 || index >= FieldCount()) throw EFIBError("Field index out of range");
    return FFields[static_cast<std::size_t>(index)];
}

// Compares uppercased alias names, and the first match wins when aliases repeat; it finds nothing
// before a prepare.
TFIBField* TFIBQuery::FindField(const std::string& name) {
    const std::string wanted = fib::UpperAscii(name);
    for (auto& f : FFields)
        if (fib::UpperAscii(f.FName) == wanted) return &f;
    return nullptr;
}

TFIBField& TFIBQuery::FieldByName(const std::string& name) {
    if (TFIBField* f = FindField(name)) return *f;
    throw EFIBError("Field \"" + name + "\" not found.");
}
