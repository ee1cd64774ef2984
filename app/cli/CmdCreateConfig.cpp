// create-config: a new configuration database with the installed schema.
#include "app/cli/Commands.h"
#include "schema/ConfigSchema.h"

namespace cli {

namespace {

// The work login becomes the owner of the new file, and the path is the only positional argument.
int Run(const Options& options) {
    if (options.Positional().size() != 1) throw UsageError("create-config needs exactly one PATH");
    const std::string path = options.Positional()[0];
    const Login login = WorkLogin(options);
    configschema::CreateDatabase(path, login.User, login.Password);
    console::PrintStep("Configuration database created: " + path);
    return kSuccess;
}

std::vector<OptionSpec> CreateConfigSpecs() {
    auto specs = LoginSpecs();
    // The first login option's help is rewritten because here that login owns the database it
    // creates.
    specs[0].Help = "owner of the new database (default: $ISC_USER, else SYSDBA)";
    for (auto& spec : CommonSpecs()) specs.push_back(spec);
    return specs;
}

}  // namespace

Command CreateConfigCommand() {
    return {"create-config",
            "create a configuration database file and install its tables and generators",
            "PATH [OPTIONS]",
            CreateConfigSpecs(),
            &Run,
            1};
}

}  // namespace cli
