// Pellow as a user has it when the modem is unplugged while it works: the
// real program on a private X server (Xvfb), driven by its keys through
// xdotool as a user would drive it, against the simulator killed in the
// middle of a Reload and in the middle of a fax download. A new simulator on
// the same link is the modem plugged in again: one Reload (F5) brings the
// list back without a restart, and no partial TIFF is left anywhere.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/G3Encode.h"
#include "tests/testkit/Desktop.h"
#include "tests/testkit/LibTiffCheck.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/SerialLog.h"
#include "tests/testkit/TestKit.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point Start) { return std::chrono::duration<double>(Clock::now() - Start).count(); }

long Lines(const std::string& Text) { return static_cast<long>(std::count(Text.begin(), Text.end(), '\n')); }

class PellowUnplugged : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.Missing().empty()) << x.Missing();
        ASSERT_EQ(x.Error(), "");
        std::filesystem::create_directories(home.Path() + "/ports");
        std::filesystem::create_directories(home.Path() + "/registry");
        std::filesystem::create_directories(tmp);
        // Only COM1 may hold a modem; COM2 to COM4 do not exist.
        for (int n = 2; n <= 4; ++n)
            std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(n));
        testkit::WriteFile(home.Path() + "/registry/HKCU.reg",
                           "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Pellow\\Version 0.50]\n"
                           "\"LogFileName\"=\"" + home.Path() + "/Pellow.log\"\n");
        testkit::WriteFile(home.Path() + "/p1.g3", fixtures::G3Encode(page1));
        testkit::WriteFile(home.Path() + "/p2.g3", fixtures::G3Encode(page2));
        testkit::WriteFile(home.Path() + "/memory.txt",
                           "[message]\ntype = fax\nstate = new\ncaller = \"0221 987654\"\ng3 = " + home.Path() +
                               "/p1.g3\ng3 = " + home.Path() + "/p2.g3\n"
                               "[message]\ntype = voice\nstate = new\nseconds = 1\n"
                               "[message]\ntype = voice\nstate = old\nseconds = 2\n");
    }
    // The modem plugged in on COM1, with Faults.
    std::unique_ptr<testkit::ModemSim> Modem(std::vector<std::string> Faults) {
        Faults.insert(Faults.begin(), {"--model", "sportster", "--scenario", home.Path() + "/memory.txt"});
        return std::make_unique<testkit::ModemSim>(testkit::PortLink(1), Faults);
    }
    // The program as a user starts it, on the test's X server; every box and
    // file dialog is answered from the answers file and written to the UI log.
    std::unique_ptr<testkit::Program> Pellow(const std::string& Tmp = "", const std::string& Runtime = "") {
        return std::make_unique<testkit::Program>(std::vector<std::string>{testkit::BinDir() + "/pellow"},
                                                  testkit::Program::Options{.Env = {{"HOME", home.Path()},
                                                                                    {"TMPDIR", Tmp.empty() ? tmp : Tmp},
                                                                                    {"XDG_RUNTIME_DIR", Runtime},
                                                                                    {"DISPLAY", x.Display()},
                                                                                    {"QT_QPA_PLATFORM", "xcb"},
                                                                                    {"LANG", "en_US.UTF-8"},
                                                                                    {"LC_ALL", ""},
                                                                                    {"PELLOW_UI_LOG", UiLog()},
                                                                                    {"PELLOW_UI_ANSWERS", Answers()}},
                                                                            .Output = Output()});
    }
    // What the program wrote to its standard output and error (the sanitizers' reports).
    std::string Output() const { return home.Path() + "/pellow.out"; }
    std::string UiLog() const { return home.Path() + "/ui.log"; }
    std::string Answers() const { return home.Path() + "/answers.txt"; }
    std::string Ui() const { return testkit::ReadFile(UiLog()); }
    std::string Log() const { return testkit::ReadFile(home.Path() + "/Pellow.log"); }
    static bool Has(const std::vector<std::string>& Lines, const std::string& Line) {
        return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
    }
    // The main window, once it shows.
    std::string Window() { return x.WaitForWindow("^Pellow \\(Version 0.50\\)$", 60); }
    void Keys(const std::string& Keys) {
        x.Xdotool({"windowfocus", "--sync", window});
        x.Xdotool({"key", Keys});
    }
    // The windows the program shows (the main window, an open menu).
    long Windows(pid_t Pid) const {
        return Lines(x.Xdotool({"search", "--onlyvisible", "--pid", std::to_string(Pid)}));
    }
    // File > Save as, as a user opens it: the File menu, then its item.
    void SaveAs(pid_t Pid) {
        const long before = Windows(Pid);
        Keys("alt+f");
        ASSERT_TRUE(testkit::WaitFor([&] { return Windows(Pid) > before; }, 10)) << "the File menu did not open";
        x.Xdotool({"key", "a"});
    }
    // Every TIFF, download or half-written file anywhere under the home.
    std::vector<std::string> FaxFiles() const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(home.Path())) {
            const std::string name = e.path().filename().string();
            const auto any = {".tif", ".TIF", ".part", ".tmp"};
            if (std::any_of(any.begin(), any.end(), [&](const char* end) { return name.find(end) != std::string::npos; }))
                found.push_back(e.path().string());
        }
        return found;
    }

    testkit::TempHome home;
    const std::string tmp = home.Path() + "/tmp";
    const fixtures::G3Page page1 = fixtures::G3TestPage(1143, 41);
    const fixtures::G3Page page2 = fixtures::G3TestPage(1143, 42);
    // No window manager: xdotool gives the window the input focus itself.
    testkit::Desktop x{{.WindowManager = false, .Width = 1024, .Height = 768}};
    std::string window;
};

