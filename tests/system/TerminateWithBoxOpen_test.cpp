// SIGTERM (a log-out, kill, a session manager) while a box or a dialog of a
// program is open on a real display: each of the four programs ends within a
// second, as it does with nothing open, its close handlers run, and the
// registry and the files it wrote stay whole. Each program runs on a private
// X server with a window manager and a panel with a notification area, its
// boxes and dialogs the real ones (no scripted answers), reached by the keys
// a user presses.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/testkit/Desktop.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"
#include "tests/viewer/FaxFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

class TerminateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        testkit::Desktop::Options options;
        options.Tray = true;
        desktop_ = new testkit::Desktop(options);
    }
    static void TearDownTestSuite() {
        delete desktop_;
        desktop_ = nullptr;
    }
    void SetUp() override {
        if (!desktop_->Missing().empty()) GTEST_SKIP() << desktop_->Missing();
        ASSERT_TRUE(desktop_->Error().empty()) << desktop_->Error();
        std::filesystem::create_directories(home.Path() + "/registry");
    }
    void TearDown() override { program.reset(); }

    // Starts Argv on the desktop in English, its output beside the state.
    void Start(const std::vector<std::string>& Argv) {
        testkit::EnvChanges env = desktop_->Env();
        env["HOME"] = home.Path();
        env["LANG"] = "C";
        env["LC_ALL"] = std::nullopt;
        env["LC_MESSAGES"] = std::nullopt;
        env["PELLOW_UI_LOG"] = std::nullopt;
        env["PELLOW_UI_ANSWERS"] = std::nullopt;
        // The second is the program's: a sanitizer build's leak scan at exit
        // adds a quarter of a second of its own (the new paths are scanned
        // for leaks in the platform's tests).
        env["ASAN_OPTIONS"] = "detect_leaks=0:abort_on_error=0";
        program = std::make_unique<testkit::Program>(
            Argv, testkit::Program::Options{env, home.Path() + "/output.txt", -1, home.Path()});
    }
    // A window titled Title (a regular expression) of the program, waited for.
    std::string Window(const std::string& Title) {
        const std::string id = desktop_->WaitForWindow(Title, 60);
        EXPECT_FALSE(id.empty()) << "no window " << Title << "; output: " << Output();
        return id;
    }
    // SIGTERM, and the end waited for: the exit code (-1 when it runs on)
    // and the seconds it took.
    struct TEnd {
        int code = -1;
        double seconds = 0;
    };
    TEnd Terminate() {
        const auto asked = Clock::now();
        program->Signal(SIGTERM);
        TEnd end;
        end.code = program->Wait(1.0);
        end.seconds = std::chrono::duration<double>(Clock::now() - asked).count();
        if (end.code < 0) {
            // Gone in the end, so the next test has the screen to itself.
            program->Stop(5);
        }
        return end;
    }
    std::string Output() const { return testkit::ReadFile(home.Path() + "/output.txt"); }
    std::string Hive(const char* Name = "HKCU") const {
        return testkit::ReadFile(home.Path() + "/registry/" + Name + ".reg");
    }
    // A hive as the registry writes it whole: its header, its last line
    // ended, and no copy put aside as unreadable.
    void ExpectWhole(const char* Name = "HKCU") const {
        const std::string hive = Hive(Name);
        EXPECT_EQ(hive.rfind("REGEDIT4\n", 0), 0u) << hive;
        EXPECT_EQ(hive.back(), '\n');
        for (const auto& entry : std::filesystem::directory_iterator(home.Path() + "/registry"))
            EXPECT_NE(entry.path().extension(), ".bad") << entry.path();
    }

    static inline testkit::Desktop* desktop_ = nullptr;
    testkit::TempHome home;
    std::unique_ptr<testkit::Program> program;
};

TEST_F(TerminateTest, LeaforWithItsStartUpBoxEndsAndDeletesItsTemporaryFax) {
    const std::string fax = home.Path() + "/TMP1A2B.TIF";
    faxfiles::WriteFax(fax, faxfiles::NumberedPages(2));
    Start({testkit::BinDir() + "/leafor", fax, "/TEMP"});
    // The box with the file's path, before the window shows the fax.
    ASSERT_FALSE(Window("^Pellow Fax Viewer$").empty());
    const TEnd end = Terminate();
    EXPECT_EQ(end.code, 0) << end.seconds << " s; output: " << Output();
    std::printf("leafor with its start-up box: ended %.3f s after SIGTERM\n", end.seconds);
    // Its close handler ran: the temporary fax is gone, the settings written.
    EXPECT_FALSE(std::filesystem::exists(fax));
    ExpectWhole();
    EXPECT_NE(Hive().find("\"Zoom\"=\"100\""), std::string::npos) << Hive();
}

