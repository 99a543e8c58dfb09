#pragma once
// Writing a file whole. A unit of its own that needs nothing but the C
// library, so that the imaging library, which links no other code of ours,
// writes its files the same one way as the programs do.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace files {

// Writes all the bytes to the descriptor, through short writes and
// interruptions; false (errno set) on a write error.
bool WriteBytes(int Fd, const void* Data, std::size_t Size);

// Fills the new file through its descriptor and leaves it open; false, or
// an exception, abandons the file (errno should tell why it failed).
using TFileWriter = std::function<bool(int Fd)>;

struct TReplaceOptions {
    // The mode of a file that does not exist yet; below 0: the mode a new
    // file gets by default (0666 less the process's umask).
    int newMode = -1;
    // When set, the written file stays open after the rename: its descriptor
    // is stored here and the caller closes it (e.g. to keep a lock on it or to
    // learn its identity); otherwise the file is closed.
    int* keepOpen = nullptr;
};

// Writes the file at Path whole: the writer fills a new file created beside
// it (exclusively, never through a link, mode 0600 while it is written), its
// data reach the disk, it gets the mode of the file it replaces (the default
// or given mode when there is none), then it takes the name and the folder
// is synced. A failure or a kill at any point leaves the file of that name as
// it was; a kill may leave the hidden work file ".<name>.XXXXXX" beside it. A
// link at Path is replaced by the file, never written through.
// False with errno set on failure.
bool ReplaceFile(const std::string& Path, const TFileWriter& Write, const TReplaceOptions& Options = {});
bool ReplaceFile(const std::string& Path, std::string_view Bytes, const TReplaceOptions& Options = {});

// The mode a new file gets by default: 0666 less the process's umask, read
// without changing the umask (which would race with other threads).
unsigned DefaultFileMode();

}  // namespace files
