#pragma once
// The database parameter buffer of an attach, and an attachment that detaches itself: the
// connect of a dataset's database, the creation of a database and the tests share them.
#include <ibase.h>

#include <string>
#include <vector>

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

// The buffer of "name=value" lines as TFIBDatabase::DBParams holds them ("user_name",
// "password", "lc_ctype", "sql_role_name", with or without "isc_dpb_"); an unknown name is
// refused (EFIBError).
TDpbBuilder DpbFromLines(const std::vector<std::string>& lines);

// A database handle of the client library, detached when the object goes; for a short
// attach outside TFIBDatabase (setting a database property, tests), and for an attach made
// on another thread (the engine may keep it waiting) and then handed to a TFIBDatabase.
class TAttachment {
public:
    // No database yet: a call that attaches (a create statement) fills Handle().
    TAttachment() = default;
    TAttachment(const std::string& path, const TDpbBuilder& dpb);
    ~TAttachment();
    TAttachment(const TAttachment&) = delete;
    TAttachment& operator=(const TAttachment&) = delete;
    TAttachment(TAttachment&& other) noexcept : FHandle(other.Release()) {}
    TAttachment& operator=(TAttachment&& other) noexcept;

    isc_db_handle* Handle() { return &FHandle; }
    explicit operator bool() const { return FHandle != 0; }
    // Hands the handle over; nothing is attached here afterwards.
    isc_db_handle Release() {
        const isc_db_handle handle = FHandle;
        FHandle = 0;
        return handle;
    }
    // Detaches now, reporting a failure (the destructor swallows it).
    void Detach();

private:
    isc_db_handle FHandle = 0;
};

}  // namespace fib
