/*
 * Runs statements through a short-lived TFIBQuery on the caller's database and transaction. Run
 * sets the text, binds each parameter by name and executes it. Exec then only closes, Rows reads
 * every row, Column keeps each row's first field and IntValue keeps the first row's first field.
 * No query outlives its call.
 */
#include "engine/ConfigurationSql.h"

#include "engine/SqlText.h"

namespace quillon::config::sql {

namespace {

void Run(TFIBQuery& q, const std::string& statement, const TParams& params) {
    q.SetSQL(statement);
    // Bound after SetSQL so the names refer to this statement; a name given twice keeps its later
    // value.
    for (const auto& [name, value] : params) q.ParamByName(name).SetValue(value);
    q.ExecQuery();
}

}  // namespace

TFIBVariant Text(const std::string& text) {
    // The empty text becomes the default variant, the NULL the header describes, so "" and NULL
    // are written alike.
    if (text.empty()) return TFIBVariant{};
    return TFIBVariant{text};
}

void Exec(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement, const TParams& params) {
    TFIBQuery q(&db, &tr);
    Run(q, statement, params);
    q.Close();
}

std::vector<std::vector<std::string>> Rows(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement,
                                           const TParams& params) {
    TFIBQuery q(&db, &tr);
    Run(q, statement, params);
    std::vector<std::vector<std::string>> rows;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i) row.push_back(fib::Trim(q.Fields(i).AsString()));
        rows.push_back(std::move(row));
    }
    q.Close();
    return rows;
}

std::vector<std::string> Column(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement,
                                const TParams& params) {
    std::vector<std::string> column;
    // Goes through Rows, so each first field is already trimmed text.
    for (auto& row : Rows(db, tr, statement, params)) column.push_back(std::move(row.front()));
    return column;
}

long long IntValue(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement, const TParams& params) {
    TFIBQuery q(&db, &tr);
    Run(q, statement, params);
    // Without a row the result is 0, the same as a row that holds 0.
    const long long value = q.Eof() ? 0 : q.Fields(0).AsInt64();
    q.Close();
    return value;
}

}  // namespace quillon::config::sql
