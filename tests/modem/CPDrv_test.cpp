/*
 * Tests of the serial port driver TCommPortDriver: its property defaults and the rules that clamp
 * or couple them, the BaudOf and PacketMs tables, connecting, status lines, sending with a
 * time-out, the byte, line and block read paths with their wake-ups, message pumping during a
 * read, the polling timer with its data and packet events, and real use on a pseudo-terminal. Most
 * fixtures install a ScopedPortFactory that hands the driver a FakePort, whose counters of reads,
 * queue counts, applies and purges let a test assert how many port calls a path made. Tests
 * holding a HeldTicks measure with TickClock and TicksSince, and the packet tests move it on by
 * hand with Advance.
 */
#include "modem/CPDrv.h"

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>
#include <thread>

#include "platform/App.h"
#include "platform/Exceptions.h"
#include "tests/platform/PtyPair.h"
#include "tests/testkit/App.h"
#include "tests/testkit/FakePort.h"
#include "tests/testkit/HeldTicks.h"
#include "tests/testkit/TestKit.h"

using ptytest::CpuMeter;
using ptytest::PtyPair;
using ptytest::Since;
using testkit::AtPump;
using testkit::TicksSince;
using Ms = std::chrono::milliseconds;

namespace {

// Runs the event loop until Done holds (five seconds at most).
bool RunEventsUntil(const std::function<bool()>& Done) {
    // The steady clock bounds the loop at five seconds. Each pass lets events run for up to 5 ms
    // and then sleeps 2 ms, so waiting on a condition driven by timers does not spin a core.
    const auto start = std::chrono::steady_clock::now();
    while (!Done() && Since(start) < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(Ms(2));
    }
    // Done is asked once more here, so a condition that came true on the last pass still counts as
    // success after the time limit.
    return Done();
}

// A driver whose port is a FakePort.
class FakeDriver : public ::testing::Test {
protected:
    // The test keeps its own handle on the fake, so it can feed bytes and read the counters after
    // the driver has opened it.
    std::shared_ptr<testkit::FakePort> fake = std::make_shared<testkit::FakePort>();
    int opens = 0;
    // Every open, whatever port name it asks for, gets the same fake and is counted, so a test can
    // prove that a second Connect does not open again.
    serial::ScopedPortFactory factory{[this](const std::string&) -> serial::PortPtr {
        ++opens;
        return fake;
    }};
    // Declared after the factory, so the factory exists when the driver is built, and destroyed
    // before the factory and the fake, since members go in reverse order.
    TCommPortDriver driver;
};

}  // namespace

// ---- properties ----

TEST(CPDrvProperties, Defaults) {
    TCommPortDriver d;
    EXPECT_EQ(d.Port(), pnCOM2);
    EXPECT_EQ(d.PortName(), "\\\\.\\COM2");
    EXPECT_EQ(d.BaudRate(), br9600);
    EXPECT_EQ(d.BaudRateValue(), 9600u);
    EXPECT_EQ(d.DataBits(), db8BITS);
    EXPECT_EQ(d.StopBits(), sb1BITS);
    EXPECT_EQ(d.Parity(), ptNONE);
    EXPECT_EQ(d.HwFlow(), hfNONERTSON);
    EXPECT_EQ(d.SwFlow(), sfNONE);
    EXPECT_EQ(d.InBufSize(), 2048u);
    EXPECT_EQ(d.OutBufSize(), 2048u);
    // Neither packet setting is in use: -1 is what any size or time-out of zero or less turns
    // into, as the tests further down show.
    EXPECT_EQ(d.PacketSize(), -1);
    EXPECT_EQ(d.PacketTimeout(), -1);
    EXPECT_EQ(d.PacketMode(), pmDiscard);
    EXPECT_EQ(d.PollingDelay(), 50);
    EXPECT_TRUE(d.EnableDTROnOpen());
    EXPECT_EQ(d.OutputTimeout(), 500);
    EXPECT_EQ(d.InputTimeout(), 200u);
    EXPECT_FALSE(d.CheckLineStatus());
    EXPECT_FALSE(d.Connected());
    EXPECT_EQ(d.LastReadCount(), 0u);
}

// Choosing a numbered port rewrites the name, while a name that is not from the table switches
// Port to pnCustom and keeps the text as given.
TEST(CPDrvProperties, PortNamesThePortAndANameMakesItCustom) {
    TCommPortDriver d;
    d.SetPort(pnCOM3);
    EXPECT_EQ(d.PortName(), "\\\\.\\COM3");
    d.SetPort(pnCOM16);
    EXPECT_EQ(d.PortName(), "\\\\.\\COM16");
    d.SetPortName("/dev/ttyUSB0");
    EXPECT_EQ(d.Port(), pnCustom);
    EXPECT_EQ(d.PortName(), "/dev/ttyUSB0");
    d.SetPort(pnCustom);
    EXPECT_EQ(d.PortName(), "/dev/ttyUSB0") << "pnCustom keeps the name";
}

TEST(CPDrvProperties, BufferSizesAreClamped) {
    // Pairs of requested and stored size. Both buffers clamp to 128..8192, so 100 and 0 rise to
    // 128, 10000 and 0xFFFFFFFF fall to 8192, and 3000 is kept.
    const std::pair<uint32_t, uint32_t> cases[] = {{100, 128}, {0, 128}, {128, 128}, {3000, 3000},
                                                   {8192, 8192}, {10000, 8192}, {0xFFFFFFFF, 8192}};
    for (const auto& [in, stored] : cases) {
        TCommPortDriver d;
        d.SetInBufSize(in);
        d.SetOutBufSize(in);
        EXPECT_EQ(d.InBufSize(), stored) << in;
        EXPECT_EQ(d.OutBufSize(), stored) << in;
    }
}

