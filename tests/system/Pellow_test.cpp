// Whole-program runs of pellow against the simulator: the start-up checks,
// the command line, a run without any modem, autostart mode and the close by
// SIGTERM, all without a person (the UI log answers every box).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/G3Encode.h"
#include "tests/testkit/LibTiffCheck.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/SerialLog.h"
#include "tests/testkit/TestKit.h"

namespace {

using Clock = std::chrono::steady_clock;

using testkit::WaitFor;

// One run of the program, which writes into the test's output; the test
// decides when it ends.
class PellowRun : public testkit::Program {
public:
    PellowRun(const std::vector<std::string>& Args, const std::map<std::string, std::string>& Env)
        : Program(Command(Args), Options{.Env = {Env.begin(), Env.end()}, .TestsOutput = true}),
          started_(Clock::now()) {}
    double Seconds() const { return std::chrono::duration<double>(Clock::now() - started_).count(); }

private:
    static std::vector<std::string> Command(const std::vector<std::string>& Args) {
        std::vector<std::string> all{testkit::BinDir() + "/pellow"};
        all.insert(all.end(), Args.begin(), Args.end());
        return all;
    }
    Clock::time_point started_;
};

class PellowSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(home.Path() + "/ports");
        std::filesystem::create_directories(home.Path() + "/registry");
        // Only COM1 may hold a modem; COM2 to COM4 do not exist.
        for (int n = 2; n <= 4; ++n)
            std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(n));
        Option("LogFileName", "\"" + LogPath() + "\"");
    }
    std::string LogPath() const { return home.Path() + "/Pellow.log"; }
    std::string UiLog() const { return home.Path() + "/ui.log"; }
    // A value of the system's key, as REGEDIT4 writes it ("text" or dword:...).
    void Option(const std::string& Name, const std::string& Data) {
        options_[Name] = Data;
        std::string hive = "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Pellow\\Version 0.50]\n";
        for (const auto& [n, d] : options_) hive += "\"" + n + "\"=" + d + "\n";
        testkit::WriteFile(home.Path() + "/registry/HKCU.reg", hive);
    }
    void Flag(const std::string& Name, bool On) { Option(Name, On ? "dword:00000001" : "dword:00000000"); }
    std::unique_ptr<PellowRun> Start(const std::vector<std::string>& Args = {},
                                     std::map<std::string, std::string> Env = {}) {
        Env.emplace("PELLOW_HOME", home.Path());
        Env.emplace("HOME", home.Path());
        Env.emplace("PELLOW_UI_LOG", UiLog());
        Env.emplace("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<PellowRun>(Args, Env);
    }
    std::string Hive() const { return testkit::ReadFile(home.Path() + "/registry/HKCU.reg"); }
    // The main window's placement, which only a normal end of the window saves.
    bool PlacementSaved() const { return Hive().find("Version 0.50\\Main\\Form]") != std::string::npos; }
    // The close handler wrote the column layout: Caller ID in its place, with a width (in the font's pixels).
    bool ColumnLayoutSaved() const {
        const std::string hive = Hive(), key = "\"cColumnW1\"=dword:";
        const auto at = hive.find(key);
        return hive.find("\"cColumn1\"=dword:00000001") != std::string::npos && at != std::string::npos &&
               std::stoul(hive.substr(at + key.size(), 8), nullptr, 16) > 0;
    }
    std::unique_ptr<testkit::ModemSim> Sim(const std::string& Scenario = "", std::vector<std::string> Args = {}) {
        if (!Scenario.empty()) {
            testkit::WriteFile(home.Path() + "/memory.txt", Scenario);
            Args.insert(Args.end(), {"--scenario", home.Path() + "/memory.txt"});
        }
        return std::make_unique<testkit::ModemSim>(testkit::PortLink(1), Args);
    }
    // Whether the serial log shows the exchange of that Description answered OK.
    bool Answered(const std::string& Description, const std::string& After = "") const {
        return testkit::LogAnswered(testkit::ReadFile(LogPath()), Description, After);
    }
    static long Count(const std::vector<std::string>& Lines, const std::string& Prefix) {
        long n = 0;
        for (const auto& l : Lines) n += l.compare(0, Prefix.size(), Prefix) == 0 ? 1 : 0;
        return n;
    }

    testkit::TempHome home;

private:
    std::map<std::string, std::string> options_;
};

