/*
 * Exercises the serial port layer against Linux pseudo-terminals and the testkit's FakePort. The
 * tests cover several areas: how COM-style names map to device paths, exclusive opening and the
 * reported failure reasons, translating line settings to terminal flags and back, and queue, purge
 * and status calls. They also cover read and write timeouts, a hung-up device, and the fake port's
 * scripted behaviour. Most tests open the slave side of a PtyPair through OpenPort, then check the
 * result by reading the slave's termios2 through the pair's Keeper descriptor or by reading and
 * writing at the master end.
 */
#include "platform/Serial.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "tests/platform/PtyPair.h"
#include "tests/testkit/FakePort.h"
#include "tests/testkit/TestKit.h"

using namespace serial;
using testkit::FakePort;
using ptytest::CpuMeter;
using ptytest::PtyPair;
using ptytest::Since;

namespace {

// Reads the slave's kernel settings with TCGETS2; on failure the EXPECT records it and the zeroed
// struct is returned, so later checks fail instead of reading garbage.
termios2 SlaveTermios(const PtyPair& pty) {
    termios2 t{};
    EXPECT_EQ(::ioctl(pty.Keeper(), TCGETS2, &t), 0);
    return t;
}

// Builds Timeouts with only the three read fields set, leaving every write field at its default.
Timeouts ReadLimits(uint32_t interval, uint32_t multiplier, uint32_t constant) {
    Timeouts t;
    t.readInterval = interval;
    t.readTotalMultiplier = multiplier;
    t.readTotalConstant = constant;
    return t;
}

}  // namespace

// ---- port names ----

struct NameCase {
    const char* name;
    const char* expected;  // "<home>" stands for the state directory
};

class DevicePathTest : public ::testing::TestWithParam<NameCase> {};

