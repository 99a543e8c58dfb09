// Pellow's window on a real X server while its start-up searches for the
// modem and reads the modem's directory, before the message loop runs: the
// window is drawn once it is on screen, and what the search says stands in
// its status bar.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/testkit/Desktop.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kTitle = "^Pellow \\(Version 0\\.50\\)$";

class PellowWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop.Missing().empty()) GTEST_SKIP() << desktop.Missing();
        ASSERT_TRUE(desktop.Error().empty()) << desktop.Error();
        if (!testkit::HaveProgram("import")) GTEST_SKIP() << "import not installed (imagemagick)";
        std::filesystem::create_directories(home.Path() + "/ports");
        std::filesystem::create_directories(home.Path() + "/registry");
        testkit::WriteFile(home.Path() + "/registry/HKCU.reg",
                           "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvale\\Pellow\\Version 0.50]\n"
                           "\"LogFileName\"=\"" + home.Path() + "/Pellow.log\"\n");
    }
    void TearDown() override {
        if (pellow) pellow->Stop(10);
    }
    void Start() {
        testkit::EnvChanges env = desktop.Env();
        env["PELLOW_HOME"] = home.Path();
        env["HOME"] = home.Path();
        env["LANG"] = "en_US.UTF-8";
        env["LC_ALL"] = "en_US.UTF-8";
        env["PELLOW_UI_LOG"] = home.Path() + "/ui.log";
        pellow = std::make_unique<testkit::Program>(std::vector<std::string>{testkit::BinDir() + "/pellow"},
                                                    testkit::Program::Options{env, home.Path() + "/pellow.out", -1, ""});
    }
    // The window's own picture (without the frame of the window manager).
    QImage Shot(const std::string& Window) {
        const std::string png = home.Path() + "/shot" + std::to_string(++shots_) + ".png";
        const auto r = testkit::RunProgram({"import", "-window", Window, png}, {{"DISPLAY", desktop.Display()}}, 30);
        EXPECT_EQ(r.Code, 0) << r.Output;
        return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
    }
    // Waits (closely, up to Seconds) until a line of the simulator's transcript starts with Prefix.
    static bool Received(const testkit::ModemSim& Sim, const std::string& Prefix, double Seconds) {
        const auto until = Clock::now() + std::chrono::duration<double>(Seconds);
        do {
            for (const std::string& l : Sim.TranscriptLines())
                if (l.rfind(Prefix, 0) == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (Clock::now() < until);
        return false;
    }
    static double Gray(QRgb P) { return qGray(P) / 255.0; }
    // A window that was never drawn is black in the X server; a drawn one
    // is mostly the light colours of its controls.
    static bool Drawn(const QImage& Image) {
        if (Image.isNull()) return false;
        double sum = 0;
        for (int y = 0; y < Image.height(); ++y)
            for (int x = 0; x < Image.width(); ++x) sum += Gray(Image.pixel(x, y));
        return sum / (Image.width() * Image.height()) > 0.5;
    }
    // Whether the text panel of the status bar (along the bottom, right of
    // the 80-pixel gauge) holds text: dark pixels of letters.
    static bool StatusText(const QImage& Image) {
        if (Image.isNull() || Image.width() < 200) return false;
        int dark = 0;
        for (int y = Image.height() - 17; y < Image.height() - 3; ++y)
            for (int x = 90; x < Image.width() - 20; ++x) dark += Gray(Image.pixel(x, y)) < 0.35 ? 1 : 0;
        return dark > 40;
    }

    // The desktop first: its window manager reads its settings from the
    // machine's XDG folders, which the private home then hides.
    testkit::Desktop desktop;
    testkit::TempHome home;
    std::unique_ptr<testkit::Program> pellow;

private:
    int shots_ = 0;
};

// Four ports whose modems never answer: the search waits two seconds on
// each. The window is drawn before the search begins, and while it waits on
// COM1 the window shows what it does.
TEST_F(PellowWindow, TheSearchOfSilentPortsRunsInADrawnWindowThatSaysSo) {
    std::vector<std::unique_ptr<testkit::ModemSim>> silent;
    for (int n = 1; n <= 4; ++n)
        silent.push_back(std::make_unique<testkit::ModemSim>(testkit::PortLink(n), std::vector<std::string>{"--silent"}));
    Start();
    const std::string window = desktop.WaitForWindow(kTitle, 60);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Received(*silent[0], "ATE0", 30));
    // The search has begun: what came on screen before it has been drawn.
    EXPECT_TRUE(Drawn(Shot(window)));
    bool said = false;
    while (!said && silent[1]->TranscriptLines().empty()) {
        const QImage shot = Shot(window);
        said = Drawn(shot) && StatusText(shot);
    }
    EXPECT_TRUE(said) << "no drawn window with its status text while COM1 was tried";
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/ui.log"), "");
}

// A modem with a long directory at 57600 baud: reading it takes seconds
// without one read long enough to pass window messages. The window shows
// meanwhile as drawn, not as an empty frame.
TEST_F(PellowWindow, ALongDirectoryIsReadInADrawnWindow) {
    std::string memory;
    for (int i = 0; i < 200; ++i)
        memory += std::string("[message]\ntype = ") + (i % 2 ? "voice" : "fax") + "\nstate = old\nseconds = 1\n";
    testkit::WriteFile(home.Path() + "/memory.txt", memory);
    for (int n = 2; n <= 4; ++n)
        std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(n));
    testkit::ModemSim sim(testkit::PortLink(1), {"--baud", "57600", "--scenario", home.Path() + "/memory.txt"});
    Start();
    const std::string window = desktop.WaitForWindow(kTitle, 60);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Received(sim, "ATE0V1+MSR=20", 60));
    const QImage shot = Shot(window);
    // Taken while the directory was still being read.
    EXPECT_FALSE(Received(sim, "ATE0V1+MSR=200", 0));
    EXPECT_TRUE(Drawn(shot));
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/ui.log"), "");
}

}  // namespace
