// Murmel on a desktop with a notification area, driven as a user drives it:
// clicks on its tray icon and keys to its windows (Xvfb, openbox, the panel
// tint2, xdotool), against the simulator. What it does is read from its
// debug log (Debug.txt) and from the windows that are on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/testkit/Desktop.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

namespace fs = std::filesystem;

const char* const kVoiceMails = "[message]\ntype = voice\nseconds = 3\ntime = 3,4,5\n"
                                "[message]\ntype = voice\nseconds = 3\ntime = 3,4,6\n";
const char* const kVoiceAndFax = "[message]\ntype = voice\nseconds = 3\ntime = 3,4,5\n"
                                 "[message]\ntype = fax\n"
                                 "[message]\ntype = voice\nseconds = 3\ntime = 3,4,6\n";

class MurmelDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.Missing().empty()) GTEST_SKIP() << desktop.Missing();
        ASSERT_TRUE(desktop.Error().empty()) << desktop.Error();
        fs::create_directories(out);
        testkit::WriteFile(out + "/Debug.txt", "");
        // The desktop's opener: records what it is to open and ends as told.
        fs::create_directories(tools);
        testkit::WriteFile(tools + "/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + opened +
                                                    "\"\nexit \"$(cat \"" + openerExit + "\" 2>/dev/null || echo 0)\"\n");
        fs::permissions(tools + "/xdg-open", fs::perms::owner_all);
        registry::TRegBatch batch;
        batch.WriteString(kOptions, "Port", "COM2");
        batch.WriteString(kOptions, "Path", out);
        batch.WriteString(kOptions, "Autocheck", "TRUE");
        batch.WriteString(kOptions, "Autoplay", "FALSE");
        batch.WriteString(kOptions, "Alwaysontop", "FALSE");
        batch.Commit();
    }

    // The simulator with Memory (and SimArgs), then murmel; waits for its tray icon.
    void Start(const std::string& Memory, std::vector<std::string> SimArgs = {}) {
        testkit::WriteFile(memory, Memory);
        std::vector<std::string> args{"--model", "sportster", "--scenario", memory};
        args.insert(args.end(), SimArgs.begin(), SimArgs.end());
        sim = std::make_unique<testkit::ModemSim>(testkit::PortLink(2), args);
        testkit::EnvChanges env = desktop.Env();
        env["PATH"] = tools + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
        env["PELLOW_UI_LOG"] = std::nullopt;
        env["PELLOW_UI_ANSWERS"] = std::nullopt;
        murmel = std::make_unique<testkit::Program>(std::vector<std::string>{testkit::BinDir() + "/murmel"},
                                                    testkit::Program::Options{env, home.Path() + "/murmel.log", -1, ""});
        ASSERT_TRUE(testkit::WaitFor([&] { return !desktop.TrayIcons("^murmel$").empty(); }, 30))
            << testkit::ReadFile(home.Path() + "/murmel.log");
        icon = desktop.TrayIcons("^murmel$").front();
    }
    void TearDown() override {
        if (murmel) murmel->Stop(5);
    }

    std::string Debug() const { return testkit::ReadFile(out + "/Debug.txt"); }
    int Count(const std::string& Text) const {
        const std::string debug = Debug();
        int n = 0;
        for (std::size_t at = debug.find(Text); at != std::string::npos; at = debug.find(Text, at + 1)) ++n;
        return n;
    }
    // Waits until the debug log holds Text N times.
    bool WaitCount(const std::string& Text, int N, double Seconds = 20) const {
        return testkit::WaitFor([&] { return Count(Text) >= N; }, Seconds);
    }
    // The check that murmel ran at its start has ended well.
    bool CheckDone() const { return WaitCount("OnThreaderror() Code: 5", 1, 60); }

    void ClickIcon(int Button, int Repeat = 1) const { desktop.Click(icon, 11, 11, Button, Repeat); }
    // Murmel's visible windows titled Title (a regular expression); its tray icon is none.
    std::vector<std::string> Shown(const std::string& Title) const {
        std::vector<std::string> shown;
        for (const std::string& w : desktop.Windows(Title))
            if (w != icon) shown.push_back(w);
        return shown;
    }
    std::size_t MurmelWindows() const { return desktop.WindowsOfClass("^murmel$").size(); }
    // The tray menu is up: a window of murmel's more than Before.
    bool MenuUp(std::size_t Before) const {
        return testkit::WaitFor([&] { return MurmelWindows() > Before; }, 10);
    }
    // Chooses the tray menu's item with the mnemonic Key, and waits until the
    // menu has gone: until then it holds the pointer, and a click on the icon
    // would only close it.
    void TrayMenuItem(const std::string& Key) {
        const std::vector<std::string> before = desktop.WindowsOfClass("^murmel$");
        ClickIcon(3);
        std::string menu;
        ASSERT_TRUE(testkit::WaitFor(
            [&] {
                for (const std::string& w : desktop.WindowsOfClass("^murmel$"))
                    if (std::find(before.begin(), before.end(), w) == before.end()) menu = w;
                return !menu.empty();
            },
            10))
            << "no tray menu";
        desktop.Key(Key);
        ASSERT_TRUE(testkit::WaitFor(
            [&] {
                const std::vector<std::string> now = desktop.WindowsOfClass("^murmel$");
                return std::find(now.begin(), now.end(), menu) == now.end();
            },
            10))
            << "the tray menu stayed";
    }
    std::string Xprop(const std::string& Window) const {
        return testkit::RunProgram({"xprop", "-id", Window}, {{"DISPLAY", desktop.Display()}}).Output;
    }

    // While What is open, the tray icon answers each of its clicks as it
    // does with nothing open: the right button shows the tray menu, a single
    // click plays the first new message, a double click shows the window.
    // What stays open: the windows titled Title (the window, once shown,
    // counts when it has that title too).
    void ExpectTheTrayAnswers(const std::string& What, const std::string& Title) {
        const std::size_t open = Shown(Title).size();
        const int rights = Count("OnTaskbar() WM_RBUTTONDOWN");
        const std::size_t before = MurmelWindows();
        ClickIcon(3);
        EXPECT_TRUE(WaitCount("OnTaskbar() WM_RBUTTONDOWN", rights + 1)) << What << ": the right click went nowhere";
        const bool menu = MenuUp(before);
        EXPECT_TRUE(menu) << What << ": no tray menu";
        // Escape closes the menu; without one it would close the box.
        if (menu) desktop.Key("Escape");
        testkit::WaitFor([&] { return MurmelWindows() == before; }, 10);

        const int plays = Count("   playmessage() fertig.");
        ClickIcon(1);
        EXPECT_TRUE(WaitCount("   playmessage() fertig.", plays + 1)) << What << ": the single click played nothing";

        ClickIcon(1, 2);
        EXPECT_TRUE(WaitCount("windowrestore()", 1)) << What << ": the double click did not show the window";
        const std::size_t window = Title == "^Murmel$" ? 1 : 0;
        EXPECT_TRUE(testkit::WaitFor([&] { return Shown(Title).size() == open + window; }, 10)) << What;
    }

    static constexpr const char* kOptions = "\\Software\\Hollin\\Murmel\\Options";
    testkit::Desktop desktop{testkit::Desktop::Options{true, true}};
    testkit::TempHome home;
    const std::string out = home.Path() + "/out";
    const std::string memory = home.Path() + "/memory.txt";
    const std::string tools = home.Path() + "/tools";
    const std::string opened = home.Path() + "/opened.txt";
    const std::string openerExit = home.Path() + "/opener-exit.txt";
    std::unique_ptr<testkit::ModemSim> sim;
    std::unique_ptr<testkit::Program> murmel;
    std::string icon;
};