// Sets up a ports folder holding COM3 linked to /dev/null and COM12 linked to a path that does not
// exist, then compares DevicePath with the expected value for each name.
TEST_P(DevicePathTest, MapsNamesThroughThePortsFolder) {
    testkit::TempHome home;
    std::filesystem::create_directories(home.Path() + "/ports");
    std::filesystem::create_symlink("/dev/null", home.Path() + "/ports/COM3");
    std::filesystem::create_symlink("/nowhere/at/all", home.Path() + "/ports/COM12");
    std::string expected = GetParam().expected;
    // A prefix test: "<home>/ports/COM3" drops its six-character marker and becomes the temp
    // home's path plus "/ports/COM3".
    if (expected.rfind("<home>", 0) == 0) expected = home.Path() + expected.substr(6);
    EXPECT_EQ(DevicePath(GetParam().name), expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, DevicePathTest,
    ::testing::Values(NameCase{"COM1", "/dev/ttyS0"}, NameCase{"\\\\.\\COM2", "/dev/ttyS1"},
                      NameCase{"com4", "/dev/ttyS3"}, NameCase{"\\\\.\\cOm16", "/dev/ttyS15"},
                      NameCase{"COM3", "<home>/ports/COM3"}, NameCase{"\\\\.\\COM3", "<home>/ports/COM3"},
                      // A link that leads nowhere still names the port; opening it fails.
                      NameCase{"COM12", "<home>/ports/COM12"}, NameCase{"COM255", "/dev/ttyS254"},
                      NameCase{"/dev/pts/7", "/dev/pts/7"}, NameCase{"./tty", "./tty"},
                      NameCase{"COM0", ""}, NameCase{"COM256", ""}, NameCase{"COM01", ""},
                      NameCase{"COM", ""}, NameCase{"COM1a", ""}, NameCase{"LPT1", ""},
                      NameCase{"\\\\.\\", ""}, NameCase{"", ""}, NameCase{"\\\\?\\COM1", ""}));

// ---- opening ----

TEST(SerialOpen, OpensAPseudoTerminalByItsLinkAndHoldsItExclusively) {
    testkit::TempHome home;
    PtyPair pty;
    std::filesystem::create_directories(home.Path() + "/ports");
    std::filesystem::create_symlink(pty.SlavePath(), home.Path() + "/ports/COM2");

    // COM2 exists only as a link to the pty slave, so this opens the slave through the ports
    // folder.
    PortPtr port = OpenPort("\\\\.\\COM2");
    ASSERT_TRUE(port);
    // Both refusals show that the hold is on the device itself, not on the name used to open it.
    EXPECT_FALSE(OpenPort("COM2")) << "a held port opens only once";
    EXPECT_FALSE(OpenPort(pty.SlavePath())) << "also under its device name";

    // Another process cannot take it either.
    const pid_t child = ::fork();
    // The child reports through its exit code whether it got the port; _exit keeps it from running
    // the test framework's exit handlers it copied from the parent.
    if (child == 0) _exit(OpenPort(pty.SlavePath()) ? 1 : 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process got the port";

    // Close alone releases the hold while the PortPtr is still alive.
    port->Close();
    PortPtr again = OpenPort("COM2");
    EXPECT_TRUE(again) << "free again after closing";
}

// Shows that destroying the last PortPtr releases the device without an explicit Close.
TEST(SerialOpen, ReleasesThePortWhenTheLastReferenceGoes) {
    PtyPair pty;
    {
        PortPtr port = OpenPort(pty.SlavePath());
        ASSERT_TRUE(port);
    }
    EXPECT_TRUE(OpenPort(pty.SlavePath()));
}

// A plain file, a missing path, an unmappable name and a link that leads nowhere all fail to open.
TEST(SerialOpen, FailsOnWhatIsNoTerminal) {
    testkit::TempHome home;
    const std::string file = home.Path() + "/plain";
    testkit::WriteFile(file, "data");
    EXPECT_FALSE(OpenPort(file));
    EXPECT_FALSE(OpenPort(home.Path() + "/missing"));
    EXPECT_FALSE(OpenPort("LPT1"));
    std::filesystem::create_directories(home.Path() + "/ports");
    std::filesystem::create_symlink("/nowhere", home.Path() + "/ports/COM5");
    EXPECT_FALSE(OpenPort("COM5"));
}

// Reads a process's short name from /proc/<pid>/comm and strips its trailing newline; it builds
// the holder text OpenFailure is expected to give.
std::string OwnName(pid_t Pid) {
    std::string comm = testkit::ReadFile("/proc/" + std::to_string(Pid) + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// A port that is there but held is busy, and says who holds it (the lock
// every program of ours takes shows in /proc/locks with its process); one
// that is not there, or no terminal, is no port at all.
TEST(SerialOpen, TellsABusyPortFromAMissingOneAndWhoHoldsIt) {
    testkit::TempHome home;
    PtyPair pty;
    std::filesystem::create_directories(home.Path() + "/ports");
    std::filesystem::create_symlink(pty.SlavePath(), home.Path() + "/ports/COM2");
    std::filesystem::create_symlink("/nowhere", home.Path() + "/ports/COM5");
    testkit::WriteFile(home.Path() + "/plain", "data");
    using Reason = OpenFailure::Reason;
    const struct {
        std::string name;
        Reason reason;
    } free[] = {{"COM5", Reason::NoPort}, {home.Path() + "/missing", Reason::NoPort}, {"LPT1", Reason::NoPort},
                {home.Path() + "/plain", Reason::Refused}, {"COM2", Reason::None}};
    for (const auto& c : free) {
        SCOPED_TRACE(c.name);
        OpenFailure why;
        // The report is pre-filled with Busy and "stale" so each case proves OpenPort overwrites
        // both fields, including on success.
        why.reason = Reason::Busy;
        why.holders = "stale";
        const PortPtr port = OpenPort(c.name, &why);
        EXPECT_EQ(port != nullptr, c.reason == Reason::None);
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_EQ(why.holders, "");
    }

    // Held here.
    PortPtr port = OpenPort("COM2");
    ASSERT_TRUE(port);
    OpenFailure why;
    EXPECT_FALSE(OpenPort("\\\\.\\COM2", &why));
    EXPECT_EQ(why.reason, Reason::Busy);
    // The holder text takes the form "<comm> (process <pid>)".
    EXPECT_EQ(why.holders, OwnName(::getpid()) + " (process " + std::to_string(::getpid()) + ")");
    // Releases this process's hold before the child tries to take the port.
    port.reset();

    // Held by another process: it opens the port, says so, and keeps it
    // until its pipe from us closes.
    int up[2], down[2];
    // The up pipe carries the child's 'y' or 'n' result. The child waits on down, which this
    // process keeps open, so the child holds the port until that end is closed.
    ASSERT_EQ(::pipe(up), 0);
    ASSERT_EQ(::pipe(down), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(up[0]);
        ::close(down[1]);
        const PortPtr held = OpenPort(pty.SlavePath());
        const char said = held ? 'y' : 'n';
        if (::write(up[1], &said, 1) != 1) _exit(2);
        char end = 0;
        // Read returns 0 at end of file once the parent closes its write end; only an interrupted
        // read is retried.
        while (::read(down[0], &end, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    char said = 0;
    // Blocking on the child's answer ensures the port is already held before this process tries to
    // open it.
    ASSERT_EQ(::read(up[0], &said, 1), 1);
    EXPECT_EQ(said, 'y');
    EXPECT_FALSE(OpenPort("COM2", &why));
    EXPECT_EQ(why.reason, Reason::Busy);
    EXPECT_EQ(why.holders, OwnName(child) + " (process " + std::to_string(child) + ")");
    ::close(down[1]);
    ::close(up[0]);
    int status = -1;
    // Reaping the child ensures its exit has released the port before the reopen.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(OpenPort("COM2", &why)) << "free again";
    // A successful open resets the reason to None.
    EXPECT_EQ(why.reason, Reason::None);
}

TEST(SerialOpen, FactoryReplacesTheDevicesAndIsRestored) {
    auto fake = std::make_shared<FakePort>();
    std::string asked;
    {
        // The factory records the requested name and returns the shared fake, bypassing any device
        // lookup.
        ScopedPortFactory factory([&](const std::string& name) -> PortPtr {
            asked = name;
            return fake;
        });
        EXPECT_EQ(OpenPort("\\\\.\\COM9"), fake);
        EXPECT_EQ(asked, "\\\\.\\COM9");
    }
    // Once the factory leaves scope, OpenPort again goes to real devices, so a missing path fails.
    EXPECT_FALSE(OpenPort("/nonexistent/tty"));
}

// ---- line settings on a pseudo-terminal ----

TEST(SerialSettings, CustomAndTableSpeedsReachTheDevice) {
    PtyPair pty;
    PortPtr port = OpenPort(pty.SlavePath());
    ASSERT_TRUE(port);
    // Table speeds and the odd 123457 all go through BOTHER with the exact value stored in
    // c_ospeed.
    for (uint32_t baud : {110u, 9600u, 14400u, 56000u, 57600u, 128000u, 256000u, 123457u}) {
        LineSettings s;
        s.baudRate = baud;
        ASSERT_TRUE(port->ApplySettings(s)) << baud;
        const termios2 t = SlaveTermios(pty);
        EXPECT_EQ(t.c_ospeed, baud);
        EXPECT_EQ(t.c_cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
    }
    LineSettings zero;
    zero.baudRate = 0;
    EXPECT_FALSE(port->ApplySettings(zero)) << "speed 0 would hang up the line";
}

// size is the expected CSIZE bits, parityFlags the expected subset of PARENB, PARODD and CMSPAR,
// and twoStops whether CSTOPB is set.
struct FrameCase {
    int dataBits;
    Parity parity;
    StopBits stopBits;
    tcflag_t size;
    tcflag_t parityFlags;
    bool twoStops;
};

class SerialFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SerialFrameTest, FrameFlagsMatch) {
    const FrameCase& c = GetParam();
    LineSettings s;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    const TerminalFlags f = MakeTerminalFlags(s);
    EXPECT_EQ(f.cflag & CSIZE, c.size);
    EXPECT_EQ(f.cflag & (PARENB | PARODD | CMSPAR), c.parityFlags);
    EXPECT_EQ((f.cflag & CSTOPB) != 0, c.twoStops);
    // Raw bytes both ways, no carrier needed, no parity checks on input,
    // any speed, DTR dropped at the close.
    EXPECT_EQ(f.lflag, 0u);
    EXPECT_EQ(f.oflag, 0u);
    EXPECT_EQ(f.iflag, 0u);
    EXPECT_EQ(f.cflag & (CLOCAL | CREAD | HUPCL), static_cast<tcflag_t>(CLOCAL | CREAD | HUPCL));
    EXPECT_EQ(f.cflag & CBAUD, static_cast<tcflag_t>(BOTHER));
    EXPECT_EQ(f.cflag & CRTSCTS, 0u);
}

// Mark parity is PARENB|PARODD|CMSPAR and Space is PARENB|CMSPAR. OneAndHalf sets CSTOPB just as
// Two does, so it reads as two stop bits at the terminal level.
INSTANTIATE_TEST_SUITE_P(
    Frames, SerialFrameTest,
    ::testing::Values(FrameCase{8, Parity::None, StopBits::One, CS8, 0, false},
                      FrameCase{7, Parity::Even, StopBits::One, CS7, PARENB, false},
                      FrameCase{7, Parity::Odd, StopBits::Two, CS7, PARENB | PARODD, true},
                      FrameCase{6, Parity::Mark, StopBits::One, CS6, PARENB | PARODD | CMSPAR, false},
                      FrameCase{5, Parity::Space, StopBits::OneAndHalf, CS5, PARENB | CMSPAR, true},
                      FrameCase{8, Parity::None, StopBits::OneAndHalf, CS8, 0, true}));

// CTS output flow with RTS handshake yields CRTSCTS, XON/XOFF output maps to IXON and input to
// IXOFF, and the two characters are carried into startChar and stopChar.
TEST(SerialSettings, FlowControlFlagsAndCharacters) {
    LineSettings s;
    s.ctsOutputFlow = true;
    s.rts = LineControl::Handshake;
    s.xonXoffOutput = true;
    s.xonXoffInput = true;
    s.xonChar = 0x11;
    s.xoffChar = 0x13;
    TerminalFlags f = MakeTerminalFlags(s);
    EXPECT_NE(f.cflag & CRTSCTS, 0u);
    EXPECT_EQ(f.iflag, static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(f.startChar, 0x11);
    EXPECT_EQ(f.stopChar, 0x13);
    // Starting again from defaults shows that output XON/XOFF alone sets only IXON.
    s = LineSettings{};
    s.xonXoffOutput = true;
    EXPECT_EQ(MakeTerminalFlags(s).iflag, static_cast<tcflag_t>(IXON));
}

// A pseudo-terminal keeps all but the character size and parity enable,
// which its driver fixes to 8 bits without parity.
TEST(SerialSettings, APseudoTerminalTakesTheSettings) {
    PtyPair pty;
    PortPtr port = OpenPort(pty.SlavePath());
    ASSERT_TRUE(port);
    LineSettings s;
    s.parity = Parity::Mark;
    s.stopBits = StopBits::Two;
    s.rts = LineControl::Handshake;
    s.xonXoffInput = true;
    s.baudRate = 14400;
    ASSERT_TRUE(port->ApplySettings(s));
    termios2 t = SlaveTermios(pty);
    EXPECT_NE(t.c_cflag & CSTOPB, 0u);
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CMSPAR, 0u);
    // Only IXOFF remains in c_iflag because XON/XOFF output was left at its default.
    EXPECT_EQ(t.c_iflag, static_cast<tcflag_t>(IXOFF));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // VMIN 1 with VTIME 0 sets the kernel's read to block for at least one byte; read timing
    // beyond that is left to the port's own timeouts.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);

    // Default settings clear the earlier flow, stop-bit and parity flags and restore the default
    // speed of 9600.
    s = LineSettings{};
    s.rts = LineControl::Off;
    s.dtrOn = false;  // a pseudo-terminal has no such lines; that is no failure
    ASSERT_TRUE(port->ApplySettings(s));
    t = SlaveTermios(pty);
    EXPECT_EQ(t.c_cflag & (CRTSCTS | CSTOPB | CMSPAR), 0u);
    EXPECT_EQ(t.c_iflag, 0u);
    EXPECT_EQ(t.c_ospeed, 9600u);
}

// What the terminal settings of a device say of its line, the other way
// round from MakeTerminalFlags: each setting comes back as it went in.
TEST(SerialSettings, TheTerminalFlagsReadBackAsTheSettingsTheyCameFrom) {
    // Case 0 keeps every default; the others each vary speed, framing, parity or flow so the round
    // trip is checked per field.
    std::vector<LineSettings> cases(7);
    cases[1].baudRate = 115200;
    cases[2].dataBits = 7;
    cases[2].parity = Parity::Even;
    cases[2].stopBits = StopBits::Two;
    cases[3].dataBits = 5;
    cases[3].parity = Parity::Mark;
    cases[3].stopBits = StopBits::OneAndHalf;
    cases[4].parity = Parity::Space;
    cases[4].baudRate = 123457;
    cases[5].ctsOutputFlow = true;
    cases[5].rts = LineControl::Handshake;
    cases[6].xonXoffOutput = true;
    cases[6].xonXoffInput = true;
    cases[6].xonChar = 0x01;
    cases[6].xoffChar = 0x02;
    for (const LineSettings& s : cases) {
        SCOPED_TRACE(testing::PrintToString(s.baudRate) + " " + std::to_string(s.dataBits));
        EXPECT_TRUE(SettingsOf(MakeTerminalFlags(s)) == s);
    }
}

// The kernel's settings of a terminal nobody has set up (cooked, echo, a
// console's XON/XOFF), one that stty set up as a data line with both kinds
// of flow, and one with hardware flow left in cooked mode.
TEST(SerialSettings, ACookedLineHasNoXonXoffOfALineForData) {
    // The flags are given in TerminalFlags brace order; the values read as iflag, oflag, cflag,
    // lflag, speed, then the start and stop characters.
    struct Case {
        const char* what;
        TerminalFlags flags;
        bool cts, xonOut, xonIn;
    };
    const tcflag_t cooked = ICANON | ISIG | ECHO | ECHOE | ECHOK | IEXTEN;
    const Case cases[] = {
        {"as the system boots it", {ICRNL | IXON, OPOST | ONLCR, CS8 | CREAD | HUPCL, cooked, 9600, 0x11, 0x13},
         false, false, false},
        {"raw with both flows", {IXON | IXOFF, 0, CS8 | CREAD | CLOCAL | CRTSCTS, 0, 57600, 0x11, 0x13}, true, true,
         true},
        {"cooked with hardware flow", {ICRNL | IXON, OPOST, CS8 | CREAD | CRTSCTS, cooked, 38400, 0x11, 0x13}, true,
         false, false},
    };
    // IXON with ICANON set is not taken as XON/XOFF output flow, while in raw mode it is. CRTSCTS
    // gives CTS flow and RTS handshake in either mode, and without it RTS reads as On.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LineSettings s = SettingsOf(c.flags);
        EXPECT_EQ(s.baudRate, c.flags.speed);
        EXPECT_EQ(s.dataBits, 8);
        EXPECT_EQ(s.parity, Parity::None);
        EXPECT_EQ(s.stopBits, StopBits::One);
        EXPECT_EQ(s.ctsOutputFlow, c.cts);
        EXPECT_EQ(s.rts, c.cts ? LineControl::Handshake : LineControl::On);
        EXPECT_EQ(s.xonXoffOutput, c.xonOut);
        EXPECT_EQ(s.xonXoffInput, c.xonIn);
    }
}

// A device keeps its settings between opens: a port opened anew reads what
// the one before left on it.
TEST(SerialSettings, AReopenedPortReadsWhatTheLastOneLeft) {
    PtyPair pty;
    LineSettings left;
    left.baudRate = 19200;
    left.stopBits = StopBits::Two;
    left.ctsOutputFlow = true;
    left.rts = LineControl::Handshake;
    left.xonXoffInput = true;
    {
        PortPtr first = OpenPort(pty.SlavePath());
        ASSERT_TRUE(first);
        ASSERT_TRUE(first->ApplySettings(left));
        first->Close();
    }
    PortPtr port = OpenPort(pty.SlavePath());
    ASSERT_TRUE(port);
    LineSettings read;
    ASSERT_TRUE(port->ReadSettings(read));
    EXPECT_TRUE(read == left) << "a pseudo-terminal has no DTR or RTS lines: they read as on";
    port->Close();
    LineSettings none;
    // Reading settings from a closed port fails.
    EXPECT_FALSE(port->ReadSettings(none)) << "a closed port cannot tell";
}

TEST(SerialSettings, RejectsDataBitsOutsideFiveToEight) {
    PtyPair pty;
    PortPtr port = OpenPort(pty.SlavePath());
    ASSERT_TRUE(port);
    // Four, nine and zero data bits are each refused.
    for (int bits : {4, 9, 0}) {
        LineSettings s;
        s.dataBits = bits;
        EXPECT_FALSE(port->ApplySettings(s)) << bits;
    }
}

// A pseudo-terminal opened as a port with the default line settings.
class SerialIo : public ::testing::Test {
protected:
    // Each test starts from the default line settings on a freshly opened slave.
    void SetUp() override {
        port = OpenPort(pty.SlavePath());
        ASSERT_TRUE(port);
        ASSERT_TRUE(port->ApplySettings(LineSettings{}));
    }
    PtyPair pty;
    PortPtr port;
};
// Serves only to group the queue tests under their own name.
class SerialQueues : public SerialIo {};

// ---- queues, status, purge ----

TEST_F(SerialQueues, CountsPurgesAndReportsNoStatusLinesOnAPty) {
    // Pre-filled with all bits set to prove ModemStatus writes zero on a pty.
    uint8_t lines = 0xFF;
    EXPECT_TRUE(port->ModemStatus(lines));
    EXPECT_EQ(lines, 0);

    pty.Write("hello");
    // Waiting first ensures all five bytes have reached the input queue before counting.
    ASSERT_TRUE(port->WaitReadable(1000));
    // out starts at 99 to prove QueueCounts overwrites it.
    uint32_t in = 0, out = 99;
    ASSERT_TRUE(port->QueueCounts(in, out));
    EXPECT_EQ(in, 5u);
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(port->Purge(true, true));
    ASSERT_TRUE(port->QueueCounts(in, out));
    EXPECT_EQ(in, 0u);
    // A purge that clears neither queue still succeeds, and SetupQueues is accepted on a pty.
    EXPECT_TRUE(port->Purge(false, false));
    EXPECT_TRUE(port->SetupQueues(2048, 2048));
}

// The modem reads a command at its own pace; a purge before the next command
// must not take back the last one, which a real line would have sent by then.
TEST_F(SerialQueues, APurgeKeepsWhatWasWrittenToAPseudoTerminal) {
    std::size_t written = 0;
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(0, 0, 100)));
    pty.Write("stale");
    ASSERT_TRUE(port->WaitReadable(1000));
    // The purge comes at once, before the kernel has handed the bytes on.
    ASSERT_TRUE(port->Write("ATE0V1+mem\r\n", 12, written));
    ASSERT_EQ(written, 12u);
    EXPECT_TRUE(port->Purge(true, true));
    uint32_t in = 99, out = 99;
    ASSERT_TRUE(port->QueueCounts(in, out));
    EXPECT_EQ(in, 0u);
    // The input purge dropped "stale", yet the command written before the purge still arrives at
    // the master.
    EXPECT_EQ(pty.Read(500), "ATE0V1+mem\r\n");
}

// ---- reads and writes ----

TEST_F(SerialIo, ReadEndsAtTheTotalLimitAndGivesWhatCame) {
    // With only a 150 ms total constant and no data, Read succeeds with zero bytes once the limit
    // passes; the 140 to 600 ms bounds allow for timer slack.
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(0, 0, 150)));
    char buf[16];
    std::size_t got = 99;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(buf, sizeof buf, got));
    EXPECT_EQ(got, 0u);
    EXPECT_GE(Since(start), 140);
    EXPECT_LT(Since(start), 600);

    pty.Write("abc");
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(buf, 3, got));
    EXPECT_EQ(std::string(buf, got), "abc");
    EXPECT_LT(Since(start), 140) << "a complete read does not wait for the limit";
}

