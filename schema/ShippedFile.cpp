/*
 * Finds a shipped file. The path beside the program wins whenever it exists. The installed copy is
 * used only if the beside path is absent and the copy exists. Otherwise the beside path is
 * returned.
 */
#include "schema/ShippedFile.h"

#include <filesystem>

namespace shipped {

std::string Find(const std::string& programFolder, const std::string& besideProgram, const std::string& installed) {
    namespace fs = std::filesystem;
    const fs::path folder = programFolder;
    const fs::path beside = folder / besideProgram;
    // For a programFolder of /p/bin this is /p/share/quillon/<installed>.
    const fs::path shared = folder.parent_path() / "share" / "quillon" / installed;
    std::error_code ec;
    if (!fs::exists(beside, ec) && fs::exists(shared, ec)) return shared.lexically_normal().string();
    return beside.string();
}

std::string DefaultConfigDatabase(const std::string& programFolder) {
    return Find(programFolder, "Db/replcfg.gdb", "replcfg.gdb");
}

}  // namespace shipped
