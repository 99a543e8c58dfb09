/*
 * Checks how shell::SplitParameters splits a parameter string, where shell::SiblingProgram looks
 * for a program, and how shell::Execute chooses between opening a target and starting a program.
 * The dispatch tests install a RecordingLauncher through shell::InstallLauncher, so the calls are
 * captured instead of reaching the system. They put the launcher that InstallLauncher returns back
 * in TearDown. The DesktopLauncher tests install the real launcher instead. Small shell scripts
 * written into a temporary home stand in for the started program and for xdg-open, and PATH is
 * pointed at that home so they are found.
 */
#include "platform/Shell.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/App.h"
#include "tests/testkit/TestKit.h"

namespace {

using Args = std::vector<std::string>;

// Pairs one raw parameter string with the arguments it must split into.
struct SplitCase {
    const char* parameters;
    Args expected;
};

TEST(SplitParameters, FollowsTheCommandLineRules) {
    const SplitCase cases[] = {
        {"", {}},
        {"   ", {}},
        {"/TEMP", {"/TEMP"}},
        {"\"/tmp/my fax.TIF\" /TEMP", {"/tmp/my fax.TIF", "/TEMP"}},
        {"  a   b\tc ", {"a", "b", "c"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        {"ab\"c d\"e", {"abc de"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\\\\\\\"b c\"", {"a\\\\b c"}},
        {"\"a\\\\\" b", {"a\\", "b"}},
        {"\"open end", {"open end"}},
        {"tail\\", {"tail\\"}},
        {"\"Grüße/Fax 1.tif\"", {"Grüße/Fax 1.tif"}},
    };
    // Streaming the input names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(shell::SplitParameters(c.parameters), c.expected) << c.parameters;
}

TEST(SiblingProgram, LivesBesideTheRunningProgramWithoutExe) {
    const std::string folder = app::ProgramFolder();
    // A trailing .exe is dropped whatever its case, so a name ending in .EXE loses it too, and a
    // name without it is kept as it is.
    EXPECT_EQ(shell::SiblingProgram("leafor.exe"), folder + "/leafor");
    EXPECT_EQ(shell::SiblingProgram("Echolet.EXE"), folder + "/Echolet");
    EXPECT_EQ(shell::SiblingProgram("pellow"), folder + "/pellow");
}

// Records what reaches the operating system instead of doing it.
class RecordingLauncher : public shell::Launcher {
public:
    // kind is "open" or "start". An "open" call leaves args and directory empty.
    struct Call {
        std::string kind;
        std::string target;
        Args args;
        std::string directory;
    };
    // Holds a reference to the caller's vector, so that vector must outlive the launcher. Every
    // call returns the same answer.
    explicit RecordingLauncher(std::vector<Call>& calls, int answer) : calls_(calls), answer_(answer) {}
    int OpenWithDefault(const std::string& Target) override {
        calls_.push_back({"open", Target, {}, {}});
        return answer_;
    }
    int StartProgram(const std::string& Program, const Args& Arguments, const std::string& Directory) override {
        calls_.push_back({"start", Program, Arguments, Directory});
        return answer_;
    }

private:
    // A reference, so the fixture still sees the calls after InstallLauncher has taken ownership
    // of the launcher.
    std::vector<Call>& calls_;
    int answer_;
};

// Mode 0755 makes Execute treat the file as a program, and 0644 makes it a document to open. The
// chmod result is not checked.
void MakeFile(const std::string& path, const std::string& text, bool executable) {
    testkit::WriteFile(path, text);
    chmod(path.c_str(), executable ? 0755 : 0644);
}

using testkit::ScopedEnv;

class ShellDispatch : public ::testing::Test {
protected:
    // InstallLauncher hands back the launcher it replaces, so that launcher is kept and
    // reinstalled in TearDown for later tests.
    void SetUp() override { previous_ = shell::InstallLauncher(std::make_unique<RecordingLauncher>(calls_, 42)); }
    void TearDown() override { shell::InstallLauncher(std::move(previous_)); }

    testkit::TempHome home_;
    // Declared before previous_, so it is still alive when TearDown's reinstall destroys the
    // recorder that refers to it.
    std::vector<RecordingLauncher::Call> calls_;
    std::unique_ptr<shell::Launcher> previous_;
};

TEST_F(ShellDispatch, UrlsGoToTheDefaultHandler) {
    // The last URL has a colon inside its path and still counts as a URL.
    for (const char* url : {"https://pellow.example.org/", "mailto:bugs@pellow.example.org", "http://x/y:z"}) {
        calls_.clear();
        EXPECT_EQ(shell::Execute(url), shell::Started);
        ASSERT_EQ(calls_.size(), 1u) << url;
        EXPECT_EQ(calls_[0].kind, "open");
        EXPECT_EQ(calls_[0].target, url);
    }
}

TEST_F(ShellDispatch, AnExecutableIsStartedWithItsArguments) {
    const std::string program = home_.Path() + "/viewer";
    MakeFile(program, "#!/bin/sh\n", true);
    // The parameters are split by the SplitParameters rules, and the working folder is passed
    // through unchanged.
    EXPECT_EQ(shell::Execute(program, "\"" + home_.Path() + "/TMP1A2B.TIF\" /TEMP", "/tmp"), shell::Started);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].kind, "start");
    EXPECT_EQ(calls_[0].target, program);
    EXPECT_EQ(calls_[0].args, (Args{home_.Path() + "/TMP1A2B.TIF", "/TEMP"}));
    EXPECT_EQ(calls_[0].directory, "/tmp");
}

TEST_F(ShellDispatch, TheExeNameOfAProgramFindsTheProgram) {
    MakeFile(home_.Path() + "/leafor", "#!/bin/sh\n", true);
    // Only leafor exists on disk, so the .exe name finds it by dropping the extension.
    EXPECT_EQ(shell::Execute(home_.Path() + "/leafor.exe", "/TEMP"), shell::Started);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].target, home_.Path() + "/leafor");
}