// The 30 ms gap between "ab" and "cd" is under the 80 ms interval, so the read continues; it then
// ends about 80 ms after "cd", near 110 ms.
TEST_F(SerialIo, ReadIntervalEndsAReadAfterAGap) {
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(80, 0, 0)));
    std::thread sender([&] {
        pty.Write("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        pty.Write("cd");
    });
    char buf[16];
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(buf, sizeof buf, got));
    sender.join();
    EXPECT_EQ(std::string(buf, got), "abcd");
    EXPECT_GE(Since(start), 100);
    EXPECT_LT(Since(start), 800);
}

// A read that waits for many bytes lets them gather for the time the line
// needs to carry them (at 9600 baud, 99 bytes take 103 ms) and takes them
// in one go, rather than waking for each: the first byte is followed at
// once by the rest, yet the read cannot end before that line time.
TEST_F(SerialIo, AReadOfManyBytesLetsThemGatherForTheirLineTime) {
    // The 2000 ms interval never triggers; the read ends when the 100-byte buffer fills.
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(2000, 0, 0)));
    std::thread sender([&] {
        pty.Write("a");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pty.Write(std::string(99, 'b'));
    });
    char buf[100];
    std::size_t got = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(buf, sizeof buf, got));
    sender.join();
    EXPECT_EQ(got, 100u);
    EXPECT_GE(Since(start), 100);
    EXPECT_LT(Since(start), 1000);
}