TEST_F(PellowSystemTest, OldGuiLibraryIsRefused) {
    for (const char* version : {"4.70", "0.0", "unknown"}) {
        SCOPED_TRACE(version);
        std::filesystem::remove(UiLog());
        auto run = Start({}, {{"PELLOW_GUI_VERSION", version}});
        EXPECT_EQ(run->Wait(30), 0);
        const std::string log = testkit::ReadFile(UiLog());
        EXPECT_NE(log.find("The program needs COMCTL32.DLL in version 4.70 or higher."), std::string::npos) << log;
        EXPECT_FALSE(std::filesystem::exists(LogPath()));  // nothing of the start-up ran
    }
}

TEST_F(PellowSystemTest, RecentGuiLibraryStartsAndSigtermClosesTheWindowNormally) {
    for (const char* version : {"4.71", "4.72"}) {
        SCOPED_TRACE(version);
        std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
        auto run = Start({}, {{"PELLOW_GUI_VERSION", version}});
        ASSERT_EQ(run->Wait(4), -1);
        ASSERT_TRUE(WaitFor([&] { return testkit::ReadFile(LogPath()).find("Start von Pellow!") != std::string::npos; }, 20));
        run->Signal(SIGTERM);
        EXPECT_EQ(run->Wait(30), 0);
        EXPECT_EQ(testkit::ReadFile(UiLog()), "");
        // The close handler ran: the column layout is saved, and the window
        // went the normal way, saving its placement.
        EXPECT_TRUE(ColumnLayoutSaved()) << Hive();
        EXPECT_TRUE(PlacementSaved()) << Hive();
        std::filesystem::remove(testkit::PortLink(1));
    }
}

// A hive with a key path 200000 levels deep (a 400 kB line) is no hive the
// registry could hold: it is kept aside whole and Pellow starts on its
// defaults, and what it writes at the end is a hive of its own size.
TEST_F(PellowSystemTest, AHiveTooDeepForTheRegistryIsSetAsideAndPellowStartsOnDefaults) {
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    std::string deep = "[HKEY_CURRENT_USER\\Deep";
    for (int i = 0; i < 200000; ++i) deep += "\\k";
    const std::string hive = Hive() + "\n" + deep + "]\n";
    testkit::WriteFile(home.Path() + "/registry/HKCU.reg", hive);
    auto run = Start();
    ASSERT_TRUE(WaitFor([&] { return testkit::ReadFile(LogPath()).find("Start von Pellow!") != std::string::npos; }, 20));
    EXPECT_EQ(run->Wait(2), -1);
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/registry/HKCU.reg.bad"), hive);
    EXPECT_TRUE(PlacementSaved()) << Hive();
    EXPECT_LT(Hive().size(), 20000u);
    EXPECT_EQ(Hive().find("Deep"), std::string::npos);
}

TEST_F(PellowSystemTest, UnknownParameterEndsWithItsMessage) {
    // The options of the GUI toolkit are no parameters of the program either.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"/AUTOSTART"}, "/AUTOSTART"}, {{"-reverse"}, "-reverse"}, {{"-AUTOSTART", "-style", "fusion"}, "-style"}};
    for (const auto& [args, shown] : cases) {
        SCOPED_TRACE(shown);
        std::filesystem::remove(UiLog());
        auto run = Start(args);
        EXPECT_EQ(run->Wait(30), 0);
        EXPECT_EQ(testkit::ReadFile(UiLog()),
                  "error\tPellow\tIn the command line, there is an unkown parameter:\\n" + shown + "\n");
        EXPECT_EQ(Hive().find("cColumn"), std::string::npos);
        EXPECT_FALSE(PlacementSaved());
    }
}

TEST_F(PellowSystemTest, AnswersFromAFileAloneKeepARunWithoutAPersonGoing) {
    // No prompt log: the warning about the log file takes its answer from the
    // file, and the start-up goes on to the window; a box shown to nobody
    // would hold the run before the close by SIGTERM could reach it.
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    Option("LogFileName", "\"" + home.Path() + "/no-such-folder/Pellow.log\"");
    const std::string answers = home.Path() + "/answers.txt";
    testkit::WriteFile(answers, "OK\n");
    auto run = Start({}, {{"PELLOW_UI_LOG", ""}, {"PELLOW_UI_ANSWERS", answers}});
    EXPECT_EQ(run->Wait(6), -1);
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    EXPECT_FALSE(std::filesystem::exists(UiLog()));
    EXPECT_TRUE(ColumnLayoutSaved()) << Hive();
    EXPECT_TRUE(PlacementSaved()) << Hive();
}

