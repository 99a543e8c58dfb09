// The erase worker against the simulated modem and a scripted one: what it
// sends, when it erases, the messages it posts and the bookkeeping it leaves.
#include "murmel/DeleteThread.h"

#include <gtest/gtest.h>

#include "platform/Serial.h"
#include "tests/murmel/WorkerKit.h"
#include "tests/testkit/FakePort.h"

namespace {

using namespace murmel;
using workerkit::Fax;
using workerkit::Posted;
using workerkit::Voice;

// Erase runs DeleteThread through RunWorker. Commands drops the transcript's empty lines, such as
// the one the init's second line end leaves.
class DeleteThreadSim : public workerkit::WorkerTest {
protected:
    int Erase() { return RunWorker(DeleteThread); }
    std::vector<std::string> Commands() const {
        std::vector<std::string> lines;
        for (const auto& l : Lines())
            if (!l.empty()) lines.push_back(l);
        return lines;
    }
};

// With nothing stored, the worker still resets the clock and reads the status, but sends no AT+MEM
// and leaves Identstring alone.
TEST_F(DeleteThreadSim, AnEmptyMemoryIsNotErasedButItsClockIsReset) {
    StartSim("[memory]\nused = 0\n", {"--clock", "3,4,5,6"});
    WriteProfileString(kModem, "Identstring", "Empty");
    EXPECT_EQ(Erase(), NoError);
    // The clock reset (AT+MCC) comes before the status query (AT+MSR=0).
    EXPECT_EQ(Commands(), (std::vector<std::string>{"ATE0", "AT&F1&B1E0Q0V1", "AT+MCS=1", "AT+MCC", "AT+MSR=0"}));
    EXPECT_EQ(Posts(), (std::vector<Posted>{{WM_THREADERROR, 0, NoError}}));
    EXPECT_EQ(Text(kModem, "Identstring"), "Empty");
}

TEST_F(DeleteThreadSim, AMemoryOfFaxesOnlyIsErased) {
    StartSim(Fax() + Fax(2));
    WriteProfileInt(kOptions, "Counter", 17);
    WriteProfileInt(kModem, "Savedmsg", 0);
    WriteProfileInt(kModem, "Savedmsgfax", 2);
    EXPECT_EQ(Erase(), NoError);
    EXPECT_EQ(Commands().back(), "AT+MEM");
    EXPECT_EQ(CountOf("AT+MCC"), 1);
    // The three posts come in this order: the erase notice, the new-message update with 16 and
    // 255, and finally the thread result.
    EXPECT_EQ(Posts(), (std::vector<Posted>{{WM_DELETINGMEMORY, 0, 0}, {WM_NEWMESSAGES, 16, 255},
                                            {WM_THREADERROR, 0, NoError}}));
    EXPECT_EQ(Text(kModem, "Identstring"), "Deleted");
    EXPECT_EQ(Int(kModem, "Savedmsgfax"), 2) << "the counts stay; the changed identity resets them at the next check";
    // The memory is empty now: a second erase sends no AT+MEM.
    EXPECT_EQ(Erase(), NoError);
    EXPECT_EQ(CountOf("AT+MEM"), 1);
}

TEST_F(DeleteThreadSim, VoiceMailAndFaxesAreErased) {
    StartSim(Voice(2) + Fax());
    EXPECT_EQ(Erase(), NoError);
    EXPECT_EQ(CountOf("AT+MEM"), 1);
    EXPECT_EQ(Text(kModem, "Identstring"), "Deleted");
    // Counter was never written here, so its default of 1 coming back shows the erase stored
    // nothing.
    EXPECT_EQ(Int(kOptions, "Counter", 1), 1) << "nothing is downloaded";
    EXPECT_TRUE(WavFiles().empty());
}

// A status reply that is too short ends the run with ErrorModem before the erase is sent, and only
// the thread result is posted.
TEST_F(DeleteThreadSim, AShortStatusLineEndsTheRunBeforeAnythingIsErased) {
    StartSim(Voice(2), {"--error-on", "+MSR"});
    EXPECT_EQ(Erase(), ErrorModem);
    EXPECT_EQ(CountOf("AT+MEM"), 0);
    EXPECT_EQ(Posts(), (std::vector<Posted>{{WM_THREADERROR, 0, ErrorModem}}));
    EXPECT_EQ(Text(kModem, "Identstring"), "(missing)");
}

// A failed clock reset ends the run before the status query is ever sent.
TEST_F(DeleteThreadSim, AClockResetThatFailsEndsTheRun) {
    StartSim(Voice(2), {"--error-on", "AT+MCC"});
    EXPECT_EQ(Erase(), ErrorModem);
    EXPECT_EQ(CountOf("AT+MSR=0"), 0);
}

// When the erase itself fails, the erase notice has already been posted, but Identstring keeps its
// old value.
TEST_F(DeleteThreadSim, AnEraseThatFailsLeavesTheBookkeeping) {
    StartSim(Voice(2), {"--erase-error"});
    WriteProfileString(kModem, "Identstring", "002,001,001,002,003,");
    EXPECT_EQ(Erase(), ErrorModem);
    EXPECT_EQ(Posts(), (std::vector<Posted>{{WM_DELETINGMEMORY, 0, 0}, {WM_THREADERROR, 0, ErrorModem}}));
    EXPECT_EQ(Text(kModem, "Identstring"), "002,001,001,002,003,");
}

// No simulator is started, so opening COM7 fails with ErrorCom.
TEST_F(DeleteThreadSim, AMissingPortIsAPortError) {
    WriteProfileString(kOptions, "Port", "COM7");
    EXPECT_EQ(Erase(), ErrorCom);
    EXPECT_EQ(Posts(), (std::vector<Posted>{{WM_THREADERROR, 0, ErrorCom}}));
}

// The file is created before InitDebugSwitch so the switch is on for this run.
TEST_F(DeleteThreadSim, TheRunIsFramedInTheDebugLog) {
    StartSim(Fax());
    testkit::WriteFile(out + "/Debug.txt", "");
    InitDebugSwitch();
    EXPECT_EQ(Erase(), NoError);
    const std::string log = testkit::ReadFile(out + "/Debug.txt");
    // rfind from position 0 checks that the log begins with the start marker lines.
    EXPECT_EQ(log.rfind("--- \r\n---Delete-Thread beginnen.\r\n", 0), 0u) << log;
    EXPECT_NE(log.find("---Thread beenden.\r\n"), std::string::npos) << log;
}

// A modem whose status line is longer than the worker's buffer, or too short.
class DeleteThreadScripted : public workerkit::WorkerTest {
protected:
    // A FakePort replaces the real port for the length of the run. Its responder records every
    // command and answers the status query with the given line framed in OK; everything else gets
    // a plain OK.
    int Erase(const std::string& StatusLine) {
        auto port = std::make_shared<testkit::FakePort>();
        port->SetResponder([StatusLine, this](const std::string& line) -> std::string {
            sent.push_back(line);
            if (line == "ATE0") return "\r\nOK\r\n";
            if (line == "AT+MSR=0") return "\r\n" + StatusLine + "\r\nOK\r\n";
            return "\r\nOK\r\n";
        });
        serial::ScopedPortFactory factory([port](const std::string&) { return port; });
        return RunWorker(DeleteThread);
    }
    std::vector<std::string> sent;
};

TEST_F(DeleteThreadScripted, TheCountsOfALineTooLongForTheBufferStillCount) {
    // The reply is over 200 characters long, yet the fifth field, within the first 99 characters,
    // still counts as three faxes, so the erase is sent.
    EXPECT_EQ(Erase("000,021,000,000,003," + std::string(200, '7')), NoError);
    EXPECT_EQ(sent.back(), "AT+MEM") << "three faxes in the first 99 characters";
}

TEST_F(DeleteThreadScripted, ALineOfTenCharactersIsShortAndOneOfElevenIsNot) {
    // Eight characters plus CR LF make 10, which is too short. The status query is then the last
    // command sent, with no erase after it.
    EXPECT_EQ(Erase("00000000"), ErrorModem);  // 10 with its CR LF
    EXPECT_EQ(sent.back(), "AT+MSR=0");
    sent.clear();
    // Nine characters plus CR LF make 11, which is enough, so the erase follows.
    EXPECT_EQ(Erase("000,000,1"), NoError);  // 11: one voice mail counted from character 8
    EXPECT_EQ(sent.back(), "AT+MEM");
}

}  // namespace