TEST(CPDrvProperties, PollingDelayAndPacketTimeout) {
    TCommPortDriver d;
    // A delay of 2 is raised to the smallest allowed value of 5.
    d.SetPollingDelay(2);
    EXPECT_EQ(d.PollingDelay(), 5);
    // With a polling delay of 5, a requested time-out of 3 comes out as 7, while 100 further down
    // is kept as it is.
    d.SetPacketTimeout(3);
    EXPECT_EQ(d.PacketTimeout(), 7);
    d.SetPacketTimeout(0);
    EXPECT_EQ(d.PacketTimeout(), -1);
    d.SetPacketTimeout(-20);
    EXPECT_EQ(d.PacketTimeout(), -1);
    d.SetPacketTimeout(100);
    EXPECT_EQ(d.PacketTimeout(), 100);
    // A new polling delay passes the packet time-out through its rule again.
    d.SetPollingDelay(200);
    EXPECT_EQ(d.PacketTimeout(), 280);
    d.SetPacketTimeout(250);
    // Setting the delay it already has does not pass the time-out through the rule again, so the
    // 250 set just above stays.
    d.SetPollingDelay(200);  // unchanged: nothing happens
    EXPECT_EQ(d.PacketTimeout(), 250);
}

TEST(CPDrvProperties, BaudRateAndItsValue) {
    TCommPortDriver d;
    // A rate given as a number is marked brCustom even when the table has the same rate.
    d.SetBaudRateValue(57600);
    EXPECT_EQ(d.BaudRate(), brCustom);
    EXPECT_EQ(d.BaudRateValue(), 57600u);
    d.SetBaudRate(br57600);
    EXPECT_EQ(d.BaudRateValue(), 57600u);
    EXPECT_EQ(d.BaudRate(), br57600);
    d.SetBaudRate(brCustom);
    EXPECT_EQ(d.BaudRateValue(), 57600u) << "brCustom keeps the value";
    // The enumeration has 16 members (0..15), so 16 is out of range. The throw comes before any
    // change is stored.
    EXPECT_THROW(d.SetBaudRate(static_cast<TBaudRate>(16)), ERangeError);
    EXPECT_EQ(d.BaudRate(), brCustom) << "a bad rate changes nothing";
}

TEST(CPDrvUnit, BaudTable) {
    // The table is indexed by the enumeration's order. Entry 0 is 0, so its rate is not taken from
    // the table.
    const uint32_t table[] = {0,     110,   300,   600,   1200,   2400,   4800,  9600,
                              14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int i = 0; i <= 15; ++i) EXPECT_EQ(BaudOf(static_cast<TBaudRate>(i)), table[i]) << i;
    EXPECT_THROW(BaudOf(static_cast<TBaudRate>(16)), ERangeError);
}

// The numbers fit ten bits a byte: 960 bytes at 9600 baud are 9600 bits, which is 1000 ms, and 1
// byte at 110 baud is 90.9 ms, which rounds to 91. The two 2400-baud cases land exactly on .5 ms
// (30 bits are 12.5 ms, 90 bits are 37.5 ms) and round to the even neighbours 12 and 38.
TEST(CPDrvUnit, PacketMsRoundsToTheNearestAndHalvesToEven) {
    EXPECT_EQ(PacketMs(br9600, 960), 1000u);
    EXPECT_EQ(PacketMs(br110, 1), 91u);
    EXPECT_EQ(PacketMs(br57600, 1024), 178u);
    EXPECT_EQ(PacketMs(br2400, 3), 12u);   // 12.5
    EXPECT_EQ(PacketMs(br2400, 9), 38u);   // 37.5
    EXPECT_EQ(PacketMs(br256000, 0), 0u);
    // The table has no rate for brCustom; the actual rate gives the time.
    EXPECT_EQ(PacketMs(brCustom, 100), 0u);
    // 100 bytes are 1000 bits, which take 50 ms at 20000 baud. A rate of 0 gives 0 instead of a
    // division by zero.
    EXPECT_EQ(PacketMsAt(20000, 100), 50u);
    EXPECT_EQ(PacketMsAt(0, 100), 0u);
    // 0xFFFFFFFF bytes times ten bits cannot fit in 32 bits, so the computation throws instead of
    // wrapping.
    EXPECT_THROW(PacketMsAt(10, 0xFFFFFFFF), EIntOverflow);
}

TEST(CPDrvUnit, PlatformAndVersion) {
    EXPECT_EQ(GetPlatformTag(), "");
    // 0x20000 holds 2 above the low 16 bits, which by the message is a version of 2.0.
    EXPECT_GE(GetOSVersion(), 0x20000u) << "a Linux kernel of at least 2.0";
}

// A packet size widens the input buffer to hold it, up to the buffer limit of 8192, and a later
// smaller buffer request is raised back to the packet size.
TEST(CPDrvProperties, PacketSizeNeverAsksForMoreThanTheLargestBuffer) {
    TCommPortDriver d;
    d.SetPacketSize(0);
    EXPECT_EQ(d.PacketSize(), -1);
    d.SetPacketSize(-3);
    EXPECT_EQ(d.PacketSize(), -1);
    d.SetPacketSize(4000);
    EXPECT_EQ(d.PacketSize(), 4000);
    EXPECT_EQ(d.InBufSize(), 4000u);
    d.SetPacketSize(10000);
    EXPECT_EQ(d.PacketSize(), 8192);
    EXPECT_EQ(d.InBufSize(), 8192u);
    d.SetInBufSize(200);
    EXPECT_EQ(d.PacketSize(), 8192);
    EXPECT_EQ(d.InBufSize(), 8192u) << "the buffer is enlarged again for the packet";
}

// While the port is open the buffers cannot grow, so the packet size is cut down to the 2048
// already in use.
TEST_F(FakeDriver, PacketSizeWhileOpenIsHeldToTheBuffer) {
    ASSERT_TRUE(driver.Connect());
    driver.SetPacketSize(4000);
    EXPECT_EQ(driver.PacketSize(), 2048);
    EXPECT_EQ(driver.InBufSize(), 2048u);
}

// ---- connecting and the line settings ----

struct DcbCase {
    THwFlowControl hw;
    TSwFlowControl sw;
    TParity parity;
    TStopBits stop;
    TDataBits data;
    bool dtr;
    serial::LineSettings expected;
};

