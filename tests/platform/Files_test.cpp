/*
 * Checks the file helpers against real files in a temporary home: splitting paths, comparing two
 * paths by the file they reach, finding size and kind, and making, deleting and dating files and
 * folders. The temporary folder and its files must be the user's own, with mode 0700 for folders
 * and 0600 for files, and must never be made through a symbolic link. The same folder must come
 * back when it is asked for twice. The state folders follow PELLOW_HOME, then the XDG variables,
 * then HOME, with trailing slashes dropped. ScopedEnv sets a variable for one case, or unsets it
 * when given nullptr.
 */
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <optional>
#include <set>

#include "tests/testkit/TestKit.h"

namespace {

using testkit::ScopedEnv;

// Only the part after the last slash is cut, so a trailing slash just drops itself and a file in
// the root keeps "/".
TEST(Files, FolderOfAFileKeepsOnlyTheRootsSeparator) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/me/fax.tif", "/home/me"}, {"/fax.tif", "/"}, {"fax.tif", ""}, {"/a/b/", "/a/b"}, {"a/b", "a"}};
    for (const auto& [path, folder] : cases) EXPECT_EQ(files::FolderOfFile(path), folder) << path;
}

TEST(Files, SameFileFollowsLinksAndNeedsBothFiles) {
    testkit::TempHome home;
    const std::string a = home.Path() + "/a", b = home.Path() + "/b", link = home.Path() + "/link";
    testkit::WriteFile(a, "x");
    testkit::WriteFile(b, "x");
    ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
    EXPECT_TRUE(files::SameFile(a, a));
    EXPECT_TRUE(files::SameFile(a, link));
    // The path climbs out of the home folder with .. and back in by its last name, so both paths
    // name the same file.
    EXPECT_TRUE(files::SameFile(home.Path() + "/../" + home.Path().substr(home.Path().rfind('/') + 1) + "/a", a));
    EXPECT_FALSE(files::SameFile(a, b));
    EXPECT_FALSE(files::SameFile(a, home.Path() + "/missing"));
    // A missing file matches nothing, even when both paths are equal.
    EXPECT_FALSE(files::SameFile(home.Path() + "/missing", home.Path() + "/missing"));
}

}  // namespace