TEST_F(ShellDispatch, DocumentsAndFoldersAreOpened) {
    const std::string doc = home_.Path() + "/fax.tif";
    // A non-executable file is opened, and its parameters are dropped.
    MakeFile(doc, "II*\0", false);
    EXPECT_EQ(shell::Execute(doc, "ignored"), shell::Started);
    EXPECT_EQ(shell::Execute(home_.Path()), shell::Started);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].kind, "open");
    EXPECT_EQ(calls_[0].target, doc);
    EXPECT_EQ(calls_[1].kind, "open");
    EXPECT_EQ(calls_[1].target, home_.Path());
}

TEST_F(ShellDispatch, NotepadOpensTheFileInTheTextEditor) {
    // A notepad.exe call, in any case, opens its first parameter with the default handler. With no
    // parameter it returns ErrNoAssociation without calling the launcher.
    EXPECT_EQ(shell::Execute("notepad.exe", "\"/home/me/my Pellow.log\""), shell::Started);
    EXPECT_EQ(shell::Execute("NOTEPAD.EXE", "/home/me/Pellow.log"), shell::Started);
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].kind, "open");
    EXPECT_EQ(calls_[0].target, "/home/me/my Pellow.log");
    EXPECT_EQ(calls_[1].target, "/home/me/Pellow.log");
    EXPECT_EQ(shell::Execute("notepad.exe", ""), shell::ErrNoAssociation);
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(ShellDispatch, MissingFilesAndFoldersAreReportedWithoutStarting) {
    // A missing file gives ErrFileNotFound, a missing folder gives ErrPathNotFound, and an empty
    // target counts as a missing file. None of these reaches the launcher.
    EXPECT_EQ(shell::Execute(home_.Path() + "/leafor.exe", "/TEMP"), shell::ErrFileNotFound);
    EXPECT_EQ(shell::Execute(home_.Path() + "/no/such/leafor", "/TEMP"), shell::ErrPathNotFound);
    EXPECT_EQ(shell::Execute(""), shell::ErrFileNotFound);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(ShellDispatch, ProgramsByNameComeFromPath) {
    const std::string bin = home_.Path() + "/bin";
    std::filesystem::create_directories(bin);
    MakeFile(bin + "/kodakimg", "#!/bin/sh\n", true);
    MakeFile(bin + "/notexec", "#!/bin/sh\n", false);
    // For this scope PATH holds only bin, so nothing outside it can be found by name.
    ScopedEnv path("PATH", bin);
    EXPECT_EQ(shell::Execute("WANGIMG.EXE", "\"/tmp/f.TIF\" /TEMP"), shell::ErrFileNotFound);
    // A file on PATH without the executable bit is not a program, so it is not found.
    EXPECT_EQ(shell::Execute("notexec"), shell::ErrFileNotFound);
    EXPECT_TRUE(calls_.empty());
    // The .EXE is dropped before the PATH search, and the rest of the name keeps its case.
    EXPECT_EQ(shell::Execute("kodakimg.EXE", "\"/tmp/f.TIF\" /TEMP"), shell::Started);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].kind, "start");
    EXPECT_EQ(calls_[0].target, bin + "/kodakimg");
    EXPECT_EQ(calls_[0].args, (Args{"/tmp/f.TIF", "/TEMP"}));
}

