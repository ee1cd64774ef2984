/*
 * Keeps a statement's stored text with its macro references: a changed text registers new macros,
 * each prepare scans the expanded text, and a successful execute may commit retaining and then
 * close.
 */
#include "dbaccess/EnhIBQuery.h"

#include "fib/FIBTransaction.h"

TEnhIBQuery::TEnhIBQuery(TFIBDatabase* db, TFIBTransaction* tr)
    : TFIBQuery(db, tr), FMacros(std::make_unique<TMacroParamList>(this)) {}

TEnhIBQuery::~TEnhIBQuery() = default;

void TEnhIBQuery::SetSQL(const std::string& text) {
    // Compared before the base call, after which SQL() already holds text.
    const bool changed = text != SQL();
    TFIBQuery::SetSQL(text);
    if (changed) macrotext::RegisterMacros(text, *FMacros);
}

void TEnhIBQuery::PreprocessSQL() {
    const std::string stored = SQL();
    ChangeSQL(macrotext::ExpandMacros(stored, *FMacros));
    try {
        TFIBQuery::PreprocessSQL();
    } catch (...) {
        ChangeSQL(stored);
        throw;
    }
    // No server statement exists at this point, so the scanned parameters stay.
    ChangeSQL(stored);
}

void TEnhIBQuery::ExecQuery() {
    TFIBQuery::ExecQuery();
    if (AutoCommit && Transaction()) Transaction()->CommitRetaining();
    if (AutoClose) Close();
}
