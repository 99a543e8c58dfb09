// The test kit's program runner, desktop, environment guard and application
// object: what the whole-program runs rely on when they start a program (its
// environment, its descriptors, where its words go, how its end is told) and
// when they look for its windows, and what every test that changes the
// environment or needs Qt's application object relies on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/testkit/App.h"
#include "tests/testkit/Desktop.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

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

TEST(ProgramKit, KillEndsAtOnce) {
    Program sleeper({"sleep", "30"});
    EXPECT_EQ(sleeper.Kill(), 128 + SIGKILL);
    EXPECT_FALSE(sleeper.Running());
    EXPECT_EQ(sleeper.Kill(), 128 + SIGKILL) << "the end stays told";
}

TEST(ProgramKit, ErrorsGoApartOrIntoTheTestsOwnOutput) {
    testkit::TempHome home;
    const std::vector<std::string> both{"sh", "-c", "echo out; echo err >&2"};
    EXPECT_EQ(RunProgram(both).Output, "out\nerr\n");
    const std::string errors = home.Path() + "/errors";
    Program::Options apart;
    apart.Errors = errors;
    const auto r = testkit::RunProgramWith(both, apart);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Output, "out\n");
    EXPECT_EQ(testkit::ReadFile(errors), "err\n");

    // The test's own output, where a simulator's sanitizer report belongs.
    const std::string own = home.Path() + "/own";
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int file = open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    dup2(file, STDOUT_FILENO);
    close(file);
    Program::Options mine;
    mine.TestsOutput = true;
    const int code = Program({"sh", "-c", "echo mine"}, mine).Wait(10);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(testkit::ReadFile(own), "mine\n");
}

// Whether Pid has ended (gone, or a zombie that nobody reaps).
bool Ended(pid_t Pid) {
    const std::string stat = testkit::ReadFile("/proc/" + std::to_string(Pid) + "/stat");
    const auto paren = stat.rfind(')');
    return paren == std::string::npos || stat.substr(paren + 2, 1) == "Z";
}

// A killed test leaves no program behind (an X server would stay for good).
TEST(ProgramKit, AProgramThatEndsWithTheTestGoesWhenTheTestIsKilled) {
    if (!testkit::HaveProgram("setpriv")) GTEST_SKIP() << "setpriv (util-linux) is not installed";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(pipeFds[0]);
        Program::Options opt;
        opt.EndsWithTest = true;
        Program sleeper({"sleep", "60"}, opt);
        const pid_t pid = sleeper.Pid();
        if (write(pipeFds[1], &pid, sizeof pid) != sizeof pid) _exit(1);
        for (;;) pause();
    }
    close(pipeFds[1]);
    pid_t sleeper = -1;
    ASSERT_EQ(read(pipeFds[0], &sleeper, sizeof sleeper), static_cast<ssize_t>(sizeof sleeper));
    close(pipeFds[0]);
    ASSERT_FALSE(Ended(sleeper));
    kill(test, SIGKILL);
    waitpid(test, nullptr, 0);
    EXPECT_TRUE(testkit::WaitFor([&] { return Ended(sleeper); }, 10)) << "the program outlived its test";
    if (!Ended(sleeper)) kill(sleeper, SIGKILL);
}

TEST(EnvKit, AVariableIsSetOrUnsetForTheScopeAndThenAsBefore) {
    const testkit::ScopedEnv outer("PELLOW_KIT_VAR", "before");
    {
        const testkit::ScopedEnv unset("PELLOW_KIT_VAR", nullptr);
        EXPECT_EQ(std::getenv("PELLOW_KIT_VAR"), nullptr);
        const testkit::ScopedEnv set("PELLOW_KIT_VAR", std::string("inner"));
        EXPECT_STREQ(std::getenv("PELLOW_KIT_VAR"), "inner");
    }
    EXPECT_STREQ(std::getenv("PELLOW_KIT_VAR"), "before");
    {
        const testkit::ScopedEnv made("PELLOW_KIT_NEW", std::nullopt);
        const testkit::ScopedEnv set("PELLOW_KIT_NEW", "new");
    }
    EXPECT_EQ(std::getenv("PELLOW_KIT_NEW"), nullptr);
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

// The X server's times of the button presses that xev reported in Events.
std::vector<long> PressTimes(const std::string& Events) {
    std::vector<long> times;
    for (std::size_t at = Events.find("ButtonPress event"); at != std::string::npos;
         at = Events.find("ButtonPress event", at + 1)) {
        const std::size_t time = Events.find(" time ", at);
        if (time != std::string::npos) times.push_back(std::atol(Events.c_str() + time + 6));
    }
    return times;
}

// Two clicks at one place are two clicks, however soon the second is asked
// for: its press comes later than the toolkits' double-click time after the
// first's. A double click's presses come within it.
TEST(DesktopKit, TwoClicksAreNeverOneDoubleClick) {
    testkit::TempHome home;
    testkit::Desktop desktop;
    if (!desktop.Missing().empty()) GTEST_SKIP() << desktop.Missing();
    ASSERT_TRUE(desktop.Error().empty()) << desktop.Error();
    if (!testkit::HaveProgram("xev")) GTEST_SKIP() << "xev not installed (x11-utils)";
    const std::string events = home.Path() + "/events";
    Program xev({"xev", "-name", "kit clicks", "-geometry", "200x200", "-event", "button"},
                {desktop.Env(), events, -1, ""});
    const std::string window = desktop.WaitForWindow("^kit clicks$", 30);
    ASSERT_FALSE(window.empty());
    desktop.Click(window, 100, 100);
    desktop.Click(window, 100, 100);
    desktop.Click(window, 100, 100, 1, 2);
    std::vector<long> presses;
    EXPECT_TRUE(testkit::WaitFor([&] { return (presses = PressTimes(testkit::ReadFile(events))).size() >= 4; }, 10));
    ASSERT_EQ(presses.size(), 4u) << testkit::ReadFile(events);
    const long doubleClick = testkit::Desktop::kDoubleClickTime.count();
    EXPECT_GT(presses[1] - presses[0], doubleClick) << "the second click";
    EXPECT_GT(presses[2] - presses[1], doubleClick) << "the double click's first press";
    EXPECT_LT(presses[3] - presses[2], doubleClick) << "the double click's second press";
}

// Last of this program: from here on it has an application object.
TEST(AppKit, OneApplicationObjectOnTheOffscreenPlatformWhateverTheEnvironmentSays) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    {
        // Without the kit's choice this would end the program: no X server.
        const testkit::ScopedEnv platform("QT_QPA_PLATFORM", "xcb"), display("DISPLAY", nullptr);
        app::Application& made = testkit::App();
        EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
        EXPECT_EQ(&testkit::App(), &made);
    }
    EXPECT_EQ(QCoreApplication::instance(), &testkit::App());
    EXPECT_THROW(testkit::App("xcb"), std::logic_error) << "one object, on one platform";
}

}  // namespace
