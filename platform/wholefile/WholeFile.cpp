#include "platform/wholefile/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace files {

namespace {

// Keeps errno across the clean-up after a failure, so that the caller sees
// why the write failed and not why an unlink did.
class TKeepErrno {
public:
    TKeepErrno() : saved_(errno) {}
    ~TKeepErrno() { errno = saved_; }
    TKeepErrno(const TKeepErrno&) = delete;
    TKeepErrno& operator=(const TKeepErrno&) = delete;

private:
    int saved_;
};

std::string FolderOf(const std::string& Path) {
    const auto slash = Path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return Path.substr(0, slash);
}

std::string NameOf(const std::string& Path) {
    const auto slash = Path.rfind('/');
    return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// A file that exists keeps its mode; a link, a missing file or anything
// else at the name gets the mode of a new file.
mode_t ModeFor(const std::string& Path, const TReplaceOptions& Options) {
    struct stat st {};
    if (::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return Options.newMode >= 0 ? static_cast<mode_t>(Options.newMode) & 07777 : DefaultFileMode();
}

// Without the folder's sync a power loss may undo the rename, which leaves
// the previous whole file; the new one is then lost but nothing is cut, so
// a folder that cannot be synced does not fail the write.
void SyncFolder(const std::string& Folder) {
    const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

bool WriteBytes(int Fd, const void* Data, std::size_t Size) {
    const auto* p = static_cast<const unsigned char*>(Data);
    std::size_t done = 0;
    while (done < Size) {
        const ssize_t n = ::write(Fd, p + done, Size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

unsigned DefaultFileMode() {
    unsigned mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                mask = static_cast<unsigned>(std::strtoul(line + 6, nullptr, 8)) & 0777;
                break;
            }
        }
        std::fclose(status);
    }
    return 0666u & ~mask;
}

bool ReplaceFile(const std::string& Path, const TFileWriter& Write, const TReplaceOptions& Options) {
    if (Path.empty() || Path.back() == '/') {
        errno = EISDIR;
        return false;
    }
    const std::string folder = FolderOf(Path);
    // mkostemp creates the name exclusively with mode 0600: a link or any
    // file planted there makes it pick another name, never opens it.
    std::string work = folder + "/." + NameOf(Path) + ".XXXXXX";
    const int fd = ::mkostemp(work.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const mode_t mode = ModeFor(Path, Options);
    bool written = false;
    try {
        errno = 0;
        written = Write(fd);
    } catch (...) {
        ::unlink(work.c_str());
        ::close(fd);
        throw;
    }
    if (!written && errno == 0) errno = EIO;
    const bool whole = written && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!whole || ::rename(work.c_str(), Path.c_str()) != 0) {
        TKeepErrno keep;
        ::unlink(work.c_str());
        ::close(fd);
        return false;
    }
    SyncFolder(folder);
    if (Options.keepOpen)
        *Options.keepOpen = fd;
    else
        ::close(fd);
    return true;
}

bool ReplaceFile(const std::string& Path, std::string_view Bytes, const TReplaceOptions& Options) {
    return ReplaceFile(
        Path, [&](int fd) { return WriteBytes(fd, Bytes.data(), Bytes.size()); }, Options);
}

}  // namespace files
