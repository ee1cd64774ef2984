/*
 * Names, lists and moves the drop files exchanged through transfer folders. Drop names carry an
 * item number, a zero-padded operation range and an optional copy number, and ParseDropName reads
 * back what DropFileName writes. InboxFiles lists an inbox in the order an import should take it,
 * skipping hidden entries, folders and checksum files. MoveInto places a file in another folder
 * under the first free name without replacing anything, then carries its ".sha256" companion along
 * and rewrites it to name the new path.
 */
#include "app/cli/TransferFolder.h"

#include "app/cli/CliCommon.h"
#include "engine/ChecksumFile.h"
#include "engine/RegularFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace cli {

namespace fs = std::filesystem;

namespace {

const std::string kChecksumExtension = ".sha256";

// A file named exactly ".sha256" does not count, because the name must be longer than the
// extension.
bool IsChecksumFile(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.size() > kChecksumExtension.size() &&
           name.compare(name.size() - kChecksumExtension.size(), kChecksumExtension.size(), kChecksumExtension) == 0;
}

// A free name in folder: name itself, else stem.2.ext, stem.3.ext...
fs::path FreeName(const fs::path& folder, const std::string& name, int attempt) {
    // For "a.swp", attempt 2 gives "a.2.swp" and attempt 3 gives "a.3.swp".
    if (attempt == 1) return folder / name;
    const fs::path n(name);
    return folder / (n.stem().string() + "." + std::to_string(attempt) + n.extension().string());
}

// A checksum file names the file it covers: moves it beside the file's new path, its line
// naming the new name. One that holds no checksum line (or is no regular file) travels as it is.
void MoveChecksum(const fs::path& from, const fs::path& file) {
    const fs::path to = checksum::FileName(file.string());
    std::optional<std::string> digest;
    try {
        // A refused or unreadable file leaves digest empty, so the checksum file is then moved
        // unchanged rather than failing the move.
        if (const auto text = regularfile::ReadSmallFile(from.string())) digest = checksum::Digest(*text);
    } catch (const regularfile::TFileRefused&) {
    }
    if (digest) {
        const fs::path tmp = to.string() + ".tmp";
        {
            // The inner block closes the stream before the rename, so the rename sees fully
            // written content. Renaming the temporary file over the target replaces it in one
            // step.
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << checksum::Line(*digest, file.string());
            if (!out) throw CliFailure("cannot write " + tmp.string());
        }
        fs::rename(tmp, to);
        fs::remove(from);
    } else {
        fs::rename(from, to);
    }
}

}  // namespace

std::string DropFileName(const DropName& name) {
    // Ids are zero-padded to 10 digits, so Item 3, First 10, Last 20, Copy 0 gives
    // "item3_0000000010-0000000020.swp"; Copy 2 adds ".2" before ".swp". Larger ids print more
    // digits.
    char text[96];
    std::snprintf(text, sizeof text, "item%d_%010lld-%010lld", name.Item, static_cast<long long>(name.First),
                  static_cast<long long>(name.Last));
    return text + (name.Copy > 0 ? "." + std::to_string(name.Copy) : std::string()) + ".swp";
}

std::optional<DropName> ParseDropName(const std::string& fileName) {
    // The regex bounds digit counts, but 19 digits can still exceed long long, so stoll may throw
    // out_of_range; that is caught and gives nullopt. The copy suffix has no bound and is caught
    // the same way.
    static const std::regex pattern(R"(item(\d{1,10})_(\d{1,19})-(\d{1,19})(\.\d+)?\.swp)");
    std::smatch m;
    if (!std::regex_match(fileName, m, pattern)) return std::nullopt;
    try {
        DropName name;
        const long long item = std::stoll(m[1].str());
        // Ten digits can exceed int32, so the item number is range-checked before the cast.
        if (item > INT32_MAX) return std::nullopt;
        name.Item = static_cast<std::int32_t>(item);
        name.First = std::stoll(m[2].str());
        name.Last = std::stoll(m[3].str());
        // substr(1) drops the leading dot of the copy suffix.
        if (m[4].matched) name.Copy = std::stoll(m[4].str().substr(1));
        return name;
    } catch (const std::out_of_range&) {
        return std::nullopt;
    }
}

std::vector<fs::path> InboxFiles(const fs::path& inbox) {
    struct Entry {
        std::optional<DropName> Name;
        fs::path Path;
    };
    std::vector<Entry> entries;
    for (const auto& entry : fs::directory_iterator(inbox)) {
        const std::string name = entry.path().filename().string();
        // Hidden names are skipped, which also hides each folder's own .quillon.lock.
        if (name.empty() || name[0] == '.' || entry.is_directory() || IsChecksumFile(entry.path())) continue;
        entries.push_back({ParseDropName(name), entry.path()});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Parseable drop names come before all others. Among them the order is item, then first
        // id, then last id, then copy. Unparseable names and exact ties fall back to file name
        // order.
        if (a.Name.has_value() != b.Name.has_value()) return a.Name.has_value();
        if (a.Name && (a.Name->Item != b.Name->Item || a.Name->First != b.Name->First ||
                       a.Name->Last != b.Name->Last || a.Name->Copy != b.Name->Copy))
            return std::tie(a.Name->Item, a.Name->First, a.Name->Last, a.Name->Copy) <
                   std::tie(b.Name->Item, b.Name->First, b.Name->Last, b.Name->Copy);
        return a.Path.filename() < b.Path.filename();
    });
    std::vector<fs::path> files;
    for (auto& e : entries) files.push_back(e.Path);
    return files;
}

fs::path MoveInto(const fs::path& file, const fs::path& folder, const std::string& name) {
    for (int attempt = 1;; ++attempt) {
        const fs::path target = FreeName(folder, name, attempt);
        // link() refuses a name that exists, so nothing is ever replaced, even by a
        // process that takes the same name at the same moment.
        if (::link(file.c_str(), target.c_str()) == 0) {
            // The original name is removed only after the new link exists, so the file is never
            // without a name.
            fs::remove(file);
            const fs::path checksum = file.string() + kChecksumExtension;
            std::error_code ec;
            // symlink_status makes a dangling symlink count as present, so it too is moved beside
            // the file.
            if (fs::exists(fs::symlink_status(checksum, ec))) MoveChecksum(checksum, target);
            return target;
        }
        // Only a taken name (EEXIST) moves on to the next attempt; any other error ends the move.
        if (errno != EEXIST)
            throw CliFailure("cannot move " + file.string() + " to " + target.string() + ": " +
                                     std::strerror(errno));
    }
}

void RequireWritableFolder(const fs::path& path, const std::string& what) {
    std::error_code ec;
    // The error_code form makes a missing or unreadable path report "is not a folder" instead of
    // throwing.
    if (!fs::is_directory(path, ec)) throw CliFailure(what + " " + path.string() + " is not a folder");
    // Creating or renaming entries needs both write and search (execute) permission on the folder.
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        throw CliFailure(what + " " + path.string() + " is not writable: " + std::strerror(errno));
}

}  // namespace cli
