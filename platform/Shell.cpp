/*
 * Runs programs and opens documents by sorting the target: an empty name, the notepad names, a
 * URL, a path containing "/" or a bare name searched on PATH. Every call out to the system goes
 * through CurrentLauncher, a mutex-guarded slot that creates the desktop launcher on first use and
 * that InstallLauncher can swap. Helpers are started by Spawn and polled by AwaitHelper. Those
 * still running when the wait ends are kept in a lingering list, and the next RunHelper reaps
 * them. OpenWithDefaultThen watches xdg-open through a process descriptor in the event loop, and a
 * timer decides the result if the process outlives WaitMs.
 */
#include "platform/Shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/App.h"
#include "platform/Files.h"
#include "platform/StrUtils.h"

// Passed to posix_spawn, so each child inherits this process's environment.
extern char** environ;

namespace shell {
namespace {

// Converts by byte count, so the text needs no terminating null and any null bytes inside it are
// kept.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool IsSchemeChar(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "https://...", "mailto:...": a scheme of two or more characters, then ":".
bool IsUrl(const std::string& File) {
    const std::size_t colon = File.find(':');
    // A colon at index 0 or 1 is rejected, so a one-letter prefix such as "C:/x" is not a URL,
    // while "ab:x" is.
    if (colon == std::string::npos || colon < 2) return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!IsSchemeChar(File[i], i == 0)) return false;
    return true;
}

bool EndsWithExe(const std::string& Name) {
    // Needs more than the four suffix characters, so a name that is only ".exe" keeps its name.
    return Name.size() > 4 && SameText(Name.substr(Name.size() - 4), ".exe");
}

std::string WithoutExe(const std::string& Name) { return EndsWithExe(Name) ? Name.substr(0, Name.size() - 4) : Name; }

std::string ParentFolder(const std::string& Path) {
    const std::size_t slash = Path.rfind('/');
    // With no slash the parent is ".", "/x" gives "/", and "a/b/c" gives "a/b".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

int MissingFileResult(const std::string& Path, int Errno) {
    if (Errno == EACCES) return ErrAccessDenied;
    if (Errno == ENOMEM) return ErrOutOfMemory;
    // A parent folder that exists means only the file is missing; otherwise the folder is missing
    // too, so the result is ErrPathNotFound.
    return files::DirectoryExists(ParentFolder(Path)) ? ErrFileNotFound : ErrPathNotFound;
}

int ExecutePath(const std::string& Path, const std::string& Parameters, const std::string& Directory) {
    std::string target = Path;
    struct stat st{};
    if (stat(target.c_str(), &st) != 0) {
        // The first stat's errno and the original path decide the result, even if the retry
        // without ".exe" also fails.
        const int firstErrno = errno;
        target = WithoutExe(Path);
        if (target == Path || stat(target.c_str(), &st) != 0) return MissingFileResult(Path, firstErrno);
    }
    // The mode bits only show that someone may execute the file, so access() checks this process.
    // A regular file that has execute bits but is not runnable here is reported as denied instead
    // of being handed to the default handler.
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH))) {
        if (access(target.c_str(), X_OK) != 0) return ErrAccessDenied;
        return CurrentLauncher().StartProgram(target, SplitParameters(Parameters), Directory);
    }
    return CurrentLauncher().OpenWithDefault(target);
}

int ExecuteByName(const std::string& Name, const std::string& Parameters, const std::string& Directory) {
    std::string program = FindOnPath(Name);
    // A bare "tool.exe" also finds "tool" on PATH.
    if (program.empty() && EndsWithExe(Name)) program = FindOnPath(WithoutExe(Name));
    if (program.empty()) return ErrFileNotFound;
    return CurrentLauncher().StartProgram(program, SplitParameters(Parameters), Directory);
}

// The text editor is whatever the desktop opens the file with.
int OpenInTextEditor(const std::string& Parameters) {
    const auto args = SplitParameters(Parameters);
    if (args.empty()) return ErrNoAssociation;
    // Only the first argument is opened; any others are ignored.
    return CurrentLauncher().OpenWithDefault(args.front());
}

// Atomic so that SetOpenWait and OpenWait may run on different threads; 3000 ms unless changed.
std::atomic<long long> g_openWaitMs{3000};

// xdg-open's exit codes: 2 the file does not exist, 3 no program for it, 4
// the program failed.
int OpenVerdict(const HelperResult& Run) {
    if (!Run.started) return ErrBadFormat;
    if (!Run.ended || Run.exitCode == 0) return Started;
    // Traced: not started gives ErrBadFormat; still running after the wait, or exit 0, gives
    // Started; exit 2 gives ErrFileNotFound; any other code, including -1 for a signal, gives
    // ErrNoAssociation.
    return Run.exitCode == 2 ? ErrFileNotFound : ErrNoAssociation;
}

