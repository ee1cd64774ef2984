#pragma once
// Where the programs find the files they ship (the empty configuration database, the
// operator's guide): beside the program in a build folder, or under the installation's
// share folder for an installed program (<prefix>/bin/quillon finds
// <prefix>/share/quillon/replcfg.gdb).
#include <string>

namespace shipped {

// <programFolder>/<besideProgram> when it exists, else <programFolder>/../share/quillon/
// <installed> when that exists; otherwise the first, so that a message names where the
// file was looked for.
std::string Find(const std::string& programFolder, const std::string& besideProgram,
                 const std::string& installed);

// The default configuration database of a program in programFolder: Db/replcfg.gdb beside
// it, else the installed replcfg.gdb.
std::string DefaultConfigDatabase(const std::string& programFolder);

}  // namespace shipped
