#pragma once
// The columns of a cursor over a log (the change log or the temporary log) joined with
// its values: each value row repeats the columns of its operation. Looked up once, before
// the rows are walked.
#include "fib/FIBQuery.h"

struct TLogCursorFields {
    explicit TLogCursorFields(TFIBQuery& q)
        : Id(q.FieldByName("ID")), TableName(q.FieldByName("TABLE_NAME")), Oper(q.FieldByName("OPER")),
          DdReplDb(q.FieldByName("DD_REPL_DB")), DdReplKey(q.FieldByName("DD_REPL_KEY")),
          FieldName(q.FieldByName("FIELD_NAME")), NewValue(q.FieldByName("NEW_VALUE")) {}

    TFIBField &Id, &TableName, &Oper, &DdReplDb, &DdReplKey;
    TFIBField &FieldName, &NewValue;  // null on the one row of an operation without values
};
