#pragma once
// Where the programs find their data files: beside the program, as the build leaves them
// (Db/replcfg.gdb, help/), else where an installation puts them: <prefix>/share/quillon/
// for a program in <prefix>/bin.
#include <string>

namespace quillon {

// programFolder/beside when it exists; else share/quillon/installed of the installation
// when that exists; else programFolder/beside, the name a message about the missing file gives.
std::string DataFilePath(const std::string& programFolder, const std::string& beside, const std::string& installed);

// The default configuration database: Db/replcfg.gdb beside the program, else the
// installation's share/quillon/replcfg.gdb.
std::string DefaultConfigDatabase(const std::string& programFolder);

}  // namespace quillon
