// The four programs started where no graphical display can be reached: each
// says so in one line on standard error and ends with a code of its own, not
// with the abort (and core) of the GUI toolkit, and leaves no settings behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

const char* const kPrograms[] = {"pellow", "leafor", "murmel", "echolet"};

class NoDisplay : public ::testing::Test {
protected:
    // The program run with the display variables as Display gives them, its
    // state and desktop folders private.
    testkit::RunResult Run(const std::string& Program, const testkit::EnvChanges& Display) {
        testkit::EnvChanges env = Display;
        env["HOME"] = home_.Path();
        env["PELLOW_UI_LOG"] = home_.Path() + "/ui.log";
        return testkit::RunProgram({testkit::BinDir() + "/" + Program}, env, 60);
    }

    // What every such start must show: one line naming the program and the
    // display, a code of its own, nothing written.
    void ExpectOneLineAndAnEnd(const std::string& Program, const testkit::RunResult& R, const std::string& Why) {
        SCOPED_TRACE(Program + " " + Why);
        EXPECT_EQ(R.Code, 1) << R.Output;
        ASSERT_FALSE(R.Output.empty());
        EXPECT_EQ(R.Output.find('\n'), R.Output.size() - 1) << R.Output;
        EXPECT_EQ(R.Output.rfind(Program + ": needs a graphical display, but ", 0), 0u) << R.Output;
        EXPECT_EQ(R.Output.find("Reinstalling"), std::string::npos) << R.Output;
        EXPECT_FALSE(std::filesystem::exists(home_.Path() + "/ui.log"));
        EXPECT_FALSE(std::filesystem::exists(home_.Path() + "/registry"));
    }

    testkit::TempHome home_;
};

TEST_F(NoDisplay, NoDisplayVariableAtAll) {
    for (const char* p : kPrograms) {
        const auto r = Run(p, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                               {"QT_QPA_PLATFORM", std::nullopt}});
        ExpectOneLineAndAnEnd(p, r, "unset");
        EXPECT_NE(r.Output.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << r.Output;
    }
}

TEST_F(NoDisplay, TheX11PlatformWithoutDisplay) {
    for (const char* p : kPrograms) {
        const auto r = Run(p, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_QPA_PLATFORM", "xcb"}});
        ExpectOneLineAndAnEnd(p, r, "xcb");
        EXPECT_NE(r.Output.find("\"xcb\""), std::string::npos) << r.Output;
    }
}

// A display that is named but has no server behind it shows only when the
// toolkit tries to open it.
TEST_F(NoDisplay, ADisplayWithoutItsServer) {
    const std::string number = "31999";
    if (std::filesystem::exists("/tmp/.X11-unix/X" + number)) GTEST_SKIP() << "display :" << number << " is in use";
    for (const char* p : kPrograms) {
        const auto r = Run(p, {{"DISPLAY", ":" + number}, {"WAYLAND_DISPLAY", std::nullopt}, {"QT_QPA_PLATFORM", "xcb"}});
        ExpectOneLineAndAnEnd(p, r, "no server");
        EXPECT_NE(r.Output.find(":" + number), std::string::npos) << r.Output;
    }
}

}  // namespace
