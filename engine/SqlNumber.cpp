/*
 * Runs a select on the given connection and returns its first value through Run, which also closes
 * the query after reading it.
 */
#include "engine/SqlNumber.h"

#include "fib/FIBQuery.h"

namespace sqlnumber {

namespace {

long long Run(TFIBQuery& q) {
    q.ExecQuery();
    const long long n = q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return n;
}

}  // namespace

long long Select(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql) {
    TFIBQuery q(db, tr);
    // Parameter checking is off for a text without parameters; SelectForId keeps it on so that :Id
    // can be bound.
    q.SetParamCheck(false);
    q.SetSQL(sql);
    return Run(q);
}

long long SelectForId(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql, std::int32_t id) {
    TFIBQuery q(db, tr);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    return Run(q);
}

}  // namespace sqlnumber
