/*
 * Checks files::ReplaceFile, expected to write new contents into a hidden work file beside the
 * target and put that at the target's name, and files::ReadRegularFile, a bounded read of regular
 * files only. Names and ModeOf let tests see leftover work files and the modes given. ScopedUmask
 * fixes the umask that default modes derive from. A child killed mid-write shows the old file
 * survives.
 */
#include "platform/wholefile/WholeFile.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/Files.h"
#include "tests/testkit/TestKit.h"

namespace {

// Leaves out . and .., and gives an empty set for a folder that cannot be opened. A set makes
// comparisons independent of readdir's order.
std::set<std::string> Names(const std::string& Folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(Folder.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        closedir(d);
    }
    return names;
}

// lstat reads a symlink itself, not its target. Masking with 07777 keeps the permission, setuid,
// setgid and sticky bits and drops the file type; on failure the zeroed stat gives 0.
mode_t ModeOf(const std::string& Path) {
    struct stat st {};
    EXPECT_EQ(lstat(Path.c_str(), &st), 0) << Path;
    return st.st_mode & 07777;
}

// Sets the umask for the scope.
class ScopedUmask {
public:
    // umask returns the previous mask, which is kept so the destructor restores it; copying is
    // deleted so it is restored only once.
    explicit ScopedUmask(mode_t mask) : old_(umask(mask)) {}
    ~ScopedUmask() { umask(old_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t old_;
};

// With umask 027 the default mode is 0666 & ~027 = 0640. newMode overrides it for a file that did
// not exist, and no work file is left beside the two.
TEST(WholeFile, ANewFileGetsTheDefaultModeOrTheOneGivenAndNothingElseIsLeft) {
    testkit::TempHome home;
    const ScopedUmask mask(027);
    EXPECT_EQ(files::DefaultFileMode(), 0640u);
    const std::string path = home.Path() + "/greeting.gsm";
    ASSERT_TRUE(files::ReplaceFile(path, std::string_view("new bytes")));
    EXPECT_EQ(testkit::ReadFile(path), "new bytes");
    EXPECT_EQ(ModeOf(path), 0640u);
    const std::string other = home.Path() + "/private.tif";
    files::TReplaceOptions options;
    options.newMode = 0600;
    ASSERT_TRUE(files::ReplaceFile(other, std::string_view("x"), options));
    EXPECT_EQ(ModeOf(other), 0600u);
    EXPECT_EQ(Names(home.Path()), (std::set<std::string>{"greeting.gsm", "private.tif"}));
}

// newMode 0600 is ignored because the file exists, so 0604 stays. The hard link still reads the
// old, longer bytes, so the name now leads to a new file rather than the old one truncated.
TEST(WholeFile, AnExistingFileKeepsItsModeAndIsReplacedNotWrittenInPlace) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/greeting.gsm";
    testkit::WriteFile(path, "old greeting, longer than the new one");
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    // A second name of the old file shows that its bytes stay as they were.
    const std::string second = home.Path() + "/hard";
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    files::TReplaceOptions options;
    options.newMode = 0600;
    ASSERT_TRUE(files::ReplaceFile(path, std::string_view("new"), options));
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(ModeOf(path), 0604u);
    EXPECT_EQ(testkit::ReadFile(second), "old greeting, longer than the new one");
}

// The symlink itself becomes a regular file whose mode, 0666 & ~077 = 0600, comes from the umask;
// the file it pointed to keeps its bytes.
TEST(WholeFile, ALinkAtTheNameIsReplacedAndWhatItLeadsToIsUntouched) {
    testkit::TempHome home;
    const std::string victim = home.Path() + "/victim", path = home.Path() + "/Voic0002.wav";
    testkit::WriteFile(victim, "someone else's file");
    ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    const ScopedUmask mask(077);
    ASSERT_TRUE(files::ReplaceFile(path, std::string_view("RIFF")));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "a link's target lends no mode";
    EXPECT_EQ(testkit::ReadFile(path), "RIFF");
    EXPECT_EQ(testkit::ReadFile(victim), "someone else's file");
}

TEST(WholeFile, TheWorkFileIsNewPrivateAndHiddenBesideTheTarget) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/fax.tif";
    testkit::WriteFile(path, "old");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string seen;
    // The writer sees a fresh work file (one link, size 0) at 0600 whatever the target's 0644, and
    // while it runs the folder holds one other name.
    ASSERT_TRUE(files::ReplaceFile(path, [&](int fd) {
        struct stat st {};
        EXPECT_EQ(fstat(fd, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(st.st_size, 0);
        for (const std::string& n : Names(home.Path()))
            if (n != "fax.tif") seen = n;
        return files::WriteBytes(fd, "new", 3);
    }));
    // rfind from position 0 can only match at the start, so this checks that the work file's name
    // begins with ".fax.tif.".
    EXPECT_EQ(seen.rfind(".fax.tif.", 0), 0u) << seen;
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(Names(home.Path()), (std::set<std::string>{"fax.tif"}));
}

TEST(WholeFile, AFailedWriterLeavesTheOldFileAndNoWorkFile) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/greeting.gsm";
    testkit::WriteFile(path, "old greeting");
    errno = 0;
    EXPECT_FALSE(files::ReplaceFile(path, [](int fd) {
        files::WriteBytes(fd, "half", 4);
        errno = ENOSPC;
        return false;
    }));
    // The writer's ENOSPC survives removal of the work file, and the old contents are as before.
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(testkit::ReadFile(path), "old greeting");
    EXPECT_EQ(Names(home.Path()), (std::set<std::string>{"greeting.gsm"}));
    // A writer that says nothing of why still fails with a reason.
    errno = 0;
    EXPECT_FALSE(files::ReplaceFile(path, [](int) { return false; }));
    EXPECT_NE(errno, 0);
    EXPECT_FALSE(files::ReplaceFile(home.Path() + "/missing/x.gsm", std::string_view("x")));
    EXPECT_EQ(errno, ENOENT);
}

TEST(WholeFile, AWriterKilledMidwayLeavesTheOldFileByteForByte) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/greeting.gsm";
    const std::string old(5000, '\x5a');
    testkit::WriteFile(path, old);
    // The child writes 2000 bytes and then kills itself inside the writer, so no cleanup can run;
    // the parent checks the old 5000 bytes byte for byte.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        files::ReplaceFile(path, [](int fd) {
            const std::string half(2000, '\x11');
            files::WriteBytes(fd, half.data(), half.size());
            raise(SIGKILL);
            return true;
        });
        // _exit, not exit, keeps the child from running atexit handlers or flushing stdio buffers
        // copied from the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(testkit::ReadFile(path), old);
}