// kReturnAtOnce hands back only bytes already queued, here none, without waiting.
TEST_F(SerialIo, ReturnAtOnceGivesOnlyWhatWaits) {
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(Timeouts::kReturnAtOnce, 0, 0)));
    char buf[8];
    std::size_t got = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->Read(buf, sizeof buf, got));
    EXPECT_EQ(got, 0u);
    EXPECT_LT(Since(start), 50);
}

// The four line-end bytes are followed by every byte value 0 to 255, to show no output processing
// alters them.
TEST_F(SerialIo, WritesReachTheOtherEndUnchanged) {
    Timeouts t;
    t.writeTotalConstant = 100;
    ASSERT_TRUE(port->SetTimeouts(t));
    std::string bytes = "AT\r\n";
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    std::size_t written = 0;
    EXPECT_TRUE(port->Write(bytes.data(), bytes.size(), written));
    EXPECT_EQ(written, bytes.size());
    EXPECT_EQ(pty.Read(100), bytes) << "no line end translation, all 256 byte values";
}

// A mebibyte with no reader fills the pty buffer. Write still succeeds, reporting the partial
// count once the 100 ms write limit passes.
TEST_F(SerialIo, WriteToAStuckLineEndsAtItsLimit) {
    Timeouts t;
    t.writeTotalConstant = 100;
    ASSERT_TRUE(port->SetTimeouts(t));
    const std::string lot(1 << 20, 'x');  // far more than the pty buffers; nobody reads
    std::size_t written = 0;
    CpuMeter meter;
    EXPECT_TRUE(port->Write(lot.data(), lot.size(), written));
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, lot.size());
    EXPECT_GE(meter.WallSeconds(), 0.09);
    EXPECT_LT(meter.WallSeconds(), 1.0);
}

