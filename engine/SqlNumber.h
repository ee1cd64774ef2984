#pragma once
// One number read by a select: a count, a maximum, a generator's value.
#include <cstdint>
#include <string>

class TFIBDatabase;
class TFIBTransaction;

namespace sqlnumber {

// The first column of the first row of sql (NULL, or no row, reads as 0); the text
// reaches the server unchanged.
long long Select(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql);
// Likewise for a select with the parameter :Id, set to id.
long long SelectForId(TFIBDatabase* db, TFIBTransaction* tr, const std::string& sql, std::int32_t id);

}  // namespace sqlnumber