TEST_F(PellowUnplugged, KilledMidReloadAndMidDownloadThenOneReloadBringsTheListBack) {
    const std::string lost = home.Path() + "/lost fax.tif";
    const std::string saved = home.Path() + "/saved fax.tif";
    // The Reload's error box, the save dialog, the download's box, the save dialog.
    testkit::WriteFile(Answers(), "OK\n" + lost + "\nOK\n" + saved + "\n");

    // The modem is unplugged while the first Reload reads the list.
    auto first = Modem({"--vanish-on", "ATE0V1+MSR=2"});
    const auto start = Clock::now();
    auto pellow = Pellow();
    ASSERT_TRUE(testkit::WaitFor([&] { return Ui().find("ERROR occured with \"ATE0V1+MSR=2") != std::string::npos; },
                                 60))
        << Ui() << Log();
    EXPECT_LT(Since(start), 30.0);
    EXPECT_EQ(Lines(Ui()), 1) << Ui();
    window = Window();
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(pellow->Wait(0), -1) << "pellow runs on";

    // Plugged in again, one Reload: the list comes back, found by the port's name.
    auto second = Modem({"--vanish-on", "ATE0V1+mtp=4:10000"});
    Keys("F5");
    ASSERT_TRUE(testkit::WaitFor([&] { return Has(second->TranscriptLines(), "ATE0V1+MSR=3"); }, 30)) << Log();
    EXPECT_FALSE(Has(second->TranscriptLines(), "AT#MDL?")) << "no new search";
    ASSERT_TRUE(testkit::WaitFor([&] { return testkit::LogAnswered(Log(), "Get MsgInfoBlock of Msg #3"); }, 30)) << Log();
    const std::string afterReload = Ui();
    EXPECT_EQ(Lines(afterReload), 1) << "the list came back without a word: " << afterReload;

    // Unplugged again in the middle of the fax's page: the save dialog, then
    // one box, and no file.
    SaveAs(pellow->Pid());
    ASSERT_TRUE(testkit::WaitFor([&] { return Ui().find("ERROR: Could not get page") != std::string::npos; }, 30))
        << Ui() << Log();
    const std::string afterDownload = Ui();
    const std::string prompts = afterDownload.substr(afterReload.size());
    EXPECT_EQ(prompts.rfind("save\t", 0), 0u) << prompts;
    EXPECT_EQ(prompts.substr(prompts.find('\n') + 1), "error\tPellow\tERROR: Could not get page\n") << prompts;
    EXPECT_NE(Log().find("ERROR: Could not get page 4 of message 1: the download failed"), std::string::npos);
    EXPECT_EQ(FaxFiles(), std::vector<std::string>{}) << "no partial TIFF, no download left anywhere";
    EXPECT_EQ(pellow->Wait(0), -1);

    // Plugged in again: one Reload brings the list back, without a restart,
    // and the fax of its first row is saved whole.
    auto third = Modem({});
    Keys("F5");
    ASSERT_TRUE(testkit::WaitFor([&] { return Has(third->TranscriptLines(), "ATE0V1+MSR=3"); }, 30)) << Log();
    EXPECT_FALSE(Has(third->TranscriptLines(), "AT#MDL?"));
    ASSERT_TRUE(testkit::WaitFor([&] { return testkit::LogAnswered(Log(), "Get MsgInfoBlock of Msg #3"); }, 30)) << Log();
    EXPECT_EQ(Ui(), afterDownload) << "the list came back without a word";
    SaveAs(pellow->Pid());
    ASSERT_TRUE(testkit::WaitFor([&] { return std::filesystem::exists(saved) && Lines(Ui()) == 4; }, 30))
        << Ui() << Log();
    ASSERT_TRUE(testkit::WaitFor([&] { return FaxFiles() == std::vector<std::string>{saved}; }, 10))
        << testing::PrintToString(FaxFiles());
    const tiffcheck::Decoded fax = tiffcheck::Read(saved);
    EXPECT_TRUE(fax.pages == (std::vector<fixtures::G3Page>{page1, page2})) << fax.pages.size() << " pages";
    EXPECT_TRUE(fax.errors.empty()) << testing::PrintToString(fax.errors);

    pellow->Signal(SIGTERM);
    EXPECT_EQ(pellow->Wait(30), 0) << testkit::ReadFile(Output());
    EXPECT_EQ(FaxFiles(), std::vector<std::string>{saved}) << "no partial TIFF, no download left anywhere";
    EXPECT_FALSE(std::filesystem::exists(lost));
}

