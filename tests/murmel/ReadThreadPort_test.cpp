// The download worker on a scripted port: the line settings and the port
// time-outs exactly, one write call for each command, and the status
// report's ends (a line of 10 characters, 256 records, a line too long for
// its record).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>
#include <memory>
#include <mutex>

#include "murmel/ModemDialogue.h"
#include "murmel/ReadThread.h"
#include "platform/Serial.h"
#include "tests/murmel/WorkerKit.h"
#include "tests/testkit/FakePort.h"

namespace {

using namespace murmel;

// A status line of a fax with its checksum.
std::string FaxLine(int n) {
    // The head is 65 characters: n in three digits, seven fixed fields, twenty spaces from "%-20s"
    // with an empty string, and three more fields. The finished line adds a three-digit checksum,
    // so it is 68 characters and fits both buffers.
    char head[80];
    std::snprintf(head, sizeof head, "%03d,001,001,252,000,003,004,005,%-20s,004,000,000,", n, "");
    unsigned sum = 0;
    // Bytes are summed as unsigned, the same rule the first test uses at 127, and the line ends
    // with the sum modulo 256.
    for (const char* p = head; *p; ++p) sum += static_cast<uint8_t>(*p);
    char line[96];
    std::snprintf(line, sizeof line, "%s%03u", head, sum % 256);
    return line;
}

// Plays the modem: each command line gets its reply.
class ScriptedModem {
public:
    // Keyed by the n of "AT+MSR=n". A missing key makes that request answer ERROR, which is how
    // each test marks the end of the report.
    std::map<int, std::string> status;  // the status line of n; missing: past the end (ERROR)
    std::string Reply(const std::string& line) {
        // This reply begins with the command echoed back, so the worker must read past an echo
        // before the OK.
        if (line == "ATE0") return "ATE0\r\n\r\nOK\r\n";
        if (line == "AT&F1&B1E0Q0V1" || line == "AT+MCS=1" || line == "AT+MCC" || line == "AT+MEM") return "\r\nOK\r\n";
        if (line == "ATI4" || line == "ATI7" || line == "AT+MSI") return "\r\nsome information\r\nOK\r\n";
        if (line == "AT+MCC?") return "\r\n255,255,255,255\r\nOK\r\n";
        // rfind with position 0 is a prefix test, and stoi reads the number after the
        // seven-character prefix: "AT+MSR=12" looks up 12.
        if (line.rfind("AT+MSR=", 0) == 0) {
            const auto it = status.find(std::stoi(line.substr(7)));
            return it == status.end() ? "\r\nERROR\r\n" : "\r\n" + it->second + "\r\nOK\r\n";
        }
        // Any command not listed, such as AT+MTP or AT+MCR, gets ERROR.
        return "\r\nERROR\r\n";
    }
};

// A port that keeps every write call and every time-out set.
class RecordingPort : public serial::Port {
public:
    explicit RecordingPort(ScriptedModem& modem) {
        // The responder holds the modem by reference. The fixture keeps the modem as a member, so
        // it lives as long as every port a run makes.
        fake_.SetResponder([&modem](const std::string& line) { return modem.Reply(line); });
    }
    // Each call is recorded under m_ before it reaches the fake port, so `settings` counts set-ups
    // even when the fake one fails.
    bool ApplySettings(const serial::LineSettings& s) override {
        std::lock_guard<std::mutex> g(m_);
        settings.push_back(s);
        return fake_.ApplySettings(s);
    }
    bool ReadSettings(serial::LineSettings& s) override { return fake_.ReadSettings(s); }
    // Seeds the settings the fake port reports before the run. This is not an override, and
    // nothing is recorded.
    void HadSettings(const serial::LineSettings& s) { fake_.HadSettings(s); }
    bool SetupQueues(uint32_t in, uint32_t out) override { return fake_.SetupQueues(in, out); }
    bool SetTimeouts(const serial::Timeouts& t) override {
        std::lock_guard<std::mutex> g(m_);
        timeouts.push_back(t);
        return fake_.SetTimeouts(t);
    }
    bool Purge(bool in, bool out) override { return fake_.Purge(in, out); }
    bool QueueCounts(uint32_t& in, uint32_t& out) override { return fake_.QueueCounts(in, out); }
    bool ModemStatus(uint8_t& lines) override { return fake_.ModemStatus(lines); }
    bool Read(void* b, std::size_t n, std::size_t& got) override { return fake_.Read(b, n, got); }
    // Each call is kept as one string, so the list at 150 checks that a command and its CR LF go
    // out in a single write.
    bool Write(const void* d, std::size_t n, std::size_t& written) override {
        {
            std::lock_guard<std::mutex> g(m_);
            writes.emplace_back(static_cast<const char*>(d), n);
        }
        return fake_.Write(d, n, written);
    }
    bool WaitReadable(int ms) override { return fake_.WaitReadable(ms); }
    bool WaitWritable(int ms) override { return fake_.WaitWritable(ms); }
    bool Lost() override { return fake_.Lost(); }
    void Close() override {
        closed = true;
        fake_.Close();
    }

