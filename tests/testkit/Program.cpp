/*
 * Starts a child process with posix_spawnp from an argument list, an edited copy of the test's
 * environment and a list of file actions. It then follows the child through pid_ until it is
 * reaped, when code_ takes its decoded status. Wait polls through a non-blocking Reap, Stop and
 * Kill signal and then reap, and the destructor kills and reaps whatever still runs.
 * RunProgramWith wraps one run around a temporary output file, and HaveProgram searches PATH as
 * the spawn does.
 */
#include "tests/testkit/Program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tests/testkit/TestKit.h"

extern char** environ;

namespace testkit {

namespace {

// The test's environment with Changes applied, as "NAME=value" strings.
std::vector<std::string> Environment(const EnvChanges& Changes) {
    // Inherited entries whose name appears in Changes are dropped, then each change with a value
    // is appended, so a nullopt change only removes. An entry with no '=' counts whole as its
    // name.
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!Changes.count(name)) out.push_back(entry);
    }
    for (const auto& [name, value] : Changes)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

std::vector<char*> Pointers(std::vector<std::string>& Strings) {
    std::vector<char*> out;
    // The pointers point into Strings, which must outlive the result; the constructor keeps args
    // and env alive until the spawn. The trailing null ends the list as exec requires.
    for (std::string& s : Strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// An exit with 3 gives 3; death by signal 9 gives 137.
int Decode(int Status) { return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status); }

}  // namespace

Program::Program(const std::vector<std::string>& Argv) : Program(Argv, Options{}) {}

Program::Program(const std::vector<std::string>& Argv, const Options& Opt) {
    if (Argv.empty()) throw std::invalid_argument("no program to start");
    std::vector<std::string> args = Argv;
    // The signal comes when the thread that started the program ends: the
    // test's main thread, where the kit starts such programs.
    if (Opt.EndsWithTest && HaveProgram("setpriv")) args.insert(args.begin(), {"setpriv", "--pdeathsig", "TERM", "--"});
    std::vector<std::string> env = Environment(Opt.Env);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!Opt.TestsOutput) {
        if (Opt.Output.empty())
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        else
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Opt.Output.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
        // File actions run in order, so this dup2 copies the standard output opened just above.
        if (Opt.Errors.empty())
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, Opt.Errors.c_str(),
                                             O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    int firstClosed = STDERR_FILENO + 1;
    if (Opt.PassFd >= 0) {
        // dup2 onto itself would keep close-on-exec; a pass through a spare
        // number clears it.
        const int spare = 1000;
        posix_spawn_file_actions_adddup2(&actions, Opt.PassFd, spare);
        posix_spawn_file_actions_adddup2(&actions, spare, Opt.PassFd);
        posix_spawn_file_actions_addclose(&actions, spare);
        // For PassFd 5: 5 is copied to 1000 and back, 1000 is closed, 3 and 4 are closed one by
        // one, and closefrom starts at 6, so 5 alone survives above standard error.
        firstClosed = Opt.PassFd + 1;
        for (int fd = STDERR_FILENO + 1; fd < Opt.PassFd; ++fd) posix_spawn_file_actions_addclose(&actions, fd);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, firstClosed);
    if (!Opt.Dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, Opt.Dir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with the signals at their defaults, whatever the test blocks.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Without these flags the mask and the default set above are not applied.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // posix_spawnp returns an error number instead of setting errno, hence strerror(failed).
    const int failed = posix_spawnp(&pid_, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + Argv[0] + ": " + std::strerror(failed));
    }
}

Program::~Program() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    Reap(true);
}

bool Program::Reap(bool Block) {
    if (pid_ <= 0) return true;
    int status = 0;
    pid_t got;
    // Retries when a signal interrupts waitpid; any result other than the pid, such as 0 from
    // WNOHANG while it runs, leaves pid_ set and answers false.
    while ((got = waitpid(pid_, &status, Block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
    }
    if (got != pid_) return false;
    // Once reaped, pid_ stays -1 and code_ keeps the status, so later Wait, Stop or Kill calls
    // return that earlier end.
    pid_ = -1;
    code_ = Decode(status);
    return true;
}

bool Program::Running() { return !Reap(false); }

int Program::Wait(double Seconds) {
    // WaitFor asks Done once more after its deadline, so Wait(0) still polls exactly once.
    WaitFor([&] { return Reap(false); }, Seconds, 0.005);
    return pid_ > 0 ? -1 : code_;
}

void Program::Signal(int Sig) {
    if (pid_ > 0) kill(pid_, Sig);
}

int Program::Kill() {
    Signal(SIGKILL);
    Reap(true);
    return code_;
}

int Program::Stop(double Grace) {
    Signal(SIGTERM);
    if (Wait(Grace) >= 0) return code_;
    Signal(SIGKILL);
    Reap(true);
    return code_;
}

RunResult RunProgram(const std::vector<std::string>& Argv, const EnvChanges& Env, double Seconds) {
    Program::Options opt;
    opt.Env = Env;
    return RunProgramWith(Argv, opt, Seconds);
}

RunResult RunProgramWith(const std::vector<std::string>& Argv, Program::Options Opt, double Seconds) {
    std::string output = std::filesystem::temp_directory_path().string() + "/pellow-run-XXXXXX";
    const int fd = mkstemp(output.data());
    if (fd < 0) throw std::runtime_error("cannot make a file for the output of " + Argv.at(0));
    // mkstemp only reserves a unique name here; the child opens the file itself by path.
    close(fd);
    Opt.Output = output;
    // Output goes to the file even where Opt asked for the test's own.
    Opt.TestsOutput = false;
    RunResult result;
    {
        // Leaving the block destroys p, which kills and reaps, so the child has ended before its
        // file is read.
        Program p(Argv, Opt);
        result.Code = p.Wait(Seconds);
        // -1 means Seconds passed: Stop(0) polls once after SIGTERM, then sends SIGKILL.
        if (result.Code < 0) result.Code = p.Stop(0);
    }
    result.Output = ReadFile(output);
    unlink(output.c_str());
    return result;
}

bool HaveProgram(const std::string& Name) {
    if (Name.find('/') != std::string::npos) return access(Name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    // For "/usr/bin:/bin": at 0 the entry ends at 8, giving /usr/bin; at 9 no ':' follows, so it
    // ends at 13, giving /bin; at 14 the loop stops. Empty entries are skipped.
    while (at <= rest.size()) {
        const std::size_t end = std::min(rest.find(':', at), rest.size());
        const std::string dir = rest.substr(at, end - at);
        if (!dir.empty() && access((dir + "/" + Name).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace testkit