// The CPU bound shows the wait sleeps in the kernel rather than polling.
TEST_F(SerialIo, WaitReadableSleepsUntilBytesCome) {
    CpuMeter meter;
    EXPECT_FALSE(port->WaitReadable(300));
    EXPECT_GE(meter.WallSeconds(), 0.29);
    EXPECT_LT(meter.CpuSeconds(), 0.03) << "waiting costs no CPU";

    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Write("x");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(port->WaitReadable(2000));
    sender.join();
    EXPECT_LT(Since(start), 1000);
}

TEST_F(SerialIo, AVanishedDeviceFailsAtOnceAndSaysSo) {
    ASSERT_TRUE(port->SetTimeouts(ReadLimits(0, 0, 100)));
    // Closing the master hangs up the slave, which this port sees as a lost device.
    pty.CloseMaster();

    CpuMeter meter;
    EXPECT_FALSE(port->WaitReadable(3000)) << "a hung-up line is not readable";
    EXPECT_LT(meter.WallSeconds(), 0.1) << "and nothing waits on it";
    EXPECT_TRUE(port->Lost()) << "which tells the caller why";
    EXPECT_FALSE(port->WaitWritable(3000));
    EXPECT_LT(meter.WallSeconds(), 0.1);
    EXPECT_LT(meter.CpuSeconds(), 0.03);

    char buf[4];
    std::size_t got = 9;
    EXPECT_FALSE(port->Read(buf, sizeof buf, got));
    // A failed read still sets the count to zero.
    EXPECT_EQ(got, 0u);
    std::size_t written = 9;
    EXPECT_FALSE(port->Write("AT\r", 3, written));
    port->Close();
    port->Close();  // twice is harmless
    EXPECT_FALSE(port->ApplySettings(LineSettings{}));
}