class DesktopLauncher : public Launcher {
public:
    int OpenWithDefault(const std::string& Target) override {
        const std::string opener = FindOnPath("xdg-open");
        if (opener.empty()) return ErrNoAssociation;
        return OpenVerdict(RunHelper(opener, {Target}, OpenWait()));
    }

    int StartProgram(const std::string& Program, const std::vector<std::string>& Args,
                     const std::string& Directory) override {
        // A named folder that does not exist fails before anything is started.
        if (!Directory.empty() && !files::DirectoryExists(Directory)) return ErrPathNotFound;
        QStringList arguments;
        for (const auto& a : Args) arguments << Q(a);
        QProcess process;
        process.setProgram(Q(Program));
        process.setArguments(arguments);
        if (!Directory.empty()) process.setWorkingDirectory(Q(Directory));
        // A detached start reports only whether the program could be started, never how it ends.
        return process.startDetached() ? Started : ErrBadFormat;
    }

    void OpenWithDefaultThen(const std::string& Target, int WaitMs, std::function<void(bool)> Opened) override {
        const std::string opener = FindOnPath("xdg-open");
        if (opener.empty()) {
            Opened(false);
            return;
        }
        // Without an event loop or process descriptors the start is all
        // there is to tell.
        if (!QCoreApplication::instance() || !HaveProcessDescriptors()) {
            Launcher::OpenWithDefaultThen(Target, WaitMs, std::move(Opened));
            return;
        }
        // xdg-open is watched, not detached, so that its end tells; nothing
        // ends it (nor the program it may run) when the caller goes.
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t pid = Spawn({opener, Target}, nothing);
        if (nothing >= 0) ::close(nothing);
        // The process descriptor becomes readable when the child ends, and that is what the
        // notifier waits on.
        const int process = pid > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)) : -1;
        if (process < 0) {
            // Without a descriptor to watch, the child is waited for here, blocking, so that it
            // does not stay a zombie.
            if (pid > 0) ::waitpid(pid, nullptr, 0);
            Opened(false);
            return;
        }
        // The notifier and the timer both hold decide, and this shared flag lets only the first of
        // them reach Opened.
        auto decided = std::make_shared<bool>(false);
        auto decide = [decided, Opened = std::move(Opened)](bool Ok) {
            if (*decided) return;
            *decided = true;
            Opened(Ok);
        };
        // The application owns the watch: it goes with the program, and
        // the opener, should it still run, lives on.
        auto* ended = new QSocketNotifier(process, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(ended, &QSocketNotifier::activated, ended, [ended, pid, process, decide] {
            int status = 0;
            const bool reaped = ::waitpid(pid, &status, WNOHANG) == pid;
            // The notifier is disabled and the descriptor closed before deleteLater, so it cannot
            // fire again on a closed descriptor.
            ended->setEnabled(false);
            ::close(process);
            ended->deleteLater();
            // True only for a normal exit with code 0; a signal or a failed reap counts as not
            // opened.
            decide(reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        });
        // The timer's context is the notifier, so once the process has ended and the notifier is
        // deleted the timer does not fire.
        QTimer::singleShot(WaitMs, ended, [decide] { decide(true); });
    }

private:
    static bool HaveProcessDescriptors() {
        // Probing with our own pid tells whether the kernel offers pidfd_open at all.
        const int self = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0));
        if (self < 0) return false;
        ::close(self);
        return true;
    }
};

// Helpers that outlived their wait; reaped when they have ended.
std::mutex g_lingeringLock;
std::vector<pid_t>& Lingering() {
    static std::vector<pid_t> pids;
    return pids;
}