TEST_F(ShellDispatch, TheLaunchersAnswerIsPassedOn) {
    // Replaces the recorder for this test only. The recorder returned here is discarded, and
    // TearDown still restores previous_.
    shell::InstallLauncher(std::make_unique<RecordingLauncher>(calls_, shell::ErrNoAssociation));
    EXPECT_EQ(shell::Execute("mailto:bugs@pellow.example.org"), shell::ErrNoAssociation);
}

// The real launcher, with little programs of the test standing in for the
// started program and for xdg-open.
class DesktopLauncher : public ::testing::Test {
protected:
    void SetUp() override { previous_ = shell::InstallLauncher(shell::MakeDesktopLauncher()); }
    void TearDown() override { shell::InstallLauncher(std::move(previous_)); }

    // A script that writes its working folder and its arguments, one a line, to Out.
    std::string Recorder(const std::string& name, const std::string& out) {
        // The script writes to a .part file and renames it when done, so Recorded, which waits for
        // the final name, never reads half a file.
        const std::string path = home_.Path() + "/" + name;
        MakeFile(path, "#!/bin/sh\npwd > '" + out + ".part'\nprintf '%s\\n' \"$@\" >> '" + out + ".part'\nmv '" + out +
                           ".part' '" + out + "'\n",
                 true);
        return path;
    }

    // What the recorder wrote to Path, once it has (within 5 s).
    static std::string Recorded(const std::string& Path) {
        // Polls until the file exists, giving up after the wait. A file never written then reads
        // as whatever ReadFile returns.
        testkit::WaitFor([&] { return std::filesystem::exists(Path); }, 5, 0.01);
        return testkit::ReadFile(Path);
    }

    testkit::TempHome home_;
    std::unique_ptr<shell::Launcher> previous_;
};

TEST_F(DesktopLauncher, StartsAProgramWithArgumentsNeverThroughAShell) {
    const std::string out = home_.Path() + "/args.txt";
    const std::string program = Recorder("viewer", out);
    const std::string work = home_.Path() + "/work";
    std::filesystem::create_directories(work);
    // The target name contains ; and $(touch …). If it passed through a shell, a file named pwned
    // would appear. The check expects the name to arrive literally as one argument.
    const std::string params = "\"" + home_.Path() + "/a b;$(touch " + home_.Path() + "/pwned).TIF\" /TEMP";
    EXPECT_EQ(shell::Execute(program, params, work), shell::Started);
    // The first line is pwd, so it proves the program ran in the working folder.
    EXPECT_EQ(Recorded(out), work + "\n" + home_.Path() + "/a b;$(touch " + home_.Path() + "/pwned).TIF\n/TEMP\n");
    EXPECT_FALSE(std::filesystem::exists(home_.Path() + "/pwned"));
}

TEST_F(DesktopLauncher, OpensWithXdgOpenFromPath) {
    const std::string out = home_.Path() + "/opened.txt";
    Recorder("xdg-open", out);
    // The home comes first, so the recording xdg-open is found. /usr/bin and /bin stay on PATH for
    // the mv the script runs.
    ScopedEnv path("PATH", home_.Path() + ":/usr/bin:/bin");
    EXPECT_EQ(shell::Execute("https://pellow.example.org/"), shell::Started);
    const std::string seen = Recorded(out);
    // The output begins with the pwd line, so the URL is preceded by a newline.
    EXPECT_NE(seen.find("\nhttps://pellow.example.org/\n"), std::string::npos) << seen;
}

