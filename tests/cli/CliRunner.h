#pragma once
// Runs the real quillon-cli binary as a scheduler would and gives its exit code and output.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace clitest {

struct CliRun {
    int Exit = -1;
    std::string Out;  // standard output
    std::string Err;  // standard error, its timestamps removed
    std::string RawErr;
};

using testdb::ShellQuote;

inline std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether a line starts with an ISO-8601 timestamp and a blank: "2026-12-11T18:20:05+01:00 ".
inline bool HasTimestamp(const std::string& line) {
    static const std::string shape = "dddd-dd-ddTdd:dd:dd+dd:dd ";
    if (line.size() < shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = line[i];
        const bool ok = shape[i] == 'd' ? (c >= '0' && c <= '9') : shape[i] == '+' ? (c == '+' || c == '-') : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

// The text with the timestamp at the start of each line removed.
inline std::string WithoutTimestamps(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line)) out += (HasTimestamp(line) ? line.substr(26) : line) + "\n";
    return out;
}

// Runs quillon-cli with args; env is put in front of the command ("ISC_USER=X").
inline CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::string& env = "") {
    const auto out = scratch / "cli-stdout.txt", err = scratch / "cli-stderr.txt";
    std::string command = env + (env.empty() ? "" : " ") + ShellQuote(QUILLON_CLI);
    for (const auto& a : args) command += " " + ShellQuote(a);
    command += " >" + ShellQuote(out.string()) + " 2>" + ShellQuote(err.string()) + " </dev/null";
    const int status = std::system(command.c_str());
    CliRun r;
    r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadAll(out);
    r.RawErr = ReadAll(err);
    r.Err = WithoutTimestamps(r.RawErr);
    return r;
}

// Runs a shell pipeline and gives its standard output (used with jq to read JSON).
inline std::string Shell(const std::string& command) {
    std::string result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.append(buffer, n);
    pclose(pipe);
    return result;
}

}  // namespace clitest