TEST_F(MurmelDesktop, TheFaxNoticeHasNoOwnerStaysOnTopAndLeavesTheTrayAlive) {
    Start(kVoiceAndFax);
    ASSERT_TRUE(CheckDone()) << Debug();
    std::vector<std::string> notice;
    ASSERT_TRUE(testkit::WaitFor([&] { return !(notice = Shown("^Murmel$")).empty(); }, 10));
    ASSERT_EQ(notice.size(), 1u) << "only the notice: the window is in the tray";
    const std::string props = Xprop(notice.front());
    EXPECT_EQ(props.find("WM_TRANSIENT_FOR"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    ExpectTheTrayAnswers("the fax notice", "^Murmel$");
    // "C&lose" ends the program, the open notice with it.
    TrayMenuItem("l");
    EXPECT_EQ(murmel->Wait(30), 0);
}

TEST_F(MurmelDesktop, TheTrayAnswersWhileTheDialogsBoxAsksItsQuestion) {
    Start(kVoiceMails);
    ASSERT_TRUE(CheckDone()) << Debug();
    TrayMenuItem("d");  // "&Delete Modem-Memory"
    ASSERT_TRUE(testkit::WaitFor([&] { return !Shown("^Murmel$").empty(); }, 10)) << "no question";
    ExpectTheTrayAnswers("the question of the erase", "^Murmel$");
    EXPECT_EQ(Count("Delete-Thread beginnen."), 0) << "nothing was erased meanwhile";
}

TEST_F(MurmelDesktop, TheTrayAnswersWhileTheOptionsAreOpenAndASecondOpeningDoesNothing) {
    Start(kVoiceMails);
    ASSERT_TRUE(CheckDone()) << Debug();
    TrayMenuItem("p");  // "O&ptions..."
    ASSERT_FALSE(desktop.WaitForWindow("^Murmel Options$", 10).empty());
    TrayMenuItem("p");
    EXPECT_TRUE(WaitCount("OnOptions()", 2)) << "the second opening did not reach the dialog";
    EXPECT_EQ(Shown("^Murmel Options$").size(), 1u);
    EXPECT_EQ(Count("   OnOption fertig."), 0) << "the second opening returned the way the first does";
    ExpectTheTrayAnswers("the options", "^Murmel Options$");
}

TEST_F(MurmelDesktop, TheTrayAnswersWhileTheAboutBoxIsOpen) {
    Start(kVoiceMails);
    ASSERT_TRUE(CheckDone()) << Debug();
    TrayMenuItem("i");  // "&Info..."
    ASSERT_FALSE(desktop.WaitForWindow("^Info about Murmel$", 10).empty());
    ExpectTheTrayAnswers("the about box", "^Info about Murmel$");
}

// F1 in any window of the program asks the main window's help operation,
// which hands the help page to the desktop's opener.
TEST_F(MurmelDesktop, F1InTheOptionsAndTheAboutBoxOpensTheHelpPage) {
    Start(kVoiceMails);
    ASSERT_TRUE(CheckDone()) << Debug();
    const std::string page = testkit::BinDir() + "/Help/MurmelEn2.htm";
    int asked = 0;
    std::string pages;  // what the opener should have been given so far
    for (const auto& [key, title] : {std::pair{"p", "^Murmel Options$"}, std::pair{"i", "^Info about Murmel$"}}) {
        TrayMenuItem(key);
        const std::string window = desktop.WaitForWindow(title, 10);
        ASSERT_FALSE(window.empty()) << title;
        ASSERT_TRUE(desktop.Activate(window)) << title;
        desktop.Key("F1");
        ++asked;
        pages += page + "\n";
        EXPECT_TRUE(WaitCount("Hilfe ausgeben: start \"" + page + "\"", asked)) << title << ": F1 went nowhere";
        EXPECT_TRUE(testkit::WaitFor([&] { return testkit::ReadFile(opened) == pages; }, 10))
            << title << ": " << testkit::ReadFile(opened);
        desktop.Key("Escape");
        EXPECT_TRUE(testkit::WaitFor([&] { return Shown(title).empty(); }, 10)) << title;
    }
}

// "C&lose" while a check runs on a slow line: the window goes at once, the
// program ends when the worker has.
TEST_F(MurmelDesktop, CloseDuringACheckHidesTheWindowAtOnceAndEndsWithTheWorker) {
    Start(kVoiceMails, {"--baud", "19200"});
    // A page takes 17 s at 19200 baud.
    ASSERT_TRUE(WaitCount("Speicherseite 4 lesen.", 1, 30)) << Debug();
    TrayMenuItem("o");  // "&Open"
    ASSERT_FALSE(desktop.WaitForWindow("^Murmel", 10).empty()) << "the window did not come";
    TrayMenuItem("l");  // "C&lose"
    EXPECT_TRUE(testkit::WaitFor([&] { return Shown("^Murmel").empty(); }, 3)) << "the window stayed on the screen";
    EXPECT_EQ(murmel->Wait(0.5), -1) << "it ended before its worker";
    EXPECT_EQ(Count("Thread beenden."), 0);
    EXPECT_EQ(murmel->Wait(60), 0);
    const std::string debug = Debug();
    const auto worker = debug.find("Thread beenden."), end = debug.find("-------------------- Ende");
    EXPECT_NE(worker, std::string::npos);
    EXPECT_LT(worker, end) << "the worker ends first";
}

// The window's own menu, on the right mouse button, offers the about box
// (Alt+Space, which also opens it, openbox takes for its own window menu);
// a help page that the desktop cannot open brings the box that says where
// it is, and the window stays.
TEST_F(MurmelDesktop, TheWindowMenuShowsTheAboutBoxAndAFailedHelpPageItsBox) {
    Start(kVoiceMails);
    ASSERT_TRUE(CheckDone()) << Debug();
    TrayMenuItem("o");  // "&Open"
    const std::string window = desktop.WaitForWindow("^Murmel$", 10);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(desktop.Activate(window));
    const std::size_t before = MurmelWindows();
    desktop.Click(window, 60, 30, 3);
    ASSERT_TRUE(MenuUp(before)) << "no window menu";
    desktop.Key("o");  // "Inf&o about Murmel..."
    EXPECT_FALSE(desktop.WaitForWindow("^Info about Murmel$", 10).empty());
    desktop.Key("Escape");
    EXPECT_TRUE(testkit::WaitFor([&] { return Shown("^Info about Murmel$").empty(); }, 10));

    testkit::WriteFile(openerExit, "3\n");  // xdg-open: no program for the page
    ASSERT_TRUE(desktop.Activate(window));
    desktop.Key("F1");
    EXPECT_FALSE(desktop.WaitForWindow("^Help$", 10).empty()) << "no box says where the help page is";
    EXPECT_EQ(testkit::ReadFile(opened), testkit::BinDir() + "/Help/MurmelEn2.htm\n");
    EXPECT_EQ(Shown("^Murmel$").size(), 1u) << "the window went to the tray";
}

}  // namespace