// Builds the settings every case shares at 57600 baud. The XON/XOFF limits of 512 are a quarter of
// the default 2048-byte input buffer, matching the 1024 for a 4096 buffer in the connect test.
serial::LineSettings Expect(serial::LineControl rts, bool cts, bool xon, serial::Parity p, serial::StopBits s,
                            int bits, bool dtr) {
    serial::LineSettings e;
    e.baudRate = 57600;
    e.rts = rts;
    e.ctsOutputFlow = cts;
    e.xonXoffInput = e.xonXoffOutput = xon;
    e.parity = p;
    e.stopBits = s;
    e.dataBits = bits;
    e.dtrOn = dtr;
    e.xonLimit = e.xoffLimit = 512;
    return e;
}

class DcbTest : public ::testing::TestWithParam<DcbCase> {};

// Each case sets the line options before Connect and compares everything the fake was given in one
// equality.
TEST_P(DcbTest, SettingsReachThePort) {
    const DcbCase& c = GetParam();
    auto fake = std::make_shared<testkit::FakePort>();
    serial::ScopedPortFactory factory([&](const std::string&) { return fake; });
    TCommPortDriver d;
    d.SetBaudRate(br57600);
    d.SetHwFlow(c.hw);
    d.SetSwFlow(c.sw);
    d.SetParity(c.parity);
    d.SetStopBits(c.stop);
    d.SetDataBits(c.data);
    d.SetEnableDTROnOpen(c.dtr);
    ASSERT_TRUE(d.Connect());
    EXPECT_EQ(fake->Settings(), c.expected);
}

using serial::LineControl;
using serial::Parity;
using serial::StopBits;
// hfNONERTSON holds RTS on, hfNONE holds it off, and hfRTSCTS hands RTS to the handshake and also
// turns on CTS output flow. sfXONXOFF switches both directions of XON/XOFF, and DTR follows
// EnableDTROnOpen.
INSTANTIATE_TEST_SUITE_P(
    Settings, DcbTest,
    ::testing::Values(
        DcbCase{hfNONERTSON, sfNONE, ptNONE, sb1BITS, db8BITS, true,
                Expect(LineControl::On, false, false, Parity::None, StopBits::One, 8, true)},
        DcbCase{hfNONE, sfNONE, ptODD, sb2BITS, db7BITS, false,
                Expect(LineControl::Off, false, false, Parity::Odd, StopBits::Two, 7, false)},
        DcbCase{hfRTSCTS, sfXONXOFF, ptEVEN, sb1HALFBITS, db5BITS, true,
                Expect(LineControl::Handshake, true, true, Parity::Even, StopBits::OneAndHalf, 5, true)},
        DcbCase{hfNONERTSON, sfXONXOFF, ptMARK, sb1BITS, db6BITS, true,
                Expect(LineControl::On, false, true, Parity::Mark, StopBits::One, 6, true)},
        DcbCase{hfNONERTSON, sfNONE, ptSPACE, sb1BITS, db8BITS, true,
                Expect(LineControl::On, false, false, Parity::Space, StopBits::One, 8, true)}));

TEST_F(FakeDriver, ConnectSetsTimeoutsQueuesAndPurges) {
    driver.SetInBufSize(4096);
    driver.SetOutBufSize(1000);
    ASSERT_TRUE(driver.Connect());
    EXPECT_TRUE(driver.Connected());
    // Connect sets read and write time-outs of one millisecond, so port calls return at once and
    // the waiting is done by the driver's own loops.
    const serial::Timeouts t = fake->TimeoutsSet();
    EXPECT_EQ(t.readInterval, 1u);
    EXPECT_EQ(t.readTotalMultiplier, 0u);
    EXPECT_EQ(t.readTotalConstant, 1u);
    EXPECT_EQ(t.writeTotalMultiplier, 0u);
    EXPECT_EQ(t.writeTotalConstant, 1u);
    EXPECT_EQ(fake->InQueueSize(), 4096u);
    EXPECT_EQ(fake->OutQueueSize(), 1000u);
    EXPECT_EQ(fake->Settings().xonLimit, 1024u);
    // Connect purges once, so bytes left over from before the open are dropped.
    EXPECT_EQ(fake->PurgeCount(), 1);
    EXPECT_TRUE(driver.Connect()) << "already open";
    // A second Connect on an open driver reports success without calling the factory again.
    EXPECT_EQ(opens, 1);
    driver.Disconnect();
    EXPECT_FALSE(driver.Connected());
    EXPECT_TRUE(fake->Closed());
    driver.Disconnect();  // closed: nothing
}

TEST(CPDrvConnect, FailuresLeaveThePortClosed) {
    // which picks the failing step: 0 has the factory return no port, 1 fails applying the
    // settings, 2 fails the purge, 3 fails the setup. In cases 1 to 3 the port had been opened and
    // must be closed again.
    for (int which = 0; which < 4; ++which) {
        auto fake = std::make_shared<testkit::FakePort>();
        fake->failApply = which == 1;
        fake->failPurge = which == 2;
        fake->failSetup = which == 3;
        serial::ScopedPortFactory factory(
            [&](const std::string&) -> serial::PortPtr { return which == 0 ? nullptr : fake; });
        TCommPortDriver d;
        EXPECT_FALSE(d.Connect()) << which;
        EXPECT_FALSE(d.Connected()) << which;
        if (which > 0) {
            EXPECT_TRUE(fake->Closed()) << which;
        }
    }
}

// While open, the port name and buffer sizes ignore changes, but each line setting is applied to
// the port at once.
TEST_F(FakeDriver, WhileOpenTheNameAndBuffersStayAndLineSettingsApplyAtOnce) {
    ASSERT_TRUE(driver.Connect());
    driver.SetPort(pnCOM3);
    driver.SetPortName("/dev/other");
    driver.SetInBufSize(4096);
    driver.SetOutBufSize(4096);
    EXPECT_EQ(driver.Port(), pnCOM2);
    EXPECT_EQ(driver.PortName(), "\\\\.\\COM2");
    EXPECT_EQ(driver.InBufSize(), 2048u);
    EXPECT_EQ(driver.OutBufSize(), 2048u);

    const int applied = fake->ApplyCount();
    const int purged = fake->PurgeCount();
    driver.SetBaudRate(br115200);
    EXPECT_EQ(fake->ApplyCount(), applied + 1);
    EXPECT_EQ(fake->Settings().baudRate, 115200u);
    EXPECT_EQ(fake->PurgeCount(), purged + 1) << "a re-apply purges both ways";
    driver.SetParity(ptEVEN);
    EXPECT_EQ(fake->Settings().parity, serial::Parity::Even);
    // DTR takes effect at the next apply only.
    driver.SetEnableDTROnOpen(false);
    EXPECT_TRUE(fake->Settings().dtrOn);
    // The stop-bit change causes an apply, and that apply carries the DTR choice made just before
    // it.
    driver.SetStopBits(sb2BITS);
    EXPECT_FALSE(fake->Settings().dtrOn);
}

