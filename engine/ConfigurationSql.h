#pragma once
// Small statement runners for the configuration's reads and writes: parameters by name,
// NULL for an empty text, every text read back trimmed.
#include <string>
#include <utility>
#include <vector>

#include "fib/FIBDatabase.h"
#include "fib/FIBQuery.h"
#include "fib/FIBTransaction.h"
#include "fib/FIBVariant.h"

namespace quillon::config::sql {

using TParams = std::vector<std::pair<std::string, TFIBVariant>>;

// A text parameter; the empty text is NULL, as the windows' fields store it.
TFIBVariant Text(const std::string& text);
inline TFIBVariant Int(long long value) { return TFIBVariant{std::int64_t{value}}; }

void Exec(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement, const TParams& params = {});
// Every row, each column as trimmed text (NULL as the empty text).
std::vector<std::vector<std::string>> Rows(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement,
                                           const TParams& params = {});
// The first column of every row.
std::vector<std::string> Column(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement,
                                const TParams& params = {});
// The first column of the first row as a number; 0 without a row.
long long IntValue(TFIBDatabase& db, TFIBTransaction& tr, const std::string& statement, const TParams& params = {});

}  // namespace quillon::config::sql