// ---- the fake port ----

TEST(FakePortTest, PlaysBackBytesWhenTheyAreDue) {
    FakePort fake;
    // "later" becomes due 120 ms after feeding, until then it counts as Pending and not as input.
    fake.Feed("now");
    fake.Feed("later", 120);
    char buf[16];
    std::size_t got = 0;
    ASSERT_TRUE(fake.Read(buf, sizeof buf, got));
    EXPECT_EQ(std::string(buf, got), "now");
    EXPECT_EQ(fake.Pending(), 5u);
    uint32_t in = 9, out = 9;
    ASSERT_TRUE(fake.QueueCounts(in, out));
    EXPECT_EQ(in, 0u);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(fake.WaitReadable(1000));
    EXPECT_GE(Since(start), 100);
    // Reading two of the five bytes leaves three in the input count.
    ASSERT_TRUE(fake.Read(buf, 2, got));
    EXPECT_EQ(std::string(buf, got), "la");
    ASSERT_TRUE(fake.QueueCounts(in, out));
    EXPECT_EQ(in, 3u);
}

// "old" has arrived and is dropped; "new" is still pending and survives. PurgeCount counts calls
// to Purge.
TEST(FakePortTest, PurgeDropsOnlyWhatHasArrived) {
    FakePort fake;
    fake.Feed("old");
    fake.Feed("new", 60);
    EXPECT_TRUE(fake.Purge(true, false));
    EXPECT_EQ(fake.Pending(), 3u);
    EXPECT_EQ(fake.PurgeCount(), 1);
}