// A closed driver reports 65535 for both queue figures. Every send, read and purge fails at once,
// and a failed read leaves the caller's byte untouched.
TEST(CPDrvClosed, EverythingIsAQuietNoOp) {
    TCommPortDriver d;
    EXPECT_EQ(d.InputCount(), 65535u);
    EXPECT_EQ(d.OutputFree(), 65535);
    EXPECT_EQ(d.GetLineStatus(), 0);
    EXPECT_FALSE(d.PurgeBuffers(true, true));
    EXPECT_FALSE(d.ApplySettings());
    EXPECT_EQ(d.SendData("AT", 2), 0u);
    EXPECT_FALSE(d.SendByte('A'));
    EXPECT_FALSE(d.SendString("AT"));
    EXPECT_TRUE(d.SendString("")) << "nothing to write is all written";
    char buf[4];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(d.ReadData(buf, 4), 0u);
    uint8_t value = 42;
    EXPECT_FALSE(d.ReadByte(value));
    EXPECT_EQ(value, 42);
    EXPECT_LT(Since(start), 50) << "no waiting on a closed port";
    // A polling tick on a closed port must not touch a port that is not there.
    d.TimerWndProc();
}

// ---- status lines and queues ----

TEST_F(FakeDriver, LineStatusBits) {
    // Each status line gives one bit: CTS with DSR make 3, and adding Ring and DCD makes 15. A
    // failing status query reads as no lines at all.
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(driver.GetLineStatus(), 0);
    fake->SetLines(serial::LineCts | serial::LineDsr);
    EXPECT_EQ(driver.GetLineStatus(), 3);
    fake->SetLines(serial::LineRing | serial::LineDcd | serial::LineCts | serial::LineDsr);
    EXPECT_EQ(driver.GetLineStatus(), 15);
    fake->failStatus = true;
    EXPECT_EQ(driver.GetLineStatus(), 0);
}

// The free room is the output buffer size minus what is queued: 2048 - 48 = 2000. A queue larger
// than the buffer gives 0.
TEST_F(FakeDriver, OutputFreeIsTheRoomLeftInTheOutputBuffer) {
    ASSERT_TRUE(driver.Connect());
    EXPECT_EQ(driver.OutputFree(), 2048);
    fake->SetOutputQueued(48);
    EXPECT_EQ(driver.OutputFree(), 2000);
    fake->SetOutputQueued(5000);  // more than the buffer: none left, not a wrapped count
    EXPECT_EQ(driver.OutputFree(), 0);
    fake->Feed("12345");
    EXPECT_EQ(driver.InputCount(), 5u);
    EXPECT_TRUE(driver.PurgeBuffers(true, false));
    EXPECT_EQ(driver.InputCount(), 0u);
}

// ---- sending ----

TEST_F(FakeDriver, SendWithLineCheckNeedsAStatusLine) {
    // With line checking on, a send with no status line up writes nothing. DSR alone is enough to
    // let the four bytes go out.
    ASSERT_TRUE(driver.Connect());
    driver.SetCheckLineStatus(true);
    EXPECT_EQ(driver.SendData("ATZ\r", 4), 0u);
    EXPECT_EQ(fake->Written(), "");
    fake->SetLines(serial::LineDsr);
    EXPECT_EQ(driver.SendData("ATZ\r", 4), 4u);
    EXPECT_EQ(fake->Written(), "ATZ\r");
}

TEST_F(FakeDriver, SendEndsAfterTheTimeoutWithoutProgressAndWithoutSpinning) {
    ASSERT_TRUE(driver.Connect());
    // The fake takes three bytes and then no more. The send gives up after 150 ms without
    // progress, and its CPU use under 0.05 s shows that it slept instead of polling in a loop.
    fake->SetOutputRoom(3);
    CpuMeter meter;
    EXPECT_EQ(driver.SendDataTimeout("0123456789", 10, 150), 3u);
    EXPECT_EQ(fake->Written(), "012");
    EXPECT_GE(meter.WallSeconds(), 0.15);
    EXPECT_LT(meter.WallSeconds(), 0.6);
    EXPECT_LT(meter.CpuSeconds(), 0.05);
    // The room is still used up, so a later send fails as well.
    EXPECT_FALSE(driver.SendString("more"));
}

TEST_F(FakeDriver, SendGoesOnWhileTheLineTakesBytes) {
    ASSERT_TRUE(driver.Connect());
    fake->SetOutputRoom(2);
    // Every 60 ms the thread frees room for two more bytes. The first two go at once and four
    // refills carry the other eight, each gap under the 200 ms time-out.
    std::thread drain([&] {
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(Ms(60));
            fake->SetOutputRoom(2);
        }
    });
    // Each gap is shorter than the time-out, so every byte goes out.
    EXPECT_EQ(driver.SendDataTimeout("abcdefghij", 10, 200), 10u);
    drain.join();
    EXPECT_EQ(fake->Written(), "abcdefghij");
}

// ---- reading ----

