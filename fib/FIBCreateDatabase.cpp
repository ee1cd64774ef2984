#include "fib/FIBCreateDatabase.h"

#include <ibase.h>

#include <filesystem>

#include "fib/FIBError.h"
#include "fib/FIBStatus.h"
#include "fib/ParameterBuffer.h"
#include "fib/SqlText.h"

namespace fib {

void CreateDialect1Database(const std::string& path, const TFIBCreateOptions& options) {
    // Only a local path can be checked here; a server refuses an existing file itself.
    if (path.find(':') == std::string::npos && std::filesystem::exists(path))
        throw EFIBError("File already exists: " + path);
    const std::string sql = "CREATE DATABASE " + SingleQuoted(path) + " USER " + SingleQuoted(options.User) +
                            " PASSWORD " + SingleQuoted(options.Password) + " PAGE_SIZE " +
                            std::to_string(options.PageSize) + " DEFAULT CHARACTER SET WIN1251";
    ISC_STATUS_ARRAY status;
    TAttachment created;
    isc_tr_handle tr = 0;
    isc_dsql_execute_immediate(status, created.Handle(), &tr, 0, sql.c_str(), 1, nullptr);
    CheckStatus(status, "isc_dsql_execute_immediate");
    created.Detach();

    if (!options.ForcedWrites) {
        // Forced writes are a database setting, changed by attaching with isc_dpb_force_write.
        TAttachment attachment(path, TDpbBuilder()
                                         .Text(isc_dpb_user_name, options.User, "user_name")
                                         .Text(isc_dpb_password, options.Password, "password")
                                         .Byte(isc_dpb_force_write, 0));
        attachment.Detach();
    }
}

}  // namespace fib