// The fax handed to the viewer is the user's alone, also when the only
// temporary folder is a shared one where others planted links under every
// name a work file once had (".TMP0000.TIF.part" ... ".TMPFFFF.TIF.part"):
// it lies in a private folder of ours, mode 0600, and nothing is written
// through a link.
TEST_F(PellowUnplugged, TheViewedFaxIsPrivateAndNeverWrittenThroughAPlantedLink) {
    const std::string shared = home.Path() + "/shared", victim = home.Path() + "/victim";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    testkit::WriteFile(victim, "someone else's file");
    for (unsigned n = 0; n <= 0xFFFF; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "/.TMP%04X.TIF.part", n);
        ASSERT_EQ(symlink(victim.c_str(), (shared + name).c_str()), 0);
    }
    auto modem = Modem({});
    // No runtime folder either: only the shared folder is left.
    auto pellow = Pellow(shared, "");
    window = Window();
    ASSERT_FALSE(window.empty()) << Ui() << Log();
    ASSERT_TRUE(testkit::WaitFor([&] { return Has(modem->TranscriptLines(), "ATE0V1+MSR=3"); }, 30)) << Log();
    ASSERT_TRUE(testkit::WaitFor([&] { return testkit::LogAnswered(Log(), "Get MsgInfoBlock of Msg #3"); }, 30)) << Log();
    // Edit > Play/View on the fax of the first row, as a user opens it.
    const long before = Windows(pellow->Pid());
    Keys("alt+e");
    ASSERT_TRUE(testkit::WaitFor([&] { return Windows(pellow->Pid()) > before; }, 10)) << "the Edit menu did not open";
    x.Xdotool({"key", "Down", "Down", "Return"});
    std::string shown;
    const auto tif = [&] {
        std::error_code ec;
        for (auto e = std::filesystem::recursive_directory_iterator(shared, ec);
             !ec && e != std::filesystem::recursive_directory_iterator(); e.increment(ec)) {
            const std::string name = e->path().filename().string();
            std::error_code sized;
            if (name.rfind("TMP", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".TIF" &&
                std::filesystem::file_size(e->path(), sized) > 0 && !sized)
                shown = e->path().string();
        }
        return !shown.empty();
    };
    ASSERT_TRUE(testkit::WaitFor(tif, 60)) << Ui() << Log();
    const std::string left = testkit::ReadFile(victim);
    EXPECT_TRUE(left == "someone else's file") << "the fax was written through a link (" << left.size() << " bytes)";
    struct stat file {}, folder {};
    ASSERT_EQ(lstat(shown.c_str(), &file), 0);
    EXPECT_TRUE(S_ISREG(file.st_mode)) << shown << " is a link";
    EXPECT_EQ(file.st_mode & 07777, 0600u) << shown;
    const std::string where = shown.substr(0, shown.rfind('/'));
    EXPECT_NE(where, shared) << "the fax lies in the shared folder itself";
    ASSERT_EQ(lstat(where.c_str(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << where;
    EXPECT_EQ(folder.st_uid, geteuid());
    const tiffcheck::Decoded fax = tiffcheck::Read(shown);
    EXPECT_TRUE(fax.pages == (std::vector<fixtures::G3Page>{page1, page2})) << fax.pages.size() << " pages";
    pellow->Signal(SIGTERM);
    EXPECT_EQ(pellow->Wait(30), 0) << testkit::ReadFile(Output());
}

}  // namespace
