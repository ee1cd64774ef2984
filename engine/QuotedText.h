#pragma once
// Texts between double quotes as the command line writes them: in JSON, and in the
// configuration's text form.
#include <string>

namespace quotedtext {

// Both forms escape '"', '\\', line feed, carriage return and tab with a backslash. JSON
// writes every other control character as \u00XX; the configuration's text form has no
// such escape (its reader takes them as they stand) and keeps them as they are.
enum class TForm { Json, ConfigText };

// utf8 between double quotes, escaped for form.
std::string Quoted(const std::string& utf8, TForm form);

// A JSON string literal of UTF-8 text.
inline std::string JsonString(const std::string& utf8) { return Quoted(utf8, TForm::Json); }

}  // namespace quotedtext