// One read of the port takes what has arrived; the bytes a reader takes
// one by one (a reply line) are cut from it, and the queue counts are not
// asked for them. The bytes read ahead are part of the receive queue: they
// count as waiting, and a purge drops them.
TEST_F(FakeDriver, OneReadOfThePortServesManyByteReads) {
    // 18 bytes arrive and 14 are read one by one. A single port read fetched them all, and the
    // four bytes of "rest" remain counted as waiting input.
    ASSERT_TRUE(driver.Connect());
    const int reads0 = fake->ReadCalls(), counts0 = fake->QueueCountCalls();
    fake->Feed("\r\nOK\r\n\r\nRING\r\nrest");
    std::string got;
    for (int i = 0; i < 14; ++i) {
        uint8_t b = 0;
        ASSERT_TRUE(driver.ReadByte(b));
        got += static_cast<char>(b);
    }
    EXPECT_EQ(got, "\r\nOK\r\n\r\nRING\r\n");
    EXPECT_EQ(fake->ReadCalls() - reads0, 1);
    EXPECT_EQ(fake->QueueCountCalls() - counts0, 0);
    EXPECT_EQ(driver.InputCount(), 4u);
    ASSERT_TRUE(driver.PurgeBuffers(true, false));
    EXPECT_EQ(driver.InputCount(), 0u);
    // With a time-out of 0 and nothing left after the purge, the byte read fails at once.
    driver.SetInputTimeout(0);
    uint8_t b = 0;
    EXPECT_FALSE(driver.ReadByte(b));
}

// A reader taking bytes one at a time as they come waits for each in poll()
// and reads it then: no read of the port finds nothing.
TEST_F(FakeDriver, BytesComingOneByOneCostOneReadEach) {
    ASSERT_TRUE(driver.Connect());
    const int reads0 = fake->ReadCalls();
    // Byte i arrives 2i+2 ms after feeding. The limit of 21 reads allows one per byte plus one
    // spare.
    for (int i = 0; i < 20; ++i) fake->Feed(std::string(1, static_cast<char>('a' + i)), 2 * i + 2);
    std::string got;
    for (int i = 0; i < 20; ++i) {
        uint8_t b = 0;
        ASSERT_TRUE(driver.ReadByte(b));
        got += static_cast<char>(b);
    }
    EXPECT_EQ(got, "abcdefghijklmnopqrst");
    EXPECT_LE(fake->ReadCalls() - reads0, 21);
}

// A reader of a line waits for more as a byte read waits (the time-out of
// silence) and, once bytes are coming, may let several gather before it
// looks: one sleep of their line time, one read.
TEST_F(FakeDriver, AReaderOfALineLooksAgainOnceSeveralBytesHadTime) {
    // At 2000 baud and ten bits a byte, each byte takes 5 ms on the line.
    driver.SetBaudRateValue(2000);  // five milliseconds a byte
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(100);
    fake->Feed("ab");
    for (int i = 0; i < 4; ++i) fake->Feed(std::string(1, static_cast<char>('c' + i)), 5 * i + 5);
    // With no count given, AwaitMore returns the two bytes already waiting without sleeping.
    ASSERT_TRUE(driver.AwaitMore());
    EXPECT_EQ(std::string(driver.Arrived().begin(), driver.Arrived().end()), "ab");
    driver.Take(2);
    EXPECT_EQ(driver.LastReadCount(), 1u) << "as the byte reads it stands for";
    const int reads0 = fake->ReadCalls();
    const auto start = std::chrono::steady_clock::now();
    // Asking for four more sleeps 4 × 5 = 20 ms and then reads once, finding cdef. The bound of 19
    // leaves room for rounding.
    ASSERT_TRUE(driver.AwaitMore(4));
    EXPECT_GE(Since(start), 19);
    EXPECT_EQ(fake->ReadCalls() - reads0, 1);
    EXPECT_EQ(std::string(driver.Arrived().begin(), driver.Arrived().end()), "cdef");
    driver.Take(4);
    const auto silent = std::chrono::steady_clock::now();
    EXPECT_FALSE(driver.AwaitMore(4)) << "nothing more: the time-out of silence";
    EXPECT_GE(Since(silent), 100);
    EXPECT_LT(Since(silent), 400);
}

// A line that brings its bytes in bursts (a USB adapter's 1 ms ticks) is
// met in poll(): once a sleep to let bytes gather has found nothing, the
// reader waits for the next burst instead of sleeping again, until the line
// hands single bytes over again.
TEST_F(FakeDriver, BurstsAreMetInPollAndSingleBytesAreLetGather) {
    // At 1000 baud each byte takes 10 ms. Bursts of six bytes arrive at 0, 100 and 200 ms, then a
    // single byte at 300 and three at 340.
    driver.SetBaudRateValue(1000);  // ten milliseconds a byte
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(1000);
    fake->Feed("abcdef");
    fake->Feed("ghijkl", 100);
    fake->Feed("mnopqr", 200);
    fake->Feed("s", 300);
    fake->Feed("tuv", 340);
    const auto take = [&](const std::string& want) {
        const std::span<const uint8_t> a = driver.Arrived();
        EXPECT_EQ(std::string(a.begin(), a.end()), want);
        driver.Take(static_cast<uint32_t>(a.size()));
    };
    const int reads0 = fake->ReadCalls();
    ASSERT_TRUE(driver.AwaitMore());
    take("abcdef");
    ASSERT_TRUE(driver.AwaitMore(6));
    take("ghijkl");
    // Reads so far: one for abcdef, one after a 60 ms sleep that found nothing, and one once
    // poll() saw ghijkl arrive at 100 ms.
    EXPECT_EQ(fake->ReadCalls() - reads0, 3) << "a sleep that found nothing, then poll()";
    ASSERT_TRUE(driver.AwaitMore(6));
    take("mnopqr");
    EXPECT_EQ(fake->ReadCalls() - reads0, 4) << "poll() at once";
    ASSERT_TRUE(driver.AwaitMore(6));
    take("s");
    ASSERT_TRUE(driver.AwaitMore(6));
    take("tuv");
    EXPECT_EQ(fake->ReadCalls() - reads0, 6) << "single bytes again: a sleep lets them gather";
}