// A Feed from another thread wakes a waiter long before its three-second limit.
TEST(FakePortTest, FeedFromAnotherThreadWakesAWait) {
    FakePort fake;
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        fake.Feed("x");
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(fake.WaitReadable(3000));
    feeder.join();
    EXPECT_LT(Since(start), 1500);
}

TEST(FakePortTest, RecordsWritesSettingsAndHonoursOutputRoom) {
    FakePort fake;
    LineSettings s;
    s.baudRate = 57600;
    s.parity = Parity::Mark;
    EXPECT_TRUE(fake.ApplySettings(s));
    EXPECT_EQ(fake.Settings(), s);
    // An output room of 3 caps the write at three bytes; once they are written, waiting for room
    // fails until more room is given.
    fake.SetOutputRoom(3);
    std::size_t written = 0;
    EXPECT_TRUE(fake.Write("ATZ\r", 4, written));
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(fake.Written(), "ATZ");
    EXPECT_FALSE(fake.WaitWritable(30));
    fake.SetOutputRoom(10);
    EXPECT_TRUE(fake.WaitWritable(30));
    // SetOutputQueued sets the output count that QueueCounts reports.
    fake.SetOutputQueued(77);
    uint32_t in = 0, out = 0;
    ASSERT_TRUE(fake.QueueCounts(in, out));
    EXPECT_EQ(out, 77u);
}