TEST_F(PellowSystemTest, NoModemAtAllReachesTheNotConnectedState) {
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    auto run = Start();
    // Four ports tried, none opened: the detection is over, the window waits.
    ASSERT_TRUE(WaitFor([&] {
        const std::string log = testkit::ReadFile(LogPath());
        std::size_t n = 0;
        for (auto at = log.find("CAN NOT CONNECT"); at != std::string::npos; at = log.find("CAN NOT CONNECT", at + 1)) ++n;
        return n >= 4;
    }, 30)) << testkit::ReadFile(LogPath());
    EXPECT_EQ(run->Wait(1), -1);
    const double seconds = run->Seconds();
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
}

TEST_F(PellowSystemTest, AutoExitWithNothingNewEndsAtOnce) {
    auto sim = Sim("[message]\ntype = voice\nstate = old\nseconds = 1\n");
    Flag("AutoExit", true);
    auto run = Start({"-autostart"});
    EXPECT_EQ(run->Wait(60), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
    const auto lines = sim->TranscriptLines();
    EXPECT_GE(Count(lines, "ATE0V1+MSR=0"), 1) << testkit::ReadFile(sim->TranscriptPath());
    // Ended before the list: no message was read, no column layout saved.
    EXPECT_EQ(Count(lines, "ATE0V1+MSR=1"), 0);
    EXPECT_EQ(Hive().find("cColumn"), std::string::npos);
    EXPECT_FALSE(PlacementSaved());
}

TEST_F(PellowSystemTest, AutoExitWaitsWhenSomethingIsNew) {
    auto sim = Sim("[message]\ntype = voice\nstate = new\nseconds = 1\n");
    Flag("AutoExit", true);
    auto run = Start({"-AUTOSTART"});
    ASSERT_TRUE(WaitFor([&] { return Count(sim->TranscriptLines(), "ATE0V1+MSR=1") > 0; }, 30));
    EXPECT_EQ(run->Wait(2), -1);
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
}

TEST_F(PellowSystemTest, AutoSaveNewFaxWritesIntoTheFolder) {
    auto sim = Sim("[message]\ntype = fax\nstate = new\ntime = 66,9,5\npages = 2\n"
                   "[message]\ntype = fax\nstate = old\ntime = 66,9,7\n"
                   "[message]\ntype = voice\nstate = new\nseconds = 1\n");
    const std::string dir = home.Path() + "/faxes";
    std::filesystem::create_directories(dir);
    Flag("AutoSaveNewFax", true);
    Option("FaxAutoSaveDir", "\"" + dir + "\"");
    auto run = Start({"-AUTOSTART"});
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    };
    ASSERT_TRUE(WaitFor([&] { return !files().empty() && run->Wait(0) == -1 && Count(sim->TranscriptLines(), "AT") > 0; }, 60));
    // The fax is saved. A close asked for now comes when the saving has
    // ended, and the end of the program shows all it did.
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    // Its one memory page was read, and no other: a save of the old fax,
    // even one cut short by the close, would have read pages too.
    EXPECT_EQ(Count(sim->TranscriptLines(), "ATE0V1+mtp="), 1) << testkit::ReadFile(sim->TranscriptPath());
    const auto names = files();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(" FAX", 0), 0u) << names[0];
    EXPECT_EQ(names[0].substr(names[0].size() - 4), ".tif");
    EXPECT_EQ(testkit::RunProgram({PELLOW_TIFFINFO, dir + "/" + names[0]}).Code, 0);
    EXPECT_EQ(Count(sim->TranscriptLines(), "ATE0V1s31=128+MVP="), 0);  // playing was not asked for
}