    std::vector<std::string> writes;
    std::vector<serial::Timeouts> timeouts;
    std::vector<serial::LineSettings> settings;
    bool closed = false;

private:
    std::mutex m_;
    testkit::FakePort fake_;
};

class ReadThreadPort : public workerkit::WorkerTest {
protected:
    // Each run gets a new port seeded with `had`. The factory hands that port out for any name and
    // records the name, and `last` and `openedName` keep both for the checks after RunWorker.
    int Run() {
        auto port = std::make_shared<RecordingPort>(modem);
        port->HadSettings(had);
        std::string opened;
        serial::ScopedPortFactory factory([&](const std::string& name) {
            opened = name;
            return port;
        });
        const int code = RunWorker();
        last = port;
        openedName = opened;
        return code;
    }
    ScriptedModem modem;
    serial::LineSettings had;  // the port's settings before the run
    std::shared_ptr<RecordingPort> last;
    std::string openedName;
};

TEST_F(ReadThreadPort, LineSettingsTimeoutsAndOneWriteForEachCommand) {
    // The worker's real time-outs, so the values checked at 148 and 149 are the ones a real run
    // sets.
    Timeouts() = WorkerTimeouts();  // the real values
    modem.status[0] = "000,012,001,000,000,000";
    modem.status[1] =
        "001,002,001,252,000,003,004,005,                    ,004,000,000,";  // completed below
    {
        std::string& l = modem.status[1];
        unsigned sum = 0;
        for (char c : l) sum += static_cast<uint8_t>(c);
        char cs[8];
        std::snprintf(cs, sizeof cs, "%03u", sum % 256);
        l += cs;
    }
    WriteProfileString(kOptions, "Port", "/dev/ttyUSB7");
    // The trailing x is ignored: 141 expects a speed of 57600.
    WriteProfileString(kOptions, "Baudrate", "57600x");
    WriteProfileString(kModem, "Identstring", "002,001,003,004,005,");
    WriteProfileInt(kModem, "Savedmsg", 1);
    WriteProfileFlag(kOptions, "Autodelete", true);
    EXPECT_EQ(Run(), NoError);
    EXPECT_EQ(openedName, "/dev/ttyUSB7");
    ASSERT_EQ(last->settings.size(), 1u);
    EXPECT_EQ(last->settings[0].baudRate, 57600u);
    EXPECT_EQ(last->settings[0].dataBits, 8);
    EXPECT_EQ(last->settings[0].parity, serial::Parity::None);
    EXPECT_EQ(last->settings[0].stopBits, serial::StopBits::One);
    EXPECT_FALSE(last->settings[0].ctsOutputFlow);
    EXPECT_FALSE(last->settings[0].xonXoffOutput);
    // Two time-out sets: the first with the short read interval, then one of 30000 ms.
    ASSERT_EQ(last->timeouts.size(), 2u);
    EXPECT_EQ(last->timeouts[0], (serial::Timeouts{600, 16, 1600, 10, 1000}));
    EXPECT_EQ(last->timeouts[1], (serial::Timeouts{30000, 30000, 30000, 10, 1000}));
    // The report stops at AT+MSR=2 because record 2 is missing and answers ERROR.
    const std::vector<std::string> expected = {
        "ATE0\r\n",     "AT&F1&B1E0Q0V1\r\n", "AT+MCS=1\r\n", "ATI4\r\n",     "ATI7\r\n",
        "AT+MSI\r\n",   "AT+MCC?\r\n",        "AT+MSR=0\r\n", "AT+MSR=1\r\n", "AT+MSR=2\r\n",
        "AT+MCC\r\n",   "AT+MEM\r\n",
    };
    EXPECT_EQ(last->writes, expected);
    EXPECT_TRUE(last->closed);
}

// The port set-up sets the speed and 8N1 and keeps everything else as the
// port had it: flow control, DTR and RTS, the XON/XOFF characters.
TEST_F(ReadThreadPort, ThePortKeepsItsOwnSettingsButSpeedAndFrame) {
    modem.status[0] = "000,000,000,000,000,000";
    WriteProfileString(kOptions, "Baudrate", "38400");
    // Every field here differs from 8N1 at 38400, so any field the set-up overwrites shows in the
    // comparison at 182.
    had.baudRate = 9600;
    had.dataBits = 7;
    had.parity = serial::Parity::Even;
    had.stopBits = serial::StopBits::Two;
    had.ctsOutputFlow = true;
    had.rts = serial::LineControl::Handshake;
    had.dtrOn = false;
    had.xonXoffOutput = true;
    had.xonXoffInput = true;
    had.xonChar = 0x01;
    had.xoffChar = 0x02;
    EXPECT_EQ(Run(), NoError);
    ASSERT_EQ(last->settings.size(), 1u);
    serial::LineSettings expected = had;
    expected.baudRate = 38400;
    expected.dataBits = 8;
    expected.parity = serial::Parity::None;
    expected.stopBits = serial::StopBits::One;
    EXPECT_TRUE(last->settings[0] == expected) << "flow control, DTR or RTS changed";
    // Shows the frame really changed, so the check at 182 cannot pass merely because the port was
    // left as it was.
    EXPECT_FALSE(last->settings[0] == had);
}

TEST_F(ReadThreadPort, TheReportEndsAtALineOf10CharactersOrAfter256Records) {
    // The modem and its status map outlive each Run, so every case below overwrites status[0].
    modem.status[0] = "12345678";  // 10 with its CR LF: the end, and no record at all
    EXPECT_EQ(Run(), ErrorModem);
    EXPECT_EQ(last->writes.back(), "AT+MSR=0\r\n");

    // Nine characters plus CR LF make 11, a record. AT+MSR=1 then meets a missing key and ERROR.
    modem.status[0] = "000,007,0";  // 11: a record
    EXPECT_EQ(Run(), NoError);
    EXPECT_EQ(last->writes.back(), "AT+MSR=1\r\n");
    // The entry before the final one. The second field of record 0 comes back as 256 times its
    // value: 7 gives 1792.
    EXPECT_EQ(Posts()[Posts().size() - 2], (workerkit::Posted{WM_NEWMESSAGES, 0, 256 * 7}));

    modem.status[0] = "000,009,000,000,255,000";
    // Record 0 plus 255 fax lines make 256 records. The last write is AT+MSR=255, so a 257th
    // record is never asked for.
    for (int n = 1; n <= 255; ++n) modem.status[n] = FaxLine(n);
    EXPECT_EQ(Run(), NoError);
    EXPECT_EQ(last->writes.back(), "AT+MSR=255\r\n");
    EXPECT_EQ(Int(kModem, "Savedmsgfax"), 255);
}

TEST_F(ReadThreadPort, ALineTooLongForItsRecordIsCutToIt) {
    // Makes a line of 24 + 120 = 144 characters.
    modem.status[0] = "000,021,000,000,000,000," + std::string(120, '9');
    // An empty Debug.txt is written before InitDebugSwitch, and the log the run writes there is
    // read back at 209.
    testkit::WriteFile(out + "/Debug.txt", "");
    InitDebugSwitch();
    EXPECT_EQ(Run(), NoError);
    EXPECT_EQ(Posts()[Posts().size() - 2], (workerkit::Posted{WM_NEWMESSAGES, 0, 256 * 21}));
    const std::string log = testkit::ReadFile(out + "/Debug.txt");
    // The record keeps 71 characters: the 24-character prefix and 71 − 24 = 47 nines.
    EXPECT_NE(log.find("---   Statusstring 0: 000,021,000,000,000,000," + std::string(71 - 24, '9') + "\r\n"),
              std::string::npos)
        << log;
}

TEST_F(ReadThreadPort, AModemThatNeverEndsItsLineIsNotReadForEver) {
    // Ten thousand characters without a CR LF. The run must end with ErrorModem rather than go on
    // reading.
    modem.status[0] = std::string(10000, '0');
    EXPECT_EQ(Run(), ErrorModem);
}

}  // namespace
