#pragma once
// The file-drop folders of a scheduled transfer: an outbox that export fills with files
// named after their item and operation range, and an inbox that import empties into its
// done/ and failed/ folders.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli {

// What an outbox file's name tells: the item and the first and last change-log id.
struct DropName {
    std::int32_t Item = 0;
    std::int64_t First = 0;
    std::int64_t Last = 0;
    std::int64_t Copy = 0;  // the ".N" before the extension; 0 when there is none
};

// "item3_0000000101-0000000250.swp" (with Copy: "item3_0000000101-0000000250.7.swp"):
// fixed-width numbers, so that a listing sorted by name is sorted by range.
std::string DropFileName(const DropName& name);
// The parts of a name made by DropFileName (also with the ".N" that MoveInto adds).
std::optional<DropName> ParseDropName(const std::string& fileName);

// The transport files of an inbox in the order to import them: files with an outbox name by
// item, range and copy number, then any other file by name. Folders, hidden files and checksum files
// ("FILE.sha256", which travel with their file) are left out.
std::vector<std::filesystem::path> InboxFiles(const std::filesystem::path& inbox);

// Puts file into folder under name without replacing anything there: when the name is
// taken, "name.2", "name.3"... before the extension. Takes the file's checksum file
// along (renamed to match, its content naming the new file). Returns the new path.
std::filesystem::path MoveInto(const std::filesystem::path& file, const std::filesystem::path& folder,
                               const std::string& name);

// Raises CliFailure unless path is a folder this process can write in; what
// names it in the message ("outbox").
void RequireWritableFolder(const std::filesystem::path& path, const std::string& what);

}  // namespace cli
