// A test that dies must not leave its simulator running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/testkit/ModemSim.h"
#include "tests/testkit/TestKit.h"

// A child process builds the ModemSim and reports its pid through the pipe. The parent then
// SIGKILLs that child, so none of the child's destructors run, and requires the simulator to
// remove the link by itself.
TEST(ModemSimParent, EndsAndRemovesItsLinkWhenTheTestIsKilled) {
    testkit::TempHome home;
    const std::string link = home.Path() + "/ports/COM1";
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    // The child owns the simulator and pauses forever, so only the parent's SIGKILL ends it.
    if (test == 0) {
        ::close(pipeFds[0]);
        testkit::ModemSim sim(link);
        const pid_t simPid = sim.Pid();
        // On a short write the child exits with 1, and the parent's read check below fails.
        if (::write(pipeFds[1], &simPid, sizeof simPid) != sizeof simPid) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(pipeFds[1]);
    pid_t simPid = -1;
    // Blocks until the child's ModemSim constructor has returned and the pid is sent.
    ASSERT_EQ(::read(pipeFds[0], &simPid, sizeof simPid), static_cast<ssize_t>(sizeof simPid));
    ::close(pipeFds[0]);
    ASSERT_GT(simPid, 0);
    // The link must exist before the kill, or its later absence would prove nothing.
    ASSERT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));

    ::kill(test, SIGKILL);
    ::waitpid(test, nullptr, 0);
    // Polls every 20 ms for up to 5 s after the kill.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::filesystem::is_symlink(std::filesystem::symlink_status(link)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
        << "the simulator outlived its test";
    // kill with signal 0 only probes whether the pid exists; a surviving simulator is killed so it
    // cannot outlast the test run.
    if (::kill(simPid, 0) == 0) ::kill(simPid, SIGKILL);
}