// The reader of a block knows its bytes are coming: it sleeps their line
// time whatever the bursts of the line, also after a line reader has
// stopped sleeping between them.
TEST_F(FakeDriver, ABlockReaderLetsItsBytesGatherAlsoOnABurstyLine) {
    // At 2000 baud each byte takes 5 ms. The first two waits below leave the line reader out of
    // its sleeping mode, as in the test above.
    driver.SetBaudRateValue(2000);  // five milliseconds a byte
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(1000);
    fake->Feed("ab");
    fake->Feed("cdef", 100);
    ASSERT_TRUE(driver.AwaitMore());
    driver.Take(2);
    ASSERT_TRUE(driver.AwaitMore(2));
    driver.Take(4);
    // 40 bytes in bursts of five, as fast as the line carries them.
    for (int i = 0; i < 8; ++i) fake->Feed(std::string(5, static_cast<char>('e' + i)), 25 * i);
    const int reads0 = fake->ReadCalls();
    char block[40];
    // Forty bytes arrive in eight bursts 25 ms apart. The block read sleeps their line time, and
    // at most six port reads show that it did not wake once per burst.
    EXPECT_EQ(driver.ReadData(block, 40), 40u);
    EXPECT_EQ(std::string(block, 10), "eeeeefffff");
    EXPECT_LE(fake->ReadCalls() - reads0, 6) << "not a wake-up for each burst";
}

TEST_F(FakeDriver, ReadGivesWhatCameAfterTheTimeoutOfSilence) {
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    fake->Feed("abcd", 30);
    char buf[10];
    const auto start = TickClock::now();
    // The four bytes come at 30 ms, and the read ends after the default 200 ms of silence that
    // follows, so at least 230 ms pass.
    EXPECT_EQ(driver.ReadData(buf, 10), 4u);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_GE(TicksSince(start), 230);
    EXPECT_LT(TicksSince(start), 600);
    EXPECT_EQ(driver.LastReadCount(), 4u);
}

TEST_F(FakeDriver, ReadWithTimeoutZeroTakesOnlyWhatWaits) {
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    fake->Feed("xyz");
    fake->Feed("late", 200);
    driver.SetInputTimeout(0);
    char buf[10];
    const auto start = TickClock::now();
    // A time-out of 0 takes only the three waiting bytes and does not wait for the ones due at 200
    // ms.
    EXPECT_EQ(driver.ReadData(buf, 10), 3u);
    EXPECT_LT(TicksSince(start), 50);
}