TEST_F(TerminateTest, PellowWithItsOptionsDialogEndsAndWritesOnlyWhatItsCloseWrites) {
    // No modem anywhere: the search ends at once.
    std::filesystem::create_directories(home.Path() + "/ports");
    for (int n = 1; n <= 4; ++n)
        std::filesystem::create_symlink(home.Path() + "/no-such-device",
                                        home.Path() + "/ports/COM" + std::to_string(n));
    testkit::WriteFile(home.Path() + "/registry/HKCU.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Pellow\\Version 0.50]\n\"LogFileName\"=\"" +
                           home.Path() + "/Pellow.log\"\n");
    Start({testkit::BinDir() + "/pellow"});
    const std::string main = Window("^Pellow \\(Version 0\\.50\\)$");
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(desktop_->Activate(main));
    // Settings, Program: the options dialog.
    desktop_->Key("alt+s");
    desktop_->Key("p");
    ASSERT_FALSE(Window("^Settings Pellow$").empty());
    const TEnd end = Terminate();
    EXPECT_EQ(end.code, 0) << end.seconds << " s; output: " << Output();
    std::printf("pellow with its options dialog: ended %.3f s after SIGTERM\n", end.seconds);
    ExpectWhole();
    // The window's close wrote its columns; the dialog, cancelled, wrote nothing.
    EXPECT_NE(Hive().find("\"cColumn0\"=dword:00000000"), std::string::npos) << Hive();
    EXPECT_EQ(Hive().find("\"CommPortAuto\""), std::string::npos) << Hive();
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/Pellow.log").rfind("Start von Pellow! ", 0), 0u);
}

TEST_F(TerminateTest, MurmelInItsTrayWithAnErrorBoxEnds) {
    // A port that is no port: the check at start ends in the error box.
    testkit::WriteFile(home.Path() + "/registry/HKCU.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Hollin\\Murmel\\Options]\n"
                       "\"Port\"=\"/nonexistent/ttyS9\"\n");
    Start({testkit::BinDir() + "/murmel"});
    ASSERT_FALSE(Window("^Murmel$").empty());
    ASSERT_TRUE(testkit::WaitFor([&] { return !desktop_->TrayIcons("[Mm]urmel").empty(); }, 30)) << "no tray icon";
    const TEnd end = Terminate();
    EXPECT_EQ(end.code, 0) << end.seconds << " s; output: " << Output();
    std::printf("murmel with an error box: ended %.3f s after SIGTERM\n", end.seconds);
    ExpectWhole();
    EXPECT_NE(Hive().find("\"Port\"=\"/nonexistent/ttyS9\""), std::string::npos) << Hive();
}

TEST_F(TerminateTest, MurmelWithItsOptionsDialogEnds) {
    // No port set and none found: the options dialog comes at start.
    Start({testkit::BinDir() + "/murmel"});
    ASSERT_FALSE(Window("^Murmel Options$").empty());
    const TEnd end = Terminate();
    EXPECT_EQ(end.code, 0) << end.seconds << " s; output: " << Output();
    std::printf("murmel with its options dialog: ended %.3f s after SIGTERM\n", end.seconds);
    ExpectWhole();
    // Cancelled: no port was stored.
    EXPECT_EQ(Hive().find("\"Port\""), std::string::npos) << Hive();
}

TEST_F(TerminateTest, EcholetWithItsBoxEnds) {
    // A greeting too long for the modem, given on the command line: the box
    // comes before the dialog.
    const std::string file = home.Path() + "/long.gsm";
    testkit::WriteFile(file, std::string(40000, '\xD8'));
    Start({testkit::BinDir() + "/echolet", file});
    ASSERT_FALSE(Window("^Echolet$").empty());
    const TEnd end = Terminate();
    EXPECT_EQ(end.code, 0) << end.seconds << " s; output: " << Output();
    std::printf("echolet with its box: ended %.3f s after SIGTERM\n", end.seconds);
    ExpectWhole("HKCR");
    EXPECT_NE(Hive("HKCR").find("Echolet.File"), std::string::npos);
    EXPECT_EQ(testkit::ReadFile(file), std::string(40000, '\xD8'));
}

}  // namespace
