#pragma once
// What an export may replace: the file it writes to must be new, empty or a log-transport
// file, so that a mistyped name never costs a database or any other file.
#include <cstddef>
#include <string>

namespace exporttarget {

// Raises EFIBError, saying why, unless an export may write file and its checksum file
// (FILE.sha256): each is absent, or file is empty or reads as a log-transport file (as
// every file an export wrote does; a large one is read for its first MiB of whole
// operations), and the checksum file holds a checksum line.
void RequireReplaceableByExport(const std::string& file);

// Whether the bytes begin like a Firebird database: a header page with a page size and an
// on-disk structure version.
bool LooksLikeFirebirdDatabase(const char* bytes, std::size_t size);

}  // namespace exporttarget
