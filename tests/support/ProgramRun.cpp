/*
 * Quotes each word for the shell and runs the resulting command through popen, collecting what the
 * pipe receives and the exit code. RunThisProgramAgain instead starts the running test binary
 * again through posix_spawn, with the current environment plus one line and a filter that selects
 * no test, and returns its raw wait status.
 */
#include "tests/support/ProgramRun.h"

#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

extern char** environ;

namespace testdb {

std::string ShellQuote(const std::string& word) {
    std::string out = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so a'b becomes
    // 'a'\''b'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ProgramRun RunProgram(const std::string& prefix, const std::string& program, const std::vector<std::string>& args,
                      const std::string& redirection) {
    std::string command = prefix + " " + ShellQuote(program);
    for (const auto& a : args) command += " " + ShellQuote(a);
    command += " " + redirection;
    ProgramRun r;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.Out.append(buffer.data(), n);
    const int status = pclose(pipe);
    r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int RunThisProgramAgain(const std::string& environmentLine) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(const_cast<char*>(environmentLine.c_str()));
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    // A negative filter that matches every name, so the child starts but runs no test.
    char filter[] = "--gtest_filter=-*";
    char* argv[] = {self, filter, nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, nullptr, nullptr, argv, env.data()) != 0) return -1;
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

}  // namespace testdb
