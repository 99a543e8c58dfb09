#pragma once
// Files and folders of the platform: the temporary folder, unique temporary
// files, the null device, the state directory and file times.
#include <cstddef>
#include <ctime>
#include <string>

#include "platform/Clock.h"
#include "platform/wholefile/WholeFile.h"

namespace files {

// The folder for temporary files, with a trailing "/" as the temporary path
// has one: $TMPDIR (else /tmp) when it is the user's own (owned by the user,
// writable by no one else); else $XDG_RUNTIME_DIR when that is the user's
// own; else a folder of ours, mode 0700, inside the shared one
// ("pellow-<uid>", or a fresh "pellow-<uid>.XXXXXX" when that name is taken).
std::string TempPath();
// Creates a new empty file "<Dir>/<first three bytes of Prefix><unique>.tmp"
// exclusively (mode 0600, never through a link) and returns its path; ""
// when none could be created. The unique part cannot be foreseen.
std::string TempFileName(const std::string& Dir, const std::string& Prefix);
// Creates a new empty file exclusively, mode 0600: false (errno EEXIST) when
// anything, a link too, stands under the name.
bool CreateNewFile(const std::string& Path);
// The device that swallows what is written to it ("NUL", "nul:").
std::string NullDevice();
// Maps the names the units use for the null device to it; other names unchanged.
std::string MapDeviceName(const std::string& Name);

// $PELLOW_HOME, else $XDG_CONFIG_HOME/pellow, else ~/.config/pellow; no trailing "/".
std::string StateDir();
// Whether $PELLOW_HOME is set: the machine-wide files then live in the state directory too.
bool PrivateState();
// The folder of the programs' own files that are neither settings nor
// documents (Pellow's serial log): $PELLOW_HOME when set, which then keeps
// everything, else the desktop's state folder for them,
// $XDG_STATE_HOME/pellow (~/.local/state/pellow); no trailing "/".
std::string StateDataDir();

// The folder of a file's path without a trailing separator; the root stays
// "/", and a bare name has "".
std::string FolderOfFile(const std::string& Path);

bool FileExists(const std::string& Path);
bool DirectoryExists(const std::string& Path);
// Makes the folder and the missing folders above it, each new one with Mode
// (less the umask); true when the folder is there afterwards.
bool ForceDirectories(const std::string& Path, unsigned Mode = 0777);
bool DeleteFile(const std::string& Path);
// Whether both names lead to one existing file (also through links).
bool SameFile(const std::string& A, const std::string& B);
long long FileSize(const std::string& Path);  // -1 when missing
// Sets the modification time; False when the file cannot be touched.
bool SetFileDate(const std::string& Path, TDateTime When);

// A file's status as the programs read and set it, times in whole seconds
// since the epoch. Linux keeps no creation time that a program can set, so
// the last-write time stands for it: reading gives it as both, and setting
// writes the last-write time (and the access time as given), which is what
// a later reading of the creation time then shows.
struct FileStatus {
    std::time_t created = 0;
    std::time_t written = 0;
    std::time_t accessed = 0;
    long long size = 0;
};
bool GetFileStatus(const std::string& Path, FileStatus& Status);
bool SetFileStatus(const std::string& Path, const FileStatus& Status);
// The same for an open file (e.g. one being written whole, before it takes its name).
bool GetFileStatus(int Fd, FileStatus& Status);
bool SetFileStatus(int Fd, const FileStatus& Status);

// What reading a file whole found.
enum class TReadResult {
    Ok,
    CannotOpen,  // missing, not permitted, ...
    NotRegular,  // a folder, a device, a FIFO, a socket (also behind a link)
    TooLarge,    // more than the limit
    ReadError,
};
// Reads a regular file whole, at most Limit bytes. Opening never blocks (a
// FIFO or a device is looked at, not read), and a file larger than the limit,
// or one that grows past it while it is read, is refused unread. Links are
// followed: a link to a regular file is that file.
TReadResult ReadRegularFile(const std::string& Path, std::size_t Limit, std::string& Bytes);

}  // namespace files
