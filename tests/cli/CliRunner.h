#pragma once
// Runs the real quillon-cli binary as a scheduler would and gives its exit code and output.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ProgramRun.h"

namespace clitest {

struct CliRun {
    int Exit = -1;  // -1 when it did not end by itself
    std::string Out;  // standard output
    std::string Err;  // standard error, its timestamps removed
    std::string RawErr;
    bool TimedOut = false;  // it was killed at its time limit
    double Seconds = 0;     // from start to end
    long PeakKb = 0;        // its peak resident memory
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

// quillon-cli started in the background, as a scheduler starts it: standard output and error
// go to files in scratch, standard input is empty. The process runs under the shell's exec,
// so Pid() is quillon-cli's own. Wait() ends it after timeoutSeconds, so that a run that
// hangs fails its test instead of stalling the suite.
class CliProcess {
public:
    // env is put in front of the command ("ISC_USER=X").
    CliProcess(const std::vector<std::string>& args, const std::filesystem::path& scratch, const std::string& env = "",
               int timeoutSeconds = 300)
        : FOut(scratch / "cli-stdout.txt"), FErr(scratch / "cli-stderr.txt"), FTimeout(timeoutSeconds),
          FStart(std::chrono::steady_clock::now()) {
        std::string command = "exec env " + env + (env.empty() ? "" : " ") + ShellQuote(QUILLON_CLI);
        for (const auto& a : args) command += " " + ShellQuote(a);
        command += " >" + ShellQuote(FOut.string()) + " 2>" + ShellQuote(FErr.string()) + " </dev/null";
        FPid = ::fork();
        if (FPid == 0) {
            ::setpgid(0, 0);  // its own group, so that a timeout ends whatever it started
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (FPid > 0) Wait();
    }
    pid_t Pid() const { return FPid; }

    // Waits for the end (killing the process at the timeout) and gives what it did.
    CliRun Wait() {
        CliRun r;
        int status = 0;
        rusage usage{};
        for (;;) {
            const pid_t done = ::wait4(FPid, &status, WNOHANG, &usage);
            if (done == FPid || done < 0) break;
            if (std::chrono::steady_clock::now() - FStart > std::chrono::seconds(FTimeout)) {
                ::kill(-FPid, SIGKILL);
                ::kill(FPid, SIGKILL);
                ::wait4(FPid, &status, 0, &usage);
                r.TimedOut = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FPid = -1;
        r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        r.PeakKb = usage.ru_maxrss;
        r.Exit = !r.TimedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = ReadAll(FOut);
        r.RawErr = ReadAll(FErr);
        r.Err = WithoutTimestamps(r.RawErr);
        return r;
    }

private:
    std::filesystem::path FOut, FErr;
    int FTimeout;
    std::chrono::steady_clock::time_point FStart;
    pid_t FPid = -1;
};

// Runs quillon-cli with args and waits for it; env is put in front of the command.
inline CliRun RunCli(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                     const std::string& env = "", int timeoutSeconds = 300) {
    return CliProcess(args, scratch, env, timeoutSeconds).Wait();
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
