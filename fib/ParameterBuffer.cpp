/*
 * Builds a database parameter buffer as a version byte followed by items, each a code, one length
 * byte and the value bytes. Also wraps an attach handle that detaches when the object goes.
 */
#include "fib/ParameterBuffer.h"

#include <algorithm>
#include <cctype>

#include "fib/FIBError.h"
#include "fib/FIBStatus.h"

namespace fib {

TDpbBuilder& TDpbBuilder::Text(char code, const std::string& value, const std::string& name) {
    // The length goes into one byte, hence the 255 limit.
    if (value.size() > 255) throw EFIBError("Database parameter too long: \"" + name + "\"");
    FBuffer += code;
    FBuffer += static_cast<char>(value.size());
    FBuffer += value;
    return *this;
}

TDpbBuilder& TDpbBuilder::Byte(char code, unsigned char value) {
    FBuffer += code;
    FBuffer += static_cast<char>(1);
    FBuffer += static_cast<char>(value);
    return *this;
}

TDpbBuilder DpbFromLines(const std::vector<std::string>& lines) {
    TDpbBuilder dpb;
    for (const auto& line : lines) {
        const auto eq = line.find('=');
        std::string name = line.substr(0, eq);
        // A line without '=' names an item with an empty value.
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Only these four text items are known; the error quotes the line as given, while Text's
        // error quotes the lowered name.
        if (name.rfind("isc_dpb_", 0) == 0) name = name.substr(8);
        char code;
        if (name == "user_name" || name == "user") code = isc_dpb_user_name;
        else if (name == "password") code = isc_dpb_password;
        else if (name == "lc_ctype") code = isc_dpb_lc_ctype;
        else if (name == "sql_role_name") code = isc_dpb_sql_role_name;
        else throw EFIBError("Unknown database parameter \"" + line + "\"");
        dpb.Text(code, value, name);
    }
    return dpb;
}

TAttachment::TAttachment(const std::string& path, const TDpbBuilder& dpb) {
    ISC_STATUS_ARRAY status;
    // The handle starts at 0, as attaching requires; if CheckStatus throws, the object never
    // exists and nothing is detached.
    isc_attach_database(status, 0, path.c_str(), &FHandle, dpb.Size(), dpb.Data());
    CheckStatus(status, "isc_attach_database");
}

TAttachment::~TAttachment() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &FHandle);
}

TAttachment& TAttachment::operator=(TAttachment&& other) noexcept {
    if (this != &other) {
        // Moves the old handle into a local whose destructor detaches it at the end of the block,
        // and only then takes the other's handle.
        const TAttachment dropped(std::move(*this));
        FHandle = other.Release();
    }
    return *this;
}

void TAttachment::Detach() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &FHandle);
    // Cleared before the status is checked, so the destructor does not try a failed detach again.
    FHandle = 0;
    CheckStatus(status, "isc_detach_database");
}

}  // namespace fib
