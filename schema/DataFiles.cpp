/*
 * Chooses a data file's path. It uses programFolder/beside if that exists, else the copy under the
 * parent folder's share/quillon when that copy exists, else the beside path anyway.
 */
#include "schema/DataFiles.h"

#include <filesystem>

namespace quillon {

std::string DataFilePath(const std::string& programFolder, const std::string& beside, const std::string& installed) {
    namespace fs = std::filesystem;
    const fs::path folder(programFolder);
    const fs::path besideFile = folder / beside;
    const fs::path installedFile = folder.parent_path() / "share" / "quillon" / installed;
    // With an error_code, a failed existence check reads as false instead of throwing.
    std::error_code ec;
    if (!fs::exists(besideFile, ec) && fs::exists(installedFile, ec)) return installedFile.lexically_normal().string();
    return besideFile.string();
}

std::string DefaultConfigDatabase(const std::string& programFolder) {
    return DataFilePath(programFolder, "Db/replcfg.gdb", "replcfg.gdb");
}

}  // namespace quillon
