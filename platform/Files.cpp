/*
 * Provides POSIX file helpers: it picks a temporary folder that only the user controls, creates
 * unique temporary files exclusively, finds the state folders from the environment, and reads or
 * sets file times and sizes through stat and utimensat. TempPath tries TMPDIR, then
 * XDG_RUNTIME_DIR, and otherwise uses PrivateFolderIn, which makes a folder inside the shared one
 * and remembers it for the process. TempFileName builds on RandomSeed and CreateNewFile.
 * ReadRegularFile checks type and size on the opened descriptor before reading.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>

#include "platform/UserDirs.h"

namespace files {

namespace {

// A folder that is the user's alone: owned by the user and writable by no
// one else. (A link to such a folder is that folder.)
bool OwnFolder(const std::string& Path) {
    // stat follows links, and the mask 022 requires that neither group nor others can write.
    struct stat st {};
    return !Path.empty() && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0;
}

// The same, looked at under its own name: what stands there was made by us,
// not planted as a link to somewhere else.
bool OwnPrivateFolder(const std::string& Path) {
    // lstat does not follow a link, and the mask 077 requires that group and others have no rights
    // at all, which is stricter than OwnFolder.
    struct stat st {};
    return ::lstat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string Slashed(std::string Path) {
    // Every caller here passes a non-empty path, which back() needs.
    if (Path.back() != '/') Path += '/';
    return Path;
}

// A folder of ours inside a shared one, made once per process: the fixed
// name when it is ours, else a fresh one (someone else holds the name).
std::string PrivateFolderIn(const std::string& Shared) {
    static std::mutex lock;
    static std::map<std::string, std::string> made;
    std::lock_guard<std::mutex> g(lock);
    // A remembered folder is checked again on each call, so one that was removed or replaced since
    // then is made anew.
    if (const auto it = made.find(Shared); it != made.end() && OwnPrivateFolder(it->second)) return it->second;
    std::string folder = Slashed(Shared) + "pellow-" + std::to_string(::geteuid());
    // EEXIST is not a failure here: the check below decides whether the existing name is ours.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
    if (!OwnPrivateFolder(folder)) {
        folder += ".XXXXXX";
        // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700.
        if (!::mkdtemp(folder.data())) return "";
    }
    made[Shared] = folder;
    return folder;
}

}  // namespace

std::string TempPath() {
    const char* t = std::getenv("TMPDIR");
    const std::string base = (t && *t) ? t : "/tmp";
    if (OwnFolder(base)) return Slashed(base);
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && OwnFolder(run)) return Slashed(run);
    const std::string mine = PrivateFolderIn(base);
    // Without a folder of ours the files are still made exclusively, mode 0600.
    return Slashed(mine.empty() ? base : mine);
}

namespace {

// Where a unique name begins: unforeseeable, so no one can guess the names.
unsigned RandomSeed() {
    unsigned seed = 0;
    // A short read or an error, for example GRND_NONBLOCK refusing before the entropy pool is
    // ready, falls back to mixing the process id with the time.
    if (::getrandom(&seed, sizeof seed, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof seed))
        seed = static_cast<unsigned>(getpid()) * 2654435761u ^ static_cast<unsigned>(std::time(nullptr));
    return seed;
}

}  // namespace

bool CreateNewFile(const std::string& Path) {
    // O_EXCL makes creation fail when anything stands under the name, a dangling link included.
    // The file is closed at once, and on failure errno is left from open for the caller.
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string TempFileName(const std::string& Dir, const std::string& Prefix) {
    std::string dir = Dir.empty() ? "." : Dir;
    if (dir.back() != '/') dir += '/';
    // Only the first three bytes of Prefix are used; a shorter Prefix is taken whole.
    const std::string pre = Prefix.substr(0, 3);
    unsigned seed = RandomSeed();
    for (int attempt = 0; attempt < 65535; ++attempt) {
        // Each attempt takes one linear congruential step and prints bits 8 to 23 as four hex
        // digits, so with dir "/tmp" and prefix "pellow" a name looks like "/tmp/pel1A2B.tmp".
        seed = seed * 1103515245u + 12345u;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", (seed >> 8) & 0xFFFF);
        const std::string path = dir + pre + hex + ".tmp";
        if (CreateNewFile(path)) return path;
        // Only a taken name is retried; any other error ends the search with "".
        if (errno != EEXIST) return "";
    }
    return "";
}

std::string NullDevice() { return "/dev/null"; }

std::string MapDeviceName(const std::string& Name) {
    std::string up;
    for (char c : Name) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Matched without regard to case, so "nul", "Nul:" and "NUL" all map to the null device.
    if (up == "NUL" || up == "NUL:") return NullDevice();
    return Name;
}

std::string StateDir() {
    if (const char* h = std::getenv("PELLOW_HOME"); h && *h) {
        std::string p = h;
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        return p;
    }
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/pellow";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/pellow";
}

bool PrivateState() {
    const char* h = std::getenv("PELLOW_HOME");
    return h && *h;
}

std::string StateDataDir() { return PrivateState() ? StateDir() : userdirs::StateHome() + "/pellow"; }

bool FileExists(const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& Path) {
    struct stat st {};
    return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(const std::string& Path, unsigned Mode) {
    // Starting the search at index 1 skips a leading "/", so "/a/b" tries "/a" and then "/a/b".
    // Failures of mkdir are ignored, and the final check decides the result.
    for (std::size_t at = Path.find('/', 1);; at = Path.find('/', at + 1)) {
        const std::string folder = Path.substr(0, at);
        if (!folder.empty() && !DirectoryExists(folder)) ::mkdir(folder.c_str(), static_cast<mode_t>(Mode));
        if (at == std::string::npos) break;
    }
    return DirectoryExists(Path);
}

bool DeleteFile(const std::string& Path) { return ::unlink(Path.c_str()) == 0; }

std::string FolderOfFile(const std::string& Path) {
    const auto slash = Path.rfind('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return Path.substr(0, slash);
}

bool SameFile(const std::string& A, const std::string& B) {
    struct stat a {}, b {};
    if (::stat(A.c_str(), &a) != 0 || ::stat(B.c_str(), &b) != 0) return false;
    // Device and inode identify the file, so two paths or links to it compare equal.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

long long FileSize(const std::string& Path) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

bool SetFileDate(const std::string& Path, TDateTime When) {
    const std::time_t t = LocalToTimeT(When);
    if (t == static_cast<std::time_t>(-1)) return false;
    timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    // The access time and the modification time are both set to the same whole second.
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, Path.c_str(), times, 0) == 0;
}

namespace {

void StatusOf(const struct stat& st, FileStatus& Status) {
    // The modification time fills both the created and the written field.
    Status.created = Status.written = st.st_mtim.tv_sec;
    Status.accessed = st.st_atim.tv_sec;
    Status.size = static_cast<long long>(st.st_size);
}

void TimesOf(const FileStatus& Status, timespec (&times)[2]) {
    // Status.created is not used here, and sub-second parts are set to zero.
    times[0].tv_sec = Status.accessed;
    times[0].tv_nsec = 0;
    times[1].tv_sec = Status.written;
    times[1].tv_nsec = 0;
}

}  // namespace

bool GetFileStatus(const std::string& Path, FileStatus& Status) {
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return false;
    StatusOf(st, Status);
    return true;
}

bool SetFileStatus(const std::string& Path, const FileStatus& Status) {
    timespec times[2];
    TimesOf(Status, times);
    return ::utimensat(AT_FDCWD, Path.c_str(), times, 0) == 0;
}

bool GetFileStatus(int Fd, FileStatus& Status) {
    struct stat st {};
    if (::fstat(Fd, &st) != 0) return false;
    StatusOf(st, Status);
    return true;
}

bool SetFileStatus(int Fd, const FileStatus& Status) {
    timespec times[2];
    TimesOf(Status, times);
    return ::futimens(Fd, times) == 0;
}

TReadResult ReadRegularFile(const std::string& Path, std::size_t Limit, std::string& Bytes) {
    Bytes.clear();
    // Without O_NONBLOCK a FIFO would hold the open until a writer comes.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return TReadResult::CannotOpen;
    struct TClose {
        int fd;
        ~TClose() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // The checks use the opened descriptor, so they describe the file that is actually read, not
    // whatever the path names later.
    if (::fstat(fd, &st) != 0) return TReadResult::ReadError;
    if (!S_ISREG(st.st_mode)) return TReadResult::NotRegular;
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > Limit) return TReadResult::TooLarge;
    Bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    while (true) {
        // One byte past the limit tells a file that grew while it was read.
        const std::size_t room = Limit - Bytes.size();
        // Example with Limit 10 and a 10-byte file: the first read asks for 11 and gets 10, the
        // next asks for 1 and gets 0, and the result is Ok. An eleventh byte would exceed room and
        // give TooLarge.
        const ssize_t n = ::read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes is cleared on every failure, so the caller never sees part of a file.
            Bytes.clear();
            return TReadResult::ReadError;
        }
        if (n == 0) return TReadResult::Ok;
        if (static_cast<std::size_t>(n) > room) {
            Bytes.clear();
            return TReadResult::TooLarge;
        }
        Bytes.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace files