// xdg-open's verdict is waited for: where no program opens the target it
// ends at once with its failure; one still busy after the wait is opening it.
TEST_F(DesktopLauncher, XdgOpensVerdictDecides) {
    // Exit 0 means Started. Exit 3 or 4 means no association, and exit 2 means file not found.
    // Being killed means no association. Still running after the wait means Started.
    const struct {
        const char* body;
        int answer;
    } cases[] = {
        {"exit 0", shell::Started},         {"exit 3", shell::ErrNoAssociation},
        {"exit 4", shell::ErrNoAssociation}, {"exit 2", shell::ErrFileNotFound},
        {"kill -9 $$", shell::ErrNoAssociation}, {"sleep 2", shell::Started},
    };
    // The default wait is 3 s. It is shortened to 500 ms so that sleep 2 outlasts it, and restored
    // after the loop.
    const auto wait = shell::OpenWait();
    EXPECT_EQ(wait, std::chrono::seconds(3));
    shell::SetOpenWait(std::chrono::milliseconds(500));
    ScopedEnv path("PATH", home_.Path() + ":/usr/bin:/bin");
    for (const auto& c : cases) {
        MakeFile(home_.Path() + "/xdg-open", std::string("#!/bin/sh\n") + c.body + "\n", true);
        // notepad.exe goes through the open path, so the scripted xdg-open decides the answer.
        EXPECT_EQ(shell::Execute("notepad.exe", "\"" + home_.Path() + "/Pellow.log\""), c.answer) << c.body;
    }
    shell::SetOpenWait(wait);
}

TEST_F(DesktopLauncher, WithoutADefaultHandlerNothingOpens) {
    // PATH holds only the home, which has no xdg-open, so nothing can open the URL.
    ScopedEnv path("PATH", home_.Path());
    EXPECT_EQ(shell::Execute("mailto:bugs@pellow.example.org"), shell::ErrNoAssociation);
}

TEST_F(DesktopLauncher, AMissingWorkingFolderIsAPathError) {
    const std::string program = Recorder("viewer", home_.Path() + "/never.txt");
    // The working folder is missing, so the result is a path error, and the recorder never runs.
    EXPECT_EQ(shell::Execute(program, "", home_.Path() + "/gone"), shell::ErrPathNotFound);
}

TEST_F(DesktopLauncher, AFileThatCannotRunIsReported) {
    const std::string broken = home_.Path() + "/broken";
    // The shebang names an interpreter that does not exist, so the file cannot run and
    // ErrBadFormat is returned.
    MakeFile(broken, "#!" + home_.Path() + "/no-interpreter\n", true);
    EXPECT_EQ(shell::Execute(broken), shell::ErrBadFormat);
}

// The verdict of xdg-open on what it was given: its exit status, or that it
// still runs (the document's program in it) once the wait is over.
TEST_F(DesktopLauncher, TheOpenersEndTellsWhetherTheDocumentWasOpened) {
    // Static, because QCoreApplication keeps references to argc and argv. An application is made
    // only when none exists, and it is destroyed at the end of the test.
    static int argc = 1;
    static char name[] = "shell-test";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    ScopedEnv path("PATH", home_.Path() + ":/usr/bin:/bin");
    const std::string opener = home_.Path() + "/xdg-open";
    const std::string page = home_.Path() + "/MurmelEn2.htm";
    struct Case {
        const char* script;  // the body of the opener
        bool opened;
        int atMostMs;   // the verdict comes within
        int settleMs;   // the opener's end after the verdict, which changes nothing
    };
    const Case cases[] = {
        {"exit 0", true, 5000, 0},
        {"echo 'xdg-open: no method available' >&2; exit 3", false, 5000, 0},
        {"exit 4", false, 5000, 0},
        {"sleep 2", true, 1500, 2500},  // the browser runs in it: opened once the wait is over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MakeFile(opener, std::string("#!/bin/sh\n") + c.script + "\n", true);
        std::optional<bool> verdict;
        QElapsedTimer took;
        took.start();
        // The verdict arrives through the callback. The check inside it fails if the callback runs
        // more than once.
        shell::CurrentLauncher().OpenWithDefaultThen(page, 500, [&](bool Opened) {
            EXPECT_FALSE(verdict) << "told twice";
            verdict = Opened;
        });
        while (!verdict && took.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(verdict) << "no verdict";
        EXPECT_EQ(*verdict, c.opened);
        // For sleep 2, the verdict must come once the 500 ms wait is over, well before the script
        // ends.
        EXPECT_LT(took.elapsed(), c.atMostMs);
        // Keeps pumping until the sleeping opener has ended, so its exit cannot count as a second
        // verdict while the next case rewrites the script.
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < c.settleMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Without xdg-open the verdict comes at once.
    ScopedEnv none("PATH", home_.Path());
    std::filesystem::remove(opener);
    std::optional<bool> verdict;
    // With no opener on PATH, the callback runs before OpenWithDefaultThen returns, without any
    // event pumping.
    shell::CurrentLauncher().OpenWithDefaultThen(page, 500, [&](bool Opened) { verdict = Opened; });
    EXPECT_EQ(verdict, std::optional<bool>(false));
}

}  // namespace