TEST(FakePortTest, StatusLinesAndFailures) {
    FakePort fake;
    fake.SetLines(LineCts | LineDcd);
    uint8_t lines = 0;
    ASSERT_TRUE(fake.ModemStatus(lines));
    EXPECT_EQ(lines, LineCts | LineDcd);
    // With failStatus set, ModemStatus fails and zeroes the lines.
    fake.failStatus = true;
    EXPECT_FALSE(fake.ModemStatus(lines));
    EXPECT_EQ(lines, 0);
    fake.failApply = true;
    EXPECT_FALSE(fake.ApplySettings(LineSettings{}));
    EXPECT_FALSE(fake.Lost());
    // After Vanish the port reports Lost, reads and counts fail, and both waits return false at
    // once.
    fake.Vanish();
    EXPECT_TRUE(fake.Lost());
    char c;
    std::size_t got = 0;
    EXPECT_FALSE(fake.Read(&c, 1, got));
    uint32_t in, out;
    EXPECT_FALSE(fake.QueueCounts(in, out));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fake.WaitReadable(3000));
    EXPECT_FALSE(fake.WaitWritable(3000));
    EXPECT_LT(Since(start), 100);
}

// A Vanish from another thread wakes a blocked wait, which then returns false.
TEST(FakePortTest, VanishingWakesAWait) {
    FakePort fake;
    std::thread gone([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fake.Vanish();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fake.WaitReadable(3000));
    gone.join();
    EXPECT_LT(Since(start), 1000);
}

// The responder sees each line once it ends in CRLF, even when split across writes. Only "AT" gets
// a reply, which is queued for Read, while the empty reply to "ATX" adds nothing.
TEST(FakePortTest, ResponderAnswersEachWrittenLine) {
    FakePort fake;
    std::vector<std::string> heard;
    fake.SetResponder([&](const std::string& line) {
        heard.push_back(line);
        return line == "AT" ? std::string("\r\nOK\r\n") : std::string();
    });
    std::size_t written = 0;
    fake.Write("A", 1, written);
    fake.Write("T\r\nATX\r\n", 7, written);
    EXPECT_EQ(heard, (std::vector<std::string>{"AT", "ATX"}));
    char buf[16];
    std::size_t got = 0;
    ASSERT_TRUE(fake.Read(buf, sizeof buf, got));
    EXPECT_EQ(std::string(buf, got), "\r\nOK\r\n");
}