TEST(WholeFile, TheFileCanStayOpenForTheCaller) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/hive";
    int fd = -1;
    files::TReplaceOptions options;
    // The caller must close the descriptor it receives. Its inode matching the name's shows it is
    // the file now in place.
    options.keepOpen = &fd;
    ASSERT_TRUE(files::ReplaceFile(path, std::string_view("data"), options));
    ASSERT_GE(fd, 0);
    struct stat open {}, named {};
    EXPECT_EQ(fstat(fd, &open), 0);
    EXPECT_EQ(stat(path.c_str(), &named), 0);
    EXPECT_EQ(open.st_ino, named.st_ino);
    close(fd);
}

// A limit equal to the size reads the file, one byte short gives TooLarge, and 0 suits an empty
// file. Links to regular files are followed. Opening a FIFO for reading with no writer blocks by
// default, so the FIFO case also shows the call returns.
TEST(ReadRegularFile, ReadsOnlyRegularFilesUpToTheLimitAndNeverBlocks) {
    testkit::TempHome home;
    const std::string h = home.Path();
    testkit::WriteFile(h + "/ten", "0123456789");
    testkit::WriteFile(h + "/empty", "");
    ASSERT_EQ(symlink((h + "/ten").c_str(), (h + "/link-to-ten").c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", (h + "/zero.wav").c_str()), 0);
    ASSERT_EQ(mkfifo((h + "/fifo.wav").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((h + "/folder.wav").c_str(), 0700), 0);
    using R = files::TReadResult;
    const struct {
        std::string path;
        std::size_t limit;
        R result;
        std::string bytes;
    } cases[] = {
        {h + "/ten", 10, R::Ok, "0123456789"},
        {h + "/ten", 100, R::Ok, "0123456789"},
        {h + "/link-to-ten", 10, R::Ok, "0123456789"},
        {h + "/empty", 0, R::Ok, ""},
        {h + "/ten", 9, R::TooLarge, ""},
        {h + "/zero.wav", 1000, R::NotRegular, ""},
        {"/dev/zero", 1000, R::NotRegular, ""},
        {h + "/fifo.wav", 1000, R::NotRegular, ""},
        {h + "/folder.wav", 1000, R::NotRegular, ""},
        {h + "/missing.wav", 1000, R::CannotOpen, ""},
    };
    for (const auto& c : cases) {
        // Preset so each case shows that bytes ends as expected, empty on every failure, rather
        // than keeping stale contents.
        std::string bytes = "left over";
        EXPECT_EQ(files::ReadRegularFile(c.path, c.limit, bytes), c.result) << c.path << " " << c.limit;
        EXPECT_EQ(bytes, c.bytes) << c.path;
    }
}

}  // namespace