// A modem whose memory summary holds the six fields alone (the simulator's
// default) and two new faxes in a row: the first one's last memory page
// holds the second one's header, and reading it marks the second read in the
// modem. Both are saved, each to its own pages in its own resolution.
TEST_F(PellowSystemTest, AutoSaveNewFaxSavesTwoNewFaxesThatShareAPage) {
    const fixtures::G3Page normal1 = fixtures::G3TestPage(1143, 31), normal2 = fixtures::G3TestPage(1143, 32);
    const fixtures::G3Page fine = fixtures::G3TestPage(2287, 33);
    const std::string g3 = home.Path() + "/g3";
    std::filesystem::create_directories(g3);
    testkit::WriteFile(g3 + "/n1", fixtures::G3Encode(normal1));
    testkit::WriteFile(g3 + "/n2", fixtures::G3Encode(normal2));
    testkit::WriteFile(g3 + "/f", fixtures::G3Encode(fine));
    auto sim = Sim("[message]\ntype = fax\nstate = new\ntime = 66,9,5\ng3 = " + g3 + "/n1\ng3 = " + g3 + "/n2\n"
                   "[message]\ntype = fax\nstate = new\ntime = 66,9,7\ng3 = " + g3 + "/f\n");
    const std::string dir = home.Path() + "/faxes";
    std::filesystem::create_directories(dir);
    Flag("AutoSaveNewFax", true);
    Option("FaxAutoSaveDir", "\"" + dir + "\"");
    auto run = Start({"-AUTOSTART"});
    auto files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // Both written, or the one written and the run gone on long enough for the other.
    WaitFor([&] { return files().size() >= 2; }, 60);
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
    const auto names = files();
    ASSERT_EQ(names.size(), 2u) << testkit::ReadFile(sim->TranscriptPath());
    EXPECT_EQ(names[0].substr(names[0].size() - 12), "09.05.00.tif") << names[0];
    EXPECT_EQ(names[1].substr(names[1].size() - 12), "09.07.00.tif") << names[1];
    const tiffcheck::Decoded first = tiffcheck::Read(dir + "/" + names[0]);
    const tiffcheck::Decoded second = tiffcheck::Read(dir + "/" + names[1]);
    EXPECT_TRUE(first.pages == (std::vector<fixtures::G3Page>{normal1, normal2})) << first.pages.size() << " pages";
    EXPECT_EQ(first.yResolutions, (std::vector<float>{98, 98}));
    EXPECT_TRUE(second.pages == std::vector<fixtures::G3Page>{fine}) << second.pages.size() << " pages";
    EXPECT_EQ(second.yResolutions, std::vector<float>{196});
    EXPECT_TRUE(first.errors.empty() && second.errors.empty());
    EXPECT_EQ(tiffcheck::TiffInfoComplaints(dir + "/" + names[0]), "");
    EXPECT_EQ(tiffcheck::TiffInfoComplaints(dir + "/" + names[1]), "");
}

TEST_F(PellowSystemTest, AutoPlayNewVoicePlaysEachNewMessageOnce) {
    auto sim = Sim("[message]\ntype = voice\nstate = new\nseconds = 1\n"
                   "[message]\ntype = voice\nstate = old\nseconds = 1\n"
                   "[message]\ntype = voice\nstate = new\nseconds = 1\n");
    Flag("AutoPlayNewVoice", true);
    auto run = Start({"-AUTOSTART"});
    ASSERT_TRUE(WaitFor([&] { return Count(sim->TranscriptLines(), "ATE0V1s31=128+MVP=3") == 1; }, 60))
        << testkit::ReadFile(sim->TranscriptPath());
    // The last message has played; then the program is closed, and what it
    // sent up to its end is counted.
    ASSERT_TRUE(WaitFor([&] { return Answered("Stop playing", "Play message #3"); }, 60)) << testkit::ReadFile(LogPath());
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(30), 0);
    const auto lines = sim->TranscriptLines();
    EXPECT_EQ(Count(lines, "ATE0V1s31=128+MVP=1"), 1);
    EXPECT_EQ(Count(lines, "ATE0V1s31=128+MVP=2"), 0);
    EXPECT_EQ(Count(lines, "ATE0V1s31=128+MVP=3"), 1);
}

