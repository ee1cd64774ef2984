#pragma once
// The configuration as a file: a line-oriented text (one statement a line, names quoted
// where they need it) and JSON. Both are written by "config show" and read back by
// "config apply". Texts in the files are UTF-8; in the configuration, WIN1251.
#include <string>

#include "engine/Configuration.h"

namespace cli {

std::string ConfigurationText(const quillon::config::TConfiguration& cfg);
std::string ConfigurationJson(const quillon::config::TConfiguration& cfg);
// Reads either form (JSON when the first character that is not blank is "{"); raises
// CliFailure naming the line and what is wrong.
quillon::config::TConfiguration ParseConfiguration(const std::string& utf8);

}  // namespace cli
