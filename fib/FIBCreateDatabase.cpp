#include "fib/FIBCreateDatabase.h"

#include <ibase.h>

#include <filesystem>

#include "fib/FIBError.h"
#include "fib/FIBStatus.h"
#include "fib/ParameterBuffer.h"

using fib::CheckStatus;

namespace {

std::string QuoteLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

}  // namespace

void CreateDialect1Database(const std::string& path, const TFIBCreateOptions& options) {
    // Only a local path can be checked here; a server refuses an existing file itself.
    if (path.find(':') == std::string::npos && std::filesystem::exists(path))
        throw EFIBError("File already exists: " + path);
    const std::string sql = "CREATE DATABASE " + QuoteLiteral(path) + " USER " + QuoteLiteral(options.User) +
                            " PASSWORD " + QuoteLiteral(options.Password) + " PAGE_SIZE " +
                            std::to_string(options.PageSize) + " DEFAULT CHARACTER SET WIN1251";
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_dsql_execute_immediate(status, &db, &tr, 0, sql.c_str(), 1, nullptr);
    CheckStatus(status, "isc_dsql_execute_immediate");
    isc_detach_database(status, &db);
    CheckStatus(status, "isc_detach_database");

    if (!options.ForcedWrites) {
        // Forced writes are a database setting, changed by attaching with isc_dpb_force_write.
        fib::TAttachment attachment(path, fib::TDpbBuilder()
                                              .Text(isc_dpb_user_name, options.User, "user_name")
                                              .Text(isc_dpb_password, options.Password, "password")
                                              .Byte(isc_dpb_force_write, 0));
        attachment.Detach();
    }
}
