#pragma once
// The checksum file written beside a log-transport file, in the form `sha256sum -c` reads.
#include <optional>
#include <string>

// FILE.sha256.
std::string ChecksumFileName(const std::string& transportFile);

// One line: the digest, two blanks, the file's name without its folder. A name holding a
// backslash, a line feed or a carriage return is written as sha256sum writes it: the line
// starts with a backslash and the name carries them as \\, \n and \r.
std::string ChecksumLine(const std::string& hexDigest, const std::string& transportFile);

// The digest that a checksum file's text begins with (either form), in lower case;
// nullopt when it holds none.
std::optional<std::string> ChecksumDigest(const std::string& text);
