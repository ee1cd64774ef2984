#pragma once
// The database parameter buffer of an attach, and an attachment that detaches itself: the
// connect of a dataset's database, the creation of a database and the tests share them.
#include <ibase.h>

#include <string>

namespace fib {

class TDpbBuilder {
public:
    TDpbBuilder() : FBuffer(1, static_cast<char>(isc_dpb_version1)) {}
    // A text item; longer than 255 bytes is refused (EFIBError naming the item).
    TDpbBuilder& Text(char code, const std::string& value, const std::string& name);
    // A one-byte number item (isc_dpb_force_write, isc_dpb_set_db_sql_dialect, ...).
    TDpbBuilder& Byte(char code, unsigned char value);

    const char* Data() const { return FBuffer.data(); }
    short Size() const { return static_cast<short>(FBuffer.size()); }

private:
    std::string FBuffer;
};

// A database handle of the client library, detached when the object goes; for a short
// attach outside TFIBDatabase (setting a database property, tests).
class TAttachment {
public:
    // No database yet: a call that attaches (a create statement) fills Handle().
    TAttachment() = default;
    TAttachment(const std::string& path, const TDpbBuilder& dpb);
    ~TAttachment();
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;

    isc_db_handle* Handle() { return &FHandle; }
    // Detaches now, reporting a failure (the destructor swallows it).
    void Detach();

private:
    isc_db_handle FHandle = 0;
};

}  // namespace fib
