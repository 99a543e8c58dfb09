// The simulated 3Com modem as Murmel's workers speak to it: their command
// lines byte for byte, the clock readings, the end of the status report, and
// the faults each retry path needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/modemsim/EngineRig.h"
#include "tools/modemsim/Sim3com.h"

namespace sim3com {
namespace {

using modemsim::ParseScenario;

// Scenario with two memory records: a voice message of 2 seconds and a fax of one page.
const char* const kTwo = R"([message]
type = voice
time = 3,4,5
seconds = 2
[message]
type = fax
time = 3,6,0
pages = 1
)";

// Unlike the greeting rig, this one types no ATE0 itself, so each test first turns echo off.
class Rig : public simtest::EngineRig {
public:
    explicit Rig(const OptList& Opts = {}) : EngineRig(*modemsim::FindModel("sportster"), Opts, ParseScenario(kTwo)) {}
};

TEST(Sim3comMurmel, TheWorkersSetUpLinesGetTheirReplies) {
    Rig r;
    // Echo is still on while this line arrives, so the command comes back before its result.
    EXPECT_EQ(r.Type("ATE0\r\n"), "ATE0\r\n\r\nOK\r\n");  // echo still on for this line
    EXPECT_EQ(r.Type("AT&F1&B1E0Q0V1\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(r.Type("AT+MCS=1\r\n"), "\r\nOK\r\n");
    for (const char* info : {"ATI4\r\n", "ATI7\r\n", "AT+MSI\r\n"}) {
        const std::string reply = r.Type(info);
        EXPECT_EQ(reply.substr(0, 2), "\r\n") << info;
        EXPECT_GT(reply.size(), 30u) << info;
        EXPECT_EQ(reply.substr(reply.size() - 6), "\r\nOK\r\n") << info;
    }
    // The same AT+MSI report checked for its text after the length and ending checks above.
    EXPECT_NE(r.Type("AT+MSI\r\n").find("Stand-alone mode: on"), std::string::npos);
}

TEST(Sim3comMurmel, RingsAreSetAndReadWithinTheirRange) {
    Rig r;
    r.Type("ATE0\r");
    EXPECT_EQ(r.Type("AT+MCR=3\r\n"), "\r\nOK\r\n");
    EXPECT_EQ(r.Type("AT+MCR?\r\n"), "\r\n3\r\nOK\r\n");
    EXPECT_NE(r.Type("AT+MSI\r").find("Rings before answer: 3"), std::string::npos);
    // 0 and 16 are out of range, and an empty or missing value is refused, each with ERROR.
    for (const char* bad : {"AT+MCR=0\r", "AT+MCR=16\r", "AT+MCR=\r", "AT+MCR\r"})
        EXPECT_EQ(r.Type(bad), "\r\nERROR\r\n") << bad;
}

TEST(Sim3comMurmel, ClockReadingsKnownUnknownAndReset) {
    {
        Rig r;
        r.Type("ATE0\r");
        // Without a clock option, every field of the reading is 255.
        EXPECT_EQ(r.Type("AT+MCC?\r\n"), "\r\n255,255,255,255\r\nOK\r\n");
    }
    {
        Rig r(Rig::OptList{{"clock-unknown", "254,024,000,000"}});
        r.Type("ATE0\r");
        EXPECT_EQ(r.Type("AT+MCC?\r\n"), "\r\n254,024,000,000\r\nOK\r\n");
        EXPECT_EQ(r.Type("AT+MCC\r\n"), "\r\nOK\r\n");
        // AT+MCC without "?" resets the clock, so the next reading is all zeros.
        EXPECT_EQ(r.Type("AT+MCC?\r\n"), "\r\n000,000,000,000\r\nOK\r\n");
    }
    {
        Rig r(Rig::OptList{{"clock", "12,23,59,58"}});
        r.Type("ATE0\r");
        EXPECT_EQ(r.Type("AT+MCC?\r\n"), "\r\n012,023,059,058\r\nOK\r\n");
        r.Advance(3000);
        // 12,23,59,58 plus 3 s: 58 s + 3 s = 61 s gives 1 and a carry, minute 59 wraps to 0, hour
        // 23 wraps to 0, and the first field goes from 12 to 13.
        EXPECT_EQ(r.Type("AT+MCC?\r\n"), "\r\n013,000,000,001\r\nOK\r\n");
    }
    // Each value is thrown from the Rig constructor: three fields, hour 24, 1000 in the first
    // field, and a trailing letter.
    for (const char* bad : {"1,2,3", "1,24,0,0", "1000,0,0,0", "1,2,3,4x"})
        EXPECT_THROW(Rig(Rig::OptList{{"clock", bad}}), std::exception) << bad;
}

TEST(Sim3comMurmel, TheReportEndsWithAShortReplyPastTheLastRecord) {
    Rig r;
    r.Type("ATE0\r");
    for (int n = 0; n <= 2; ++n) {
        // Records 0 to 2 are each longer than the CRLF pair and OK; record 3 lies past the end and
        // gets ERROR.
        const std::string reply = r.Type("AT+MSR=" + std::to_string(n) + "\r\n");
        EXPECT_GT(reply.size(), 10u + 6) << n;
    }
    EXPECT_EQ(r.Type("AT+MSR=3\r\n"), "\r\nERROR\r\n");
}

TEST(Sim3comMurmel, AStatusLineChecksumIsSpoiledOncePerGivenTime) {
    Rig r(Rig::OptList{{"status-bad-checksum-once", "1"}, {"status-bad-checksum-once", "1"}});
    r.Type("ATE0\r");
    const auto checksum = [&] {
        // The reply's leading CRLF is dropped; bytes 0 to 64 are summed modulo 256, and the stated
        // checksum is the three digits at 65 to 67.
        const std::string line = r.Type("AT+MSR=1\r\n").substr(2);
        unsigned sum = 0;
        for (int i = 0; i < 65; ++i) sum += static_cast<uint8_t>(line[static_cast<std::size_t>(i)]);
        return std::make_pair(static_cast<int>(sum % 256), std::stoi(line.substr(65, 3)));
    };
    for (int i = 0; i < 2; ++i) {
        const auto [sum, stated] = checksum();
        // A spoiled line states one more than the true sum, modulo 256.
        EXPECT_EQ((sum + 1) % 256, stated) << i;
    }
    const auto [sum, stated] = checksum();
    // The third read comes after both spoilings are used up, so its checksum is right again.
    EXPECT_EQ(sum, stated);
    EXPECT_EQ(r.Type("AT+MSR=0\r\n").substr(0, 6), "\r\n000,");
    // The transcript holds one note for each spoiled line.
    EXPECT_EQ(std::count(r.transcript.begin(), r.transcript.end(), "status line 1 sent with a wrong checksum"), 2);
}

TEST(Sim3comMurmel, FaultOptionsNeedLineNumbers) {
    // A value that is not a number, and 256, are refused with std::invalid_argument.
    EXPECT_THROW(Rig(Rig::OptList{{"status-bad-checksum-once", "x"}}), std::invalid_argument);
    EXPECT_THROW(Rig(Rig::OptList{{"status-bad-checksum-once", "256"}}), std::invalid_argument);
}

}  // namespace
}  // namespace sim3com
