// The test kit's program runner and desktop: what the whole-program runs
// rely on when they start a program (its environment, its descriptors, how
// its end is told) and when they look for its windows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "testkit/Desktop.h"
#include "testkit/Program.h"
#include "testkit/TestKit.h"

namespace {

using testkit::Program;
using testkit::RunProgram;

TEST(ProgramKit, TheChildGetsItsOwnEnvironmentAndOnlyThePassedDescriptor) {
    testkit::ScopedEnv kept("PELLOW_KIT_KEPT", "kept");
    testkit::ScopedEnv dropped("PELLOW_KIT_DROPPED", "dropped");
    const int stray = open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(stray, 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string script =
        "echo \"$PELLOW_KIT_KEPT|${PELLOW_KIT_DROPPED-unset}|$PELLOW_KIT_NEW\"; "
        "ls /proc/self/fd | sort -n | tr '\\n' ' '";
    const auto r = RunProgram({"sh", "-c", script}, {{"PELLOW_KIT_DROPPED", std::nullopt}, {"PELLOW_KIT_NEW", "new"}});
    EXPECT_EQ(r.Code, 0);
    // 0-2 and the descriptor ls opens for /proc/self/fd; nothing of the test's.
    EXPECT_EQ(r.Output, "kept|unset|new\n0 1 2 3 ");

    Program passing({"sh", "-c", "echo passed >&" + std::to_string(pipeFds[1])},
                    Program::Options{{}, "", pipeFds[1], ""});
    EXPECT_EQ(passing.Wait(10), 0);
    close(pipeFds[1]);
    char buffer[16] = {};
    EXPECT_EQ(read(pipeFds[0], buffer, sizeof buffer - 1), 7);
    EXPECT_STREQ(buffer, "passed\n");
    close(pipeFds[0]);
    close(stray);
}

TEST(ProgramKit, TheEndIsTheExitCodeOrTheSignal) {
    EXPECT_EQ(RunProgram({"sh", "-c", "exit 3"}).Code, 3);
    Program sleeper({"sleep", "30"});
    EXPECT_EQ(sleeper.Wait(0.1), -1) << "still running";
    EXPECT_TRUE(sleeper.Running());
    EXPECT_EQ(sleeper.Stop(), 128 + SIGTERM);
    EXPECT_FALSE(sleeper.Running());
    EXPECT_THROW(Program({"/no/such/program"}).Wait(5), std::runtime_error);
}

TEST(DesktopKit, AWindowIsFoundTakesTheFocusAndGetsTheKeys) {
    // The programs' private desktop folders do not keep the window manager
    // from its settings.
    testkit::TempHome home;
    testkit::Desktop desktop;
    if (!desktop.Missing().empty()) GTEST_SKIP() << desktop.Missing();
    ASSERT_TRUE(desktop.Error().empty()) << desktop.Error();
    if (!testkit::HaveProgram("xmessage")) GTEST_SKIP() << "xmessage not installed (x11-utils)";
    EXPECT_EQ(desktop.WaitForWindow("^kit window$", 0.2), "") << "no such window yet";
    Program box({"xmessage", "-title", "kit window", "-buttons", "Done:7", "-default", "Done",
                 "press Return"},
                {desktop.Env(), "", -1, ""});
    const std::string window = desktop.WaitForWindow("^kit window$", 30);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(desktop.WindowsOfClass("^Xmessage$").size(), 1u);
    EXPECT_GT(desktop.GeometryOf(window).Width, 0);
    ASSERT_TRUE(desktop.Activate(window));
    // The default button takes Return: the key reached the focused window.
    desktop.Key("Return");
    EXPECT_EQ(box.Wait(10), 7);
    EXPECT_TRUE(testkit::WaitFor([&] { return !desktop.Exists(window); }, 10));
}

}  // namespace
