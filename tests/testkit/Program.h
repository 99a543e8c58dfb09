#pragma once
// A program that a test starts and ends: posix_spawn with an environment of
// its own (no setenv or allocation between fork and exec), standard input
// from /dev/null, standard output and error into a file, the test's own or
// nowhere, and no descriptor of the test's but the one it means to pass. The
// object ends the program (SIGKILL) and reaps it when it goes.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testkit {

// Changes to the test's environment for a child: a value sets the variable,
// nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

class Program {
public:
    struct Options {
        EnvChanges Env;
        // Standard output and error go here, appended (nowhere when empty).
        std::string Output;
        // A descriptor of the test's that the program gets under its own number.
        int PassFd = -1;
        // The folder it starts in (the test's own when empty).
        std::string Dir;
        // Standard error goes here, appended, instead of with the output.
        std::string Errors;
        // Standard output and error are the test's own (Output and Errors unused).
        bool TestsOutput = false;
        // The program gets SIGTERM when the test's thread that started it
        // ends, with the process also when that is killed (setpriv's
        // parent-death signal, where setpriv is installed).
        bool EndsWithTest = false;
    };
    // Starts Argv[0] (looked up in PATH when it has no "/"). Raises
    // std::runtime_error when it cannot be started.
    explicit Program(const std::vector<std::string>& Argv);
    Program(const std::vector<std::string>& Argv, const Options& Opt);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits up to Seconds for the end: the exit code, 128 + the signal that
    // ended it, or -1 while it still runs.
    int Wait(double Seconds);
    void Signal(int Sig);
    // SIGTERM, then SIGKILL after Grace seconds; the end as Wait gives it.
    int Stop(double Grace = 5);
    // SIGKILL at once, and the end as Wait gives it.
    int Kill();

private:
    bool Reap(bool Block);

    pid_t pid_ = -1;
    int code_ = -1;
};

// Runs Argv to its end (SIGKILL after Seconds): its exit code as
// Program::Wait gives it, and what it wrote to standard output and error
// (standard output alone where Opt sends the errors elsewhere).
struct RunResult {
    int Code = -1;
    std::string Output;
};
RunResult RunProgram(const std::vector<std::string>& Argv, const EnvChanges& Env = {}, double Seconds = 60);
RunResult RunProgramWith(const std::vector<std::string>& Argv, Program::Options Opt, double Seconds = 60);

// Whether Name is a program in PATH (a name with a "/" is a path).
bool HaveProgram(const std::string& Name);

}  // namespace testkit
