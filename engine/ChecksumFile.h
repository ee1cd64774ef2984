#pragma once
// The checksum file written beside a log-transport file, in the form `sha256sum -c` reads.
#include <optional>
#include <string>

namespace checksum {

// FILE.sha256.
std::string FileName(const std::string& transportFile);

// One line: the digest, two blanks, the file's name without its folder. A name holding a
// backslash, a line feed or a carriage return is written as sha256sum writes it: the line
// starts with a backslash and the name carries them as \\, \n and \r.
std::string Line(const std::string& hexDigest, const std::string& transportFile);

// The digest that a checksum file's text begins with (either form), in lower case;
// nullopt when it holds none.
std::optional<std::string> Digest(const std::string& text);

}  // namespace checksum