TEST_F(PellowSystemTest, ClosingWithAutoReleaseReleasesAndEnds) {
    auto sim = Sim("[message]\ntype = voice\nstate = new\nseconds = 1\n[message]\ntype = fax\nstate = old\n");
    Flag("AutoRelease", true);
    auto run = Start({"-AUTOSTART"});
    // The list is read to its last message.
    ASSERT_TRUE(WaitFor([&] { return Answered("Get MsgInfoBlock of Msg #2"); }, 60)) << testkit::ReadFile(LogPath());
    const long pagesBefore = Count(sim->TranscriptLines(), "ATE0V1+mtp=");
    run->Signal(SIGTERM);
    EXPECT_EQ(run->Wait(60), 0);
    EXPECT_GT(Count(sim->TranscriptLines(), "ATE0V1+mtp="), pagesBefore) << testkit::ReadFile(sim->TranscriptPath());
    // The columns are saved first; the end comes before the placement is.
    EXPECT_NE(Hive().find("cColumn0"), std::string::npos);
    EXPECT_FALSE(PlacementSaved());
}

TEST_F(PellowSystemTest, ClosingWithoutAutostartReleasesNothing) {
    auto sim = Sim("[message]\ntype = voice\nstate = new\nseconds = 1\n");
    Flag("AutoRelease", true);
    auto run = Start();
    ASSERT_TRUE(WaitFor([&] { return Answered("Get MsgInfoBlock of Msg #1"); }, 60)) << testkit::ReadFile(LogPath());
    run->Signal(SIGHUP);
    EXPECT_EQ(run->Wait(30), 0);
    EXPECT_EQ(Count(sim->TranscriptLines(), "ATE0V1+mtp="), 0);
}

// The autostart entry of an earlier installation: every ordinary start
// rewrites the Run value for the program as it is now and keeps the
// autostart switch in it, so that the next log-on starts it unattended. On a
// machine whose HKLM the user may not change the value stays the user's;
// where HKLM may be changed it moves there. The desktop's autostart entry
// follows the value.
TEST_F(PellowSystemTest, EveryStartKeepsTheUsersAutostartAndPointsItAtThisProgram) {
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    const std::string program = std::filesystem::canonical(testkit::BinDir() + "/pellow").string();
    const std::string machine = home.Path() + "/registry/HKLM.reg";
    const std::string userEntry = home.Path() + "/xdg/autostart/Pellow.desktop";
    const std::string machineEntry = home.Path() + "/xdg-system/autostart/Pellow.desktop";
    const std::string options = Hive();
    const struct {
        bool machineLocked;
        const char* hive;
    } cases[] = {{true, "HKCU.reg"}, {false, "HKLM.reg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hive);
        testkit::WriteFile(home.Path() + "/registry/HKCU.reg",
                           options + "\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
                                     "\"Pellow\"=\"\\\"/old/place/pellow\\\" -AUTOSTART\"\n");
        std::filesystem::remove(machine);
        testkit::WriteFile(machine, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
        if (c.machineLocked) {
            ASSERT_EQ(chmod(machine.c_str(), 0444), 0);
        }
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            std::filesystem::remove(LogPath());
            auto run = Start();
            ASSERT_TRUE(WaitFor([&] { return testkit::ReadFile(LogPath()).find("Start von Pellow!") != std::string::npos; }, 20));
            // Up to its message loop, where a SIGTERM closes the window.
            EXPECT_EQ(run->Wait(1.5), -1);
            run->Signal(SIGTERM);
            EXPECT_EQ(run->Wait(30), 0);
            const std::string hive = testkit::ReadFile(home.Path() + "/registry/" + c.hive);
            EXPECT_NE(hive.find("\"Pellow\"=\"\\\"" + program + "\\\" -AUTOSTART\"\n"), std::string::npos) << hive;
            const std::string text = testkit::ReadFile(c.machineLocked ? userEntry : machineEntry);
            EXPECT_NE(text.find("\nExec=\"" + program + "\" -AUTOSTART\n"), std::string::npos) << text;
            EXPECT_FALSE(std::filesystem::exists(c.machineLocked ? machineEntry : userEntry));
        }
        if (c.machineLocked) {
            EXPECT_EQ(testkit::ReadFile(machine), "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n");
            ASSERT_EQ(chmod(machine.c_str(), 0644), 0);
        } else {
            EXPECT_EQ(Hive().find("CurrentVersion\\Run]\n\"Pellow\""), std::string::npos) << Hive();
        }
        std::filesystem::remove(userEntry);
        std::filesystem::remove(machineEntry);
    }
}

}  // namespace