// The temporary folder is the user's alone: $TMPDIR when it is the user's
// own, else the runtime folder, else a 0700 folder of ours inside the shared
// one (a fresh one when someone else planted something under its name).
TEST(Files, TempPathIsAFolderOfTheUsersOwnWithATrailingSlash) {
    testkit::TempHome home;
    const std::string own = home.Path() + "/own", run = home.Path() + "/run", shared = home.Path() + "/shared";
    const std::string planted = home.Path() + "/planted", victim = home.Path() + "/victim";
    // shared and planted are then made world-writable and sticky like a shared temporary folder,
    // and TempPath does not use them as they stand.
    for (const std::string& d : {own, run, shared, planted, victim}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    ASSERT_EQ(chmod(planted.c_str(), 01777), 0);
    const std::string mine = "pellow-" + std::to_string(geteuid());
    // A link with the name TempPath would pick leads into victim.
    ASSERT_EQ(symlink(victim.c_str(), (planted + "/" + mine).c_str()), 0);
    const std::string unset = "(unset)";
    const struct {
        std::string tmpdir, runtime;
        std::string path;  // "" for a fresh private folder in the shared one
    } cases[] = {
        {own, run, own + "/"},
        {own + "/", unset, own + "/"},
        {shared, run, run + "/"},
        {shared, "", shared + "/" + mine + "/"},
        {shared, shared, shared + "/" + mine + "/"},
        {planted, unset, ""},
        {"/scratch/no-such-folder", unset, "/scratch/no-such-folder/"},
    };
    for (const auto& c : cases) {
        ScopedEnv tmp("TMPDIR", c.tmpdir.c_str());
        // "(unset)" removes XDG_RUNTIME_DIR, while an empty string sets it empty; with a shared
        // TMPDIR, either one makes TempPath fall back to a folder of its own inside the shared
        // one.
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime == unset ? nullptr : c.runtime.c_str());
        const std::string path = files::TempPath();
        SCOPED_TRACE(c.tmpdir + " " + c.runtime + " -> " + path);
        if (!c.path.empty()) {
            EXPECT_EQ(path, c.path);
        } else {
            // The fresh folder's name starts with the usual name and a dot, since the usual name
            // is taken by the link.
            EXPECT_EQ(path.rfind(planted + "/" + mine + ".", 0), 0u);
            EXPECT_EQ(path.back(), '/');
        }
        struct stat st {};
        // Only folders that TempPath made inside the test home are checked; lstat on the path
        // without its slash sees a link as a link, not as the folder it leads to.
        if (path.rfind(home.Path(), 0) == 0 && path != own + "/" && path != run + "/") {
            ASSERT_EQ(lstat(path.substr(0, path.size() - 1).c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0700u);
            EXPECT_EQ(st.st_uid, geteuid());
        }
        // The same folder for the whole run.
        EXPECT_EQ(files::TempPath(), path);
    }
    // Nothing was made through the planted link.
    EXPECT_TRUE(std::filesystem::is_empty(victim));
}

TEST(Files, TheFilesMadeThereAreNewPrivateAndNeverThroughALink) {
    testkit::TempHome home;
    const std::string path = home.Path() + "/TMP1A2B.TIF", victim = home.Path() + "/victim";
    testkit::WriteFile(victim, "x");
    ASSERT_TRUE(files::CreateNewFile(path));
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    // A new file is empty and readable and writable by its owner alone.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(files::CreateNewFile(path)) << "an existing file";
    ASSERT_EQ(symlink(victim.c_str(), (home.Path() + "/TMP0000.TIF").c_str()), 0);
    ASSERT_EQ(symlink((home.Path() + "/nowhere").c_str(), (home.Path() + "/TMP0001.TIF").c_str()), 0);
    // A link is refused whether it leads to a file or nowhere, and a dangling link is not followed
    // to create its target.
    EXPECT_FALSE(files::CreateNewFile(home.Path() + "/TMP0000.TIF")) << "a link";
    EXPECT_FALSE(files::CreateNewFile(home.Path() + "/TMP0001.TIF")) << "a dangling link";
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/nowhere"));
    EXPECT_EQ(testkit::ReadFile(victim), "x");
    const std::string unique = files::TempFileName(home.Path(), "TMP");
    ASSERT_EQ(lstat(unique.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(Files, TempFileNameCreatesANewEmptyFileWithThreeBytesOfThePrefix) {
    testkit::TempHome home;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        // The prefix is cut to its first three bytes: TMP, four hex digits and .tmp make 11
        // characters.
        const std::string path = files::TempFileName(home.Path(), "TMPLONG");
        ASSERT_FALSE(path.empty());
        const std::string name = path.substr(home.Path().size() + 1);
        ASSERT_EQ(name.size(), 11u) << name;
        EXPECT_EQ(name.substr(0, 3), "TMP");
        EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF", 3), 7u) << name;
        EXPECT_EQ(name.substr(7), ".tmp");
        EXPECT_EQ(files::FileSize(path), 0);
        names.insert(path);
    }
    EXPECT_EQ(names.size(), 20u) << "every name is new";
    // A folder given with a trailing slash and an empty prefix still gives a file in that folder;
    // a missing folder gives an empty name.
    EXPECT_EQ(files::TempFileName(home.Path() + "/", "").rfind(home.Path() + "/", 0), 0u);
    EXPECT_EQ(files::TempFileName(home.Path() + "/missing", "TMP"), "");
}

TEST(Files, TheNullDeviceAndItsNames) {
    EXPECT_EQ(files::NullDevice(), "/dev/null");
    // NUL in any case, with or without a colon, names the null device; anything else, an empty
    // name included, passes through unchanged.
    for (const char* name : {"NUL", "nul", "Nul:", "nul:"}) EXPECT_EQ(files::MapDeviceName(name), "/dev/null") << name;
    for (const char* name : {"NULL", "nul.txt", "/tmp/NUL", ""}) EXPECT_EQ(files::MapDeviceName(name), name) << name;
}

TEST(Files, StateDirFollowsPellowHomeThenXdgThenHome) {
    ScopedEnv home("HOME", "/home/me");
    {
        // Trailing slashes are dropped, and a set PELLOW_HOME marks the state as private.
        ScopedEnv p("PELLOW_HOME", "/run/pellow//");
        EXPECT_EQ(files::StateDir(), "/run/pellow");
        EXPECT_TRUE(files::PrivateState());
    }
    ScopedEnv p("PELLOW_HOME", nullptr);
    EXPECT_FALSE(files::PrivateState());
    {
        ScopedEnv x("XDG_CONFIG_HOME", "/home/me/cfg");
        EXPECT_EQ(files::StateDir(), "/home/me/cfg/pellow");
    }
    // An empty XDG_CONFIG_HOME counts as unset, so the folder falls back to .config under HOME.
    ScopedEnv x("XDG_CONFIG_HOME", "");
    EXPECT_EQ(files::StateDir(), "/home/me/.config/pellow");
}

TEST(Files, TheProgramsOwnFilesGoUnderPellowHomeElseTheDesktopsStateFolder) {
    const struct {
        const char* pellowHome;  // nullptr: not set
        const char* stateHome;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/run/pellow", "/home/me/state", "/home/me", "/run/pellow"},  // everything stays under PELLOW_HOME
        {"/run/pellow//", nullptr, "/home/me", "/run/pellow"},
        {nullptr, "/home/me/state", "/home/me", "/home/me/state/pellow"},
        {"", "/var/state/me/", "/home/me", "/var/state/me/pellow"},  // an empty PELLOW_HOME counts as unset
        {nullptr, nullptr, "/home/me", "/home/me/.local/state/pellow"},
        {nullptr, "", "/home/me/", "/home/me/.local/state/pellow"},
        {nullptr, "state", "/home/me", "/home/me/.local/state/pellow"},  // a relative path is no base folder
        {nullptr, nullptr, nullptr, "./.local/state/pellow"},
    };
    for (const auto& c : cases) {
        ScopedEnv p("PELLOW_HOME", c.pellowHome);
        ScopedEnv x("XDG_STATE_HOME", c.stateHome);
        ScopedEnv h("HOME", c.home);
        // The message shows - for a variable that is not set.
        EXPECT_EQ(files::StateDataDir(), c.folder)
            << (c.pellowHome ? c.pellowHome : "-") << " " << (c.stateHome ? c.stateHome : "-") << " "
            << (c.home ? c.home : "-");
    }
}

TEST(Files, ForcedFoldersGetTheModeAskedFor) {
    testkit::TempHome home;
    // With the umask fixed at 022, the default mode comes out as 0755; the explicit 0700 is
    // checked on the made parent a as well as on b.
    const mode_t old = umask(022);
    EXPECT_TRUE(files::ForceDirectories(home.Path() + "/a/b", 0700));
    EXPECT_TRUE(files::ForceDirectories(home.Path() + "/c"));
    umask(old);
    for (const auto& [folder, mode] : {std::pair{"/a", 0700}, std::pair{"/a/b", 0700}, std::pair{"/c", 0755}}) {
        struct stat st {};
        ASSERT_EQ(stat((home.Path() + folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(mode)) << folder;
    }
}

TEST(Files, ExistenceSizeFoldersAndDeletion) {
    testkit::TempHome home;
    const std::string file = home.Path() + "/a.txt";
    EXPECT_FALSE(files::FileExists(file));
    EXPECT_EQ(files::FileSize(file), -1);
    testkit::WriteFile(file, "12345");
    EXPECT_TRUE(files::FileExists(file));
    EXPECT_FALSE(files::DirectoryExists(file));
    EXPECT_EQ(files::FileSize(file), 5);
    EXPECT_FALSE(files::FileExists(home.Path())) << "a folder is no file";
    EXPECT_TRUE(files::DirectoryExists(home.Path()));
    EXPECT_TRUE(files::ForceDirectories(home.Path() + "/x/y/z"));
    EXPECT_TRUE(files::DirectoryExists(home.Path() + "/x/y/z"));
    // Making a folder under a file fails rather than replacing the file.
    EXPECT_FALSE(files::ForceDirectories(file + "/sub")) << "a file is in the way";
    EXPECT_TRUE(files::DeleteFile(file));
    EXPECT_FALSE(files::DeleteFile(file));
    EXPECT_FALSE(files::DeleteFile(home.Path() + "/x")) << "folders are not deleted as files";
}

TEST(Files, SetFileDateSetsTheLocalModificationTime) {
    testkit::TempHome home;
    const std::string file = home.Path() + "/fax.tif";
    testkit::WriteFile(file, "x");
    ASSERT_TRUE(files::SetFileDate(file, EncodeDate(2001, 3, 4) + EncodeTime(5, 6, 7, 0)));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    std::tm tm{};
    // The file time is read back in local time, since SetFileDate takes a local date.
    localtime_r(&st.st_mtime, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2001);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 4);
    EXPECT_EQ(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec, 50607);
    EXPECT_FALSE(files::SetFileDate(home.Path() + "/missing", EncodeDate(2001, 3, 4)));
}

TEST(Files, FileStatusSetsTheLastWriteTimeThatStandsForTheCreationTime) {
    testkit::TempHome home;
    const std::string file = home.Path() + "/Voic0001.wav";
    testkit::WriteFile(file, std::string(100, 'x'));
    files::FileStatus st;
    ASSERT_TRUE(files::GetFileStatus(file, st));
    EXPECT_EQ(st.size, 100);
    // A new file's creation time is its last write time, and that time is within 5 s of now.
    EXPECT_EQ(st.created, st.written);
    EXPECT_LE(std::llabs(static_cast<long long>(st.written - std::time(nullptr))), 5);
    st.created = st.written = 986353567;  // 2001-04-04 03:06:07 UTC
    st.accessed = 1000000000;
    // Created and written are set to one value and accessed to another, and all three must read
    // back as set.
    ASSERT_TRUE(files::SetFileStatus(file, st));
    files::FileStatus again;
    ASSERT_TRUE(files::GetFileStatus(file, again));
    EXPECT_EQ(again.created, 986353567);
    EXPECT_EQ(again.written, 986353567);
    EXPECT_EQ(again.accessed, 1000000000);
    EXPECT_FALSE(files::GetFileStatus(home.Path() + "/missing", again));
    EXPECT_FALSE(files::SetFileStatus(home.Path() + "/missing", st));
}
