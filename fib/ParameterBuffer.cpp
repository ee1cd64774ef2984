#include "fib/ParameterBuffer.h"

#include "fib/FIBError.h"
#include "fib/FIBStatus.h"

namespace fib {

TDpbBuilder& TDpbBuilder::Text(char code, const std::string& value, const std::string& name) {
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

TAttachment::TAttachment(const std::string& path, const TDpbBuilder& dpb) {
    ISC_STATUS_ARRAY status;
    isc_attach_database(status, 0, path.c_str(), &FHandle, dpb.Size(), dpb.Data());
    CheckStatus(status, "isc_attach_database");
}

TAttachment::~TAttachment() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &FHandle);
}

void TAttachment::Detach() {
    if (!FHandle) return;
    ISC_STATUS_ARRAY status;
    isc_detach_database(status, &FHandle);
    FHandle = 0;
    CheckStatus(status, "isc_detach_database");
}

}  // namespace fib
