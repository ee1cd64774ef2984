/*
 * Builds and reads the lines of the .sha256 file kept beside a transport file, in the format
 * sha256sum uses.
 */
#include "engine/ChecksumFile.h"

#include <cctype>
#include <filesystem>

namespace checksum {

std::string FileName(const std::string& transportFile) { return transportFile + ".sha256"; }

std::string Line(const std::string& hexDigest, const std::string& transportFile) {
    const std::string name = std::filesystem::path(transportFile).filename().string();
    std::string escaped;
    for (const char c : name) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '\n') escaped += "\\n";
        else if (c == '\r') escaped += "\\r";
        else escaped += c;
    }
    // The leading backslash is added only when escaping changed the name. For example, the name
    // a\b gives "\<digest>  a\\b\n". The digest is written as given, in its own case.
    return (escaped.size() == name.size() ? "" : "\\") + hexDigest + "  " + escaped + "\n";
}

std::optional<std::string> Digest(const std::string& text) {
    // A leading backslash marks the escaped form and is skipped. Sixty-four hex digits must
    // follow, and they are returned in lower case.
    const std::size_t start = !text.empty() && text[0] == '\\' ? 1 : 0;
    if (text.size() < start + 64) return std::nullopt;
    std::string digest = text.substr(start, 64);
    for (char& c : digest) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The digest ends at a blank (the text form) or at the end of the line.
    if (text.size() > start + 64 && text[start + 64] != ' ' && text[start + 64] != '\n' && text[start + 64] != '\r')
        return std::nullopt;
    return digest;
}

}  // namespace checksum