void ReapLingering() {
    std::lock_guard<std::mutex> guard(g_lingeringLock);
    // waitpid gives the pid once the child is reaped, or -1 when it is no longer our child; either
    // drops the entry, while 0 (still running) keeps it.
    std::erase_if(Lingering(), [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

std::mutex g_lock;
std::unique_ptr<Launcher>& Slot() {
    static std::unique_ptr<Launcher> current;
    return current;
}

}  // namespace

bool IsExecutableFile(const std::string& Path) {
    struct stat st{};
    return stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(Path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& Name) {
    const char* env = std::getenv("PATH");
    // Used only when PATH is unset, not when it is empty.
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= visits an empty last entry, and each empty entry means ".". So "/bin:" checks /bin
    // and then ./Name, and an empty PATH checks ./Name.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > start ? path.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + Name;
        if (IsExecutableFile(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

std::vector<std::string> SplitParameters(const std::string& Parameters) {
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    std::size_t i = 0;
    while (i < Parameters.size()) {
        const char c = Parameters[i];
        if (c == '\\') {
            std::size_t end = Parameters.find_first_not_of('\\', i);
            if (end == std::string::npos) end = Parameters.size();
            const std::size_t count = end - i;
            const bool beforeQuote = end < Parameters.size() && Parameters[end] == '"';
            // Before a quote, pairs of backslashes are one each and an odd one
            // makes the quote literal; anywhere else backslashes are plain.
            arg.append(beforeQuote ? count / 2 : count, '\\');
            i = end;
            if (beforeQuote && count % 2 == 1) {
                arg += '"';
                ++i;
            }
            inArg = true;
        } else if (c == '"') {
            // Inside quotes, "" adds one quote and quoting goes on, so "say ""hi""" becomes say
            // "hi".
            if (quoted && i + 1 < Parameters.size() && Parameters[i + 1] == '"') {
                arg += '"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
            // Marking the argument as started lets a bare "" yield an empty argument.
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            // Runs of unquoted blanks yield no empty arguments.
            if (inArg) args.push_back(arg);
            arg.clear();
            inArg = false;
            ++i;
        } else {
            arg += c;
            inArg = true;
            ++i;
        }
    }
    if (inArg) args.push_back(arg);
    return args;
}

std::string SiblingProgram(const std::string& FileName) {
    const std::string folder = app::ProgramFolder();
    // The slash is added only when ProgramFolder lacks one, and the ".exe" suffix is dropped.
    return (folder.ends_with('/') ? folder : folder + "/") + WithoutExe(FileName);
}

int Execute(const std::string& File, const std::string& Parameters, const std::string& Directory) {
    if (File.empty()) return ErrFileNotFound;
    // This is checked before the URL and path tests, so only these exact names take the editor
    // route.
    if (SameText(File, "notepad.exe") || SameText(File, "notepad")) return OpenInTextEditor(Parameters);
    if (IsUrl(File)) return CurrentLauncher().OpenWithDefault(File);
    if (File.find('/') != std::string::npos) return ExecutePath(File, Parameters, Directory);
    return ExecuteByName(File, Parameters, Directory);
}

void Launcher::OpenWithDefaultThen(const std::string& Target, int, std::function<void(bool)> Opened) {
    // Among the shown results only Started lies above ErrNoAssociation.
    Opened(OpenWithDefault(Target) > ErrNoAssociation);
}

std::unique_ptr<Launcher> MakeDesktopLauncher() { return std::make_unique<DesktopLauncher>(); }

std::chrono::milliseconds OpenWait() { return std::chrono::milliseconds(g_openWaitMs.load()); }

void SetOpenWait(std::chrono::milliseconds Wait) { g_openWaitMs = Wait.count(); }

pid_t Spawn(const std::vector<std::string>& Argv, int Input) {
    std::vector<std::string> all = Argv;
    std::vector<char*> argv;
    // The strings are copied first so that data() gives the mutable char pointers that posix_spawn
    // takes.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (Input >= 0) posix_spawn_file_actions_adddup2(&actions, Input, STDIN_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so Argv[0] must be a path.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

HelperResult AwaitHelper(pid_t Pid, std::chrono::steady_clock::time_point Limit) {
    HelperResult result;
    result.started = true;
    // A do-while checks at least once even when Limit has already passed (a zero wait), then polls
    // every 20 ms. An error from waitpid counts as ended with code -1.
    do {
        int status = 0;
        const pid_t r = ::waitpid(Pid, &status, WNOHANG);
        if (r == Pid || r < 0) {
            result.ended = true;
            result.exitCode = r == Pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < Limit);
    return result;
}

HelperResult RunHelper(const std::string& Program, const std::vector<std::string>& Args,
                       std::chrono::milliseconds Wait) {
    // Helpers left from earlier calls are reaped before a new one starts.
    ReapLingering();
    std::vector<std::string> all{Program};
    all.insert(all.end(), Args.begin(), Args.end());
    const pid_t pid = Spawn(all);
    // A default HelperResult has started false, which OpenVerdict turns into ErrBadFormat.
    if (pid < 0) return {};
    const HelperResult result = AwaitHelper(pid, std::chrono::steady_clock::now() + Wait);
    // A helper still running is remembered, so a later call can reap it.
    if (!result.ended) {
        std::lock_guard<std::mutex> guard(g_lingeringLock);
        Lingering().push_back(pid);
    }
    return result;
}

Launcher& CurrentLauncher() {
    std::lock_guard<std::mutex> lock(g_lock);
    auto& slot = Slot();
    // Created lazily under the lock, so concurrent first calls make only one launcher.
    if (!slot) slot = MakeDesktopLauncher();
    return *slot;
}

std::unique_ptr<Launcher> InstallLauncher(std::unique_ptr<Launcher> Next) {
    std::lock_guard<std::mutex> lock(g_lock);
    // The previous launcher is null if none was ever created. If Next is null, the next
    // CurrentLauncher call makes a desktop launcher again.
    auto previous = std::move(Slot());
    Slot() = std::move(Next);
    return previous;
}

}  // namespace shell