TEST_F(FakeDriver, TheTimeoutCountsFromTheLastByte) {
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    // Pairs arrive 150 ms apart, each gap inside the 200 ms time-out counted from the last byte,
    // so all six bytes make one read.
    fake->Feed("ab");
    fake->Feed("cd", 150);
    fake->Feed("ef", 300);
    char buf[6];
    EXPECT_EQ(driver.ReadData(buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST_F(FakeDriver, LastReadCountIsNotResetByANewRead) {
    ASSERT_TRUE(driver.Connect());
    fake->Feed("1234");
    char buf[8];
    ASSERT_EQ(driver.ReadData(buf, 4), 4u);
    driver.SetInputTimeout(20);
    // The read that finds nothing leaves the previous count of 4 in place.
    EXPECT_EQ(driver.ReadData(buf, 8), 0u);
    EXPECT_EQ(driver.LastReadCount(), 4u);
    fake->Feed("56");
    EXPECT_EQ(driver.ReadData(buf, 8), 2u);
    EXPECT_EQ(driver.LastReadCount(), 2u);
    uint8_t b = 7;
    EXPECT_FALSE(driver.ReadByte(b));
    EXPECT_EQ(b, 7);
    fake->Feed("Q");
    EXPECT_TRUE(driver.ReadByte(b));
    EXPECT_EQ(b, 'Q');
}

TEST_F(FakeDriver, AVanishedPortEndsTheReadAtOnce) {
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(3000);
    fake->Feed("ab");
    // The port vanishes at 50 ms. The read returns the two bytes it had, well inside its 3 s
    // time-out, and afterwards the input count and status lines read as zero.
    std::thread gone([&] {
        std::this_thread::sleep_for(Ms(50));
        fake->Vanish();
    });
    char buf[10];
    CpuMeter meter;
    EXPECT_EQ(driver.ReadData(buf, 10), 2u);
    gone.join();
    EXPECT_LT(meter.WallSeconds(), 0.5);
    EXPECT_LT(meter.CpuSeconds(), 0.05);
    EXPECT_TRUE(driver.PortLost());
    EXPECT_EQ(driver.InputCount(), 0u);
    EXPECT_EQ(driver.GetLineStatus(), 0);
}

// A close asked for while the program waits for the modem ends the read at
// its next message pump, and every later wait at once, until resumed.
TEST_F(FakeDriver, AbortedWaitsEndAtTheNextPump) {
    testkit::App();
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(5000);
    const auto start = TickClock::now();
    // The singleShot posts AbortWaits to the driver's thread, so it runs inside the pumping that
    // the read does while it waits.
    AtPump abort(150, [&] { QTimer::singleShot(0, &driver, [&] { driver.AbortWaits(); }); });
    char buf[4];
    EXPECT_EQ(driver.ReadData(buf, 4), 0u);
    EXPECT_GE(TicksSince(start), 140);
    EXPECT_LT(TicksSince(start), 500);
    EXPECT_TRUE(driver.WaitsAborted());
    fake->Feed("xy");
    // After an abort every later read returns at once with nothing, even with bytes waiting, until
    // ResumeWaits.
    EXPECT_EQ(driver.ReadData(buf, 4), 0u) << "no later read waits or takes anything";
    EXPECT_LT(TicksSince(start), 500);
    EXPECT_TRUE(driver.SendString("AT\r")) << "a send still gives out what the port takes";
    driver.ResumeWaits();
    EXPECT_EQ(driver.ReadData(buf, 4), 2u);
}

// ---- message pumping ----

TEST_F(FakeDriver, ReadPumpsFirstAfter86msThenEvery43ms) {
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(500);
    std::vector<double> pumps;
    const auto start = TickClock::now();
    // The observer records the time of each pump the read makes.
    app::SetPumpObserver([&] { pumps.push_back(TicksSince(start)); });
    char buf[4];
    EXPECT_EQ(driver.ReadData(buf, 4), 0u);
    app::SetPumpObserver(nullptr);
    // Never earlier than due (first after 86.4 ms, then 43.2 ms apart); a
    // wait in whole milliseconds may wake a little late, but the pumps keep
    // their pace.
    ASSERT_GE(pumps.size(), 7u);
    // Pumps come at 86.4 ms and then every 43.2 ms, so ten fit in 500 ms, the last at 475.2. Late
    // wake-ups may cost some of them, hence the lower bound of seven.
    EXPECT_LE(pumps.size(), 10u);
    EXPECT_GE(pumps.front(), 86.0);
    EXPECT_LT(pumps.front(), 130.0);
    for (std::size_t i = 1; i < pumps.size(); ++i) EXPECT_GE(pumps[i] - pumps[i - 1], 43.0) << i;
    const double mean = (pumps.back() - pumps.front()) / static_cast<double>(pumps.size() - 1);
    EXPECT_LT(mean, 55.0);
}

TEST_F(FakeDriver, AHandlerThatClosesThePortDuringARead) {
    testkit::App();
    testkit::HeldTicks ticks;
    ASSERT_TRUE(driver.Connect());
    driver.SetInputTimeout(1000);
    // The disconnect runs from the event queue during one of the read's pumps, and the read must
    // notice that its port is gone.
    AtPump close(100, [&] { QTimer::singleShot(0, &driver, [&] { driver.Disconnect(); }); });
    char buf[4];
    const auto start = TickClock::now();
    EXPECT_EQ(driver.ReadData(buf, 4), 0u);
    EXPECT_LT(TicksSince(start), 600) << "the read ends with the port";
    EXPECT_FALSE(driver.Connected());
}

// ---- the polling timer ----

TEST_F(FakeDriver, PollingDropsWhatArrivesBetweenReads) {
    testkit::App();
    ASSERT_TRUE(driver.Connect());
    // With no data event set, the polling timer reads what arrives and throws it away.
    fake->Feed("RING\r\n");
    RunEventsUntil([&] { return fake->Pending() == 0; });
    EXPECT_EQ(fake->Pending(), 0u);
    EXPECT_EQ(driver.InputCount(), 0u);
}

TEST_F(FakeDriver, PollingHandsBytesToTheDataEvent) {
    testkit::App();
    std::string seen;
    driver.OnReceiveData = [&](TCommPortDriver* sender, const void* data, uint32_t size) {
        EXPECT_EQ(sender, &driver);
        seen.append(static_cast<const char*>(data), size);
    };
    ASSERT_TRUE(driver.Connect());
    fake->Feed("hello");
    // The bytes, and two more ticks of the timer that hand nothing more over.
    int ticks = -1;
    // Once the five bytes are seen, the loop waits for two more queue-count calls, proving that
    // later ticks do not deliver the bytes again.
    RunEventsUntil([&] {
        if (ticks < 0 && seen.size() >= 5) ticks = fake->QueueCountCalls();
        return ticks >= 0 && fake->QueueCountCalls() >= ticks + 2;
    });
    EXPECT_EQ(seen, "hello");
}

TEST_F(FakeDriver, PollingTakesMoreThanTheBufferOverSeveralTicks) {
    std::vector<uint32_t> sizes;
    std::string seen;
    driver.OnReceiveData = [&](TCommPortDriver*, const void* data, uint32_t size) {
        sizes.push_back(size);
        seen.append(static_cast<const char*>(data), size);
    };
    ASSERT_TRUE(driver.Connect());
    std::string bytes(5000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    fake->Feed(bytes);
    // TimerWndProc is called directly, so no event loop is needed. Each tick hands over at most
    // one 2048-byte buffer: 2048 + 2048 + 904 = 5000, and the fourth tick has nothing left.
    for (int tick = 0; tick < 4; ++tick) driver.TimerWndProc();
    EXPECT_EQ(sizes, (std::vector<uint32_t>{2048, 2048, 904}));
    EXPECT_EQ(seen, bytes);
}

TEST_F(FakeDriver, PollingLeavesTheBytesToARunningRead) {
    testkit::App();
    std::string polled;
    driver.OnReceiveData = [&](TCommPortDriver*, const void* data, uint32_t size) {
        polled.append(static_cast<const char*>(data), size);
    };
    ASSERT_TRUE(driver.Connect());
    // The bytes arrive at 120 and 250 ms while ReadData is waiting. Its pumps let the polling
    // timer run, yet the bytes go to the read and none to the event.
    fake->Feed("ab", 120);
    fake->Feed("cd", 250);
    char buf[4];
    EXPECT_EQ(driver.ReadData(buf, 4), 4u);
    EXPECT_EQ(polled, "");
}

TEST_F(FakeDriver, ANewPollingDelayRestartsTheTimer) {
    testkit::App();
    ASSERT_TRUE(driver.Connect());
    // The driver's only child timer is its polling timer. It runs at PollingDelay while connected,
    // picks up a new delay without stopping, and stops on Disconnect.
    auto* timer = driver.findChild<QTimer*>();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 50);
    driver.SetPollingDelay(120);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 120);
    driver.Disconnect();
    EXPECT_FALSE(timer->isActive());
}

class PacketDriver : public FakeDriver {
protected:
    // Time here moves only through Advance, so the packet time-out passes exactly when a test
    // decides.
    testkit::HeldTicks ticks;
    std::vector<std::string> packets;
    void SetUp() override {
        // Packet size and time-out are set before Connect, because the size also widens the input
        // buffer, which an open port would not allow.
        driver.SetPacketSize(4);
        driver.SetPacketTimeout(100);
        driver.OnReceivePacket = [this](TCommPortDriver*, const void* data, uint32_t size) {
            packets.emplace_back(static_cast<const char*>(data), size);
        };
        ASSERT_TRUE(driver.Connect());
    }
};

TEST_F(PacketDriver, WholePacketsAreHandedOnAndTheRestWaits) {
    // Ten bytes give two whole packets of four, and the two left over wait as a partial packet.
    fake->Feed("abcdefghij");
    driver.TimerWndProc();
    EXPECT_EQ(packets, (std::vector<std::string>{"abcd", "efgh"}));
    EXPECT_EQ(driver.InputCount(), 2u);
    driver.TimerWndProc();
    EXPECT_EQ(packets.size(), 2u) << "the rest waits for its time-out";
    EXPECT_EQ(driver.InputCount(), 2u) << "and is neither passed nor dropped before it";
    // 130 ms is past the 100 ms time-out, and in the default pmDiscard mode the rest is then
    // dropped.
    ticks.Advance(Ms(130));
    driver.TimerWndProc();
    EXPECT_EQ(driver.InputCount(), 0u) << "dropped after it";
}

TEST_F(PacketDriver, APartialPacketIsPassedAfterItsTimeout) {
    driver.SetPacketMode(pmPass);
    fake->Feed("xy");
    // This tick marks when the partial packet was first seen, and its time-out counts from that
    // moment.
    driver.TimerWndProc();  // first seen
    EXPECT_TRUE(packets.empty());
    ticks.Advance(Ms(130));
    driver.TimerWndProc();
    EXPECT_EQ(packets, (std::vector<std::string>{"xy"}));
    EXPECT_EQ(driver.InputCount(), 0u);
}

TEST_F(PacketDriver, APartialPacketIsDroppedAfterItsTimeoutInDiscardMode) {
    fake->Feed("xy");
    driver.TimerWndProc();
    ticks.Advance(Ms(130));
    driver.TimerWndProc();
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(driver.InputCount(), 0u);
}

TEST_F(PacketDriver, APurgeForgetsThePendingPacket) {
    driver.SetPacketMode(pmPass);
    fake->Feed("xy");
    driver.TimerWndProc();
    ticks.Advance(Ms(130));
    // This purge leaves the input bytes in place (the count is still 2) but forgets when the
    // partial packet was first seen, so its time-out starts over at the next tick.
    driver.PurgeBuffers(false, true);
    driver.TimerWndProc();  // pending again from now
    EXPECT_TRUE(packets.empty());
    EXPECT_EQ(driver.InputCount(), 2u);
    ticks.Advance(Ms(130));
    driver.TimerWndProc();
    EXPECT_EQ(packets, (std::vector<std::string>{"xy"}));
}

TEST_F(PacketDriver, SuspendedPollingTouchesNothing) {
    fake->Feed("abcdefgh");
    // While polling is suspended a tick neither reads the port nor builds packets, and the eight
    // bytes wait for the tick after ResumePolling.
    driver.SuspendPolling();
    driver.TimerWndProc();
    EXPECT_TRUE(packets.empty());
    driver.ResumePolling();
    driver.TimerWndProc();
    EXPECT_EQ(packets.size(), 2u);
}

// ---- on a pseudo-terminal ----

class PtyDriver : public ::testing::Test {
protected:
    testkit::TempHome home;
    PtyPair pty;
    void SetUp() override {
        // The driver opens COM2 by default, and the link makes that name reach the
        // pseudo-terminal's slave side under the temporary home.
        std::filesystem::create_directories(home.Path() + "/ports");
        std::filesystem::create_symlink(pty.SlavePath(), home.Path() + "/ports/COM2");
    }
};

TEST_F(PtyDriver, TalksThroughTheMappedPort) {
    TCommPortDriver d;
    d.SetBaudRateValue(57600);
    ASSERT_TRUE(d.Connect());
    EXPECT_TRUE(d.SendString("ATI3\r\n"));
    EXPECT_EQ(pty.Read(100), "ATI3\r\n");
    // Nine bytes, including a NUL and high bytes, must come through unchanged.
    pty.Write(std::string("\r\nOK\r\n\0\x80\xff", 9));
    char buf[16];
    EXPECT_EQ(d.ReadData(buf, 9), 9u);
    EXPECT_EQ(std::string(buf, 9), std::string("\r\nOK\r\n\0\x80\xff", 9));
    EXPECT_EQ(d.GetLineStatus(), 0) << "a pseudo-terminal has no status lines";

    TCommPortDriver other;
    // While one driver holds the port a second cannot open it, and after the first disconnects it
    // can.
    EXPECT_FALSE(other.Connect()) << "the port is held";
    d.Disconnect();
    EXPECT_TRUE(other.Connect());
}

TEST_F(PtyDriver, AnIdleReadSleeps) {
    TCommPortDriver d;
    ASSERT_TRUE(d.Connect());
    d.SetInputTimeout(1000);
    char buf[4];
    CpuMeter meter;
    // With nothing arriving, the one-second read must spend under 5% load, so it sleeps instead of
    // polling.
    EXPECT_EQ(d.ReadData(buf, 4), 0u);
    EXPECT_GE(meter.WallSeconds(), 1.0);
    EXPECT_LT(meter.Load(), 0.05);
}

// A device that goes away ends the read and the send at once: nothing more
// can come or go, and the caller learns why from PortLost.
TEST_F(PtyDriver, TheDeviceVanishingMidReadEndsItAtOnce) {
    TCommPortDriver d;
    ASSERT_TRUE(d.Connect());
    d.SetInputTimeout(3000);
    std::thread modem([&] {
        pty.Write("AB");
        std::this_thread::sleep_for(Ms(100));
        // The master side closes at 100 ms, so the device is gone while the read still has about
        // 2.9 s of its time-out left.
        pty.CloseMaster();
    });
    char buf[10];
    CpuMeter meter;
    EXPECT_EQ(d.ReadData(buf, 10), 2u);
    modem.join();
    EXPECT_LT(meter.WallSeconds(), 0.5) << "not the 3 s of the time-out";
    EXPECT_LT(meter.CpuSeconds(), 0.1);
    EXPECT_TRUE(d.Connected()) << "the handle stays until it is closed";
    EXPECT_TRUE(d.PortLost());
    CpuMeter sending;
    // Once the port is lost, sends and reads fail at once, without waiting out their time-outs.
    EXPECT_FALSE(d.SendString("AT\r\n"));
    EXPECT_LT(sending.WallSeconds(), 0.1);
    EXPECT_EQ(d.ReadData(buf, 10), 0u);
    EXPECT_LT(sending.WallSeconds(), 0.1);
    d.Disconnect();
    // Disconnect closes the handle and clears the lost flag.
    EXPECT_FALSE(d.PortLost());
}
