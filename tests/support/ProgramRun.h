#pragma once
// Runs one of the built programs through the shell, as a script or scheduler would.
#include <string>
#include <vector>

namespace testdb {

struct ProgramRun {
    int Exit = -1;    // the exit status; -1 when the program did not end normally
    std::string Out;  // what the redirection sends to the pipe
};

// Single-quotes a word for the shell.
std::string ShellQuote(const std::string& word);

// Runs "prefix program args... redirection" and collects the pipe's text.
ProgramRun RunProgram(const std::string& prefix, const std::string& program, const std::vector<std::string>& args,
                      const std::string& redirection = "2>&1");

// Runs this test program again, running no test, with one more environment line, and
// gives its wait status (-1 when it could not be started): a child that kills itself
// with SIGKILL, as a process that dies in the middle of its work, ends signalled.
int RunThisProgramAgain(const std::string& environmentLine);

}  // namespace testdb
