// One message of a download buffer to its WAV file: the unstuffing, the
// frame form, the pairs, the file and its header, its time, the numbering.
#include "murmel/konvertiere.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <vector>

#include "murmel/DebugLog.h"
#include "murmel/MurmelProfile.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "tests/murmel/WorkerKit.h"
#include "voice/GsmRepack.h"
#include "voice/MessageWav.h"

namespace {

using namespace murmel;
using voice::GsmPairToMsGsm;
using voice::MessageWavHeader;
using Bytes = std::vector<uint8_t>;

constexpr uint8_t D = 0x10;  // DLE

// Each case unstuffs in place and cuts the vector to the returned length. For example, {0x41, D,
// D, 0x42} becomes 0x41, D, 0x42, length 3.
TEST(konvertiere, DleUnstuffing) {
    const struct {
        Bytes in, out;
    } cases[] = {
        {{0x41, 0x42}, {0x41, 0x42}},
        {{D, D, D, 0x18, 0x41}, {D}},           // DLE DLE is one DLE; DLE CAN ends the data
        {{0x41, D, 0x03, 0x42}, {0x41, 0x42}},  // DLE ETX keeps neither
        {{D, 0x41, 0x42}, {0x42}},              // nor DLE with any other byte
        {{0x41, D, D, 0x42}, {0x41, D, 0x42}},
        {{0x18, 0x41, D}, {0x18, 0x41}},        // a last DLE has nothing after it
        {{D, 0x18}, {}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        Bytes data = c.in;
        data.resize(DleUnstuff(data.data(), data.size()));
        EXPECT_EQ(data, c.out);
    }
}

// Each frame is 38 bytes: two mark bytes, 33 data bytes, then 0x00 0xA5 and a last byte that is
// 0xA5, or 0xA4 in badFrame. Even frames mark with 0xFE and odd ones with 0xB6, except that every
// third frame's second byte is 0xFE. Encapsulated(10) is 380 bytes.
Bytes Encapsulated(int frames, int badFrame = -1) {
    Bytes data;
    for (int f = 0; f < frames; ++f) {
        const uint8_t mark = f % 2 ? 0xB6 : 0xFE;
        data.insert(data.end(), {mark, f % 3 ? mark : static_cast<uint8_t>(0xFE)});
        for (int i = 0; i < 33; ++i) data.push_back(static_cast<uint8_t>(f * 7 + i));
        data.insert(data.end(), {0x00, 0xA5, static_cast<uint8_t>(f == badFrame ? 0xA4 : 0xA5)});
    }
    return data;
}

// Only the first 20 frames are checked: a bad byte at index 19 changes the answer and one at index
// 20 does not. A frame that is the last in the data is not checked either. Data of 38 bytes or
// fewer, including none, counts as encapsulated.
TEST(konvertiere, EncapsulationTest) {
    const struct {
        const char* name;
        Bytes data;
        bool encapsulated;
    } cases[] = {
        {"38 bytes or less counts", Bytes(38, 0x00), true},
        {"nothing at all counts", {}, true},
        {"plain frames", Bytes(39, 0xD0), false},
        {"encapsulated frames", Encapsulated(10), true},
        {"the 21st frame is not tested", Encapsulated(30, 20), true},
        {"the 20th is", Encapsulated(30, 19), false},
        {"a frame ending with the data is not tested", Encapsulated(2, 1), true},
        {"one before it is", Encapsulated(3, 1), false},
    };
    for (const auto& c : cases) EXPECT_EQ(LooksEncapsulated(c.data.data(), c.data.size()), c.encapsulated) << c.name;
}

TEST(konvertiere, PairsBecomeBlocksAndALastIncompletePairIsDropped) {
    // 263 bytes: three full 66-byte pairs and 65 bytes over, which are dropped.
    Bytes plain(66 * 3 + 65);
    for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 31 + 7);
    const Bytes original = plain;
    // The three 65-byte blocks are written over the start of the same buffer. The comparison
    // therefore uses a saved copy of the input.
    ASSERT_EQ(PairsToBlocks(plain.data(), plain.size(), false), 3u);
    for (int k = 0; k < 3; ++k) {
        uint8_t block[65];
        GsmPairToMsGsm(original.data() + 66 * k, block);
        EXPECT_EQ(Bytes(plain.begin() + 65 * k, plain.begin() + 65 * k + 65), Bytes(block, block + 65)) << k;
    }
    Bytes enc = Encapsulated(5);
    const Bytes frames = enc;
    // Five 38-byte frames make two 76-byte pairs; the fifth frame has no partner. With 75 bytes,
    // one short of a pair, the result is 0.
    ASSERT_EQ(PairsToBlocks(enc.data(), enc.size(), true), 2u);
    for (int k = 0; k < 2; ++k) {
        uint8_t pair[66], block[65];
        // Frame 2k's 33 data bytes start at 76k + 2 and its partner's at 76k + 40, past the
        // 38-byte first frame and its own 2 mark bytes.
        std::copy(frames.begin() + 76 * k + 2, frames.begin() + 76 * k + 35, pair);
        std::copy(frames.begin() + 76 * k + 40, frames.begin() + 76 * k + 73, pair + 33);
        GsmPairToMsGsm(pair, block);
        EXPECT_EQ(Bytes(enc.begin() + 65 * k, enc.begin() + 65 * k + 65), Bytes(block, block + 65)) << k;
    }
    EXPECT_EQ(PairsToBlocks(enc.data(), 75, true), 0u);
}

std::time_t Local(int y, int mo, int d, int h, int mi, int s) {
    // Builds the time_t of a local calendar time through the platform date functions.
    return LocalToTimeT(EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0));
}

TEST(konvertiere, MessageTimeAndTheTimeTheFileGets) {
    const std::time_t base = Local(2026, 3, 1, 8, 0, 30);
    const uint8_t known[8] = {1, 2, 0, 0, 0, 2, 3, 4};
    // Header bytes 5 to 7 add a day, hour and minute to base: (2 × 24 + 3) × 60 + 4 = 3064
    // minutes. If any of them is 0xFF, base is returned unchanged.
    EXPECT_EQ(MessageTime(base, known), base + ((2 * 24 + 3) * 60 + 4) * 60);
    for (int unknownAt = 5; unknownAt <= 7; ++unknownAt) {
        uint8_t h[8] = {1, 2, 0, 0, 0, 2, 3, 4};
        h[unknownAt] = 0xFF;
        EXPECT_EQ(MessageTime(base, h), base) << unknownAt;
    }
    // An unknown base stays the marker whatever the header holds.
    EXPECT_EQ(MessageTime(UnknownTimeMarker(), known), UnknownTimeMarker());
    EXPECT_EQ(UnknownTimeMarker(), Local(1971, 1, 1, 1, 1, 1));

    const std::time_t now = Local(2026, 3, 10, 12, 0, 0);
    const std::time_t created = Local(2026, 3, 10, 12, 0, 47);
    // A past message time is kept, except that seconds 0 and 1 move on by 2, so 9:07:00 gives
    // 9:07:02. Now counts as not later. A later time, or the marker, falls back to created with
    // its seconds cleared: 12:00:47 gives 12:00:00.
    const struct {
        const char* name;
        std::time_t message, file;
    } cases[] = {
        {"a known time in the past", Local(2026, 3, 5, 9, 7, 30), Local(2026, 3, 5, 9, 7, 30)},
        {"seconds 0 move by 2", Local(2026, 3, 5, 9, 7, 0), Local(2026, 3, 5, 9, 7, 2)},
        {"seconds 1 move by 2", Local(2026, 3, 5, 9, 7, 1), Local(2026, 3, 5, 9, 7, 3)},
        {"seconds 2 stay", Local(2026, 3, 5, 9, 7, 2), Local(2026, 3, 5, 9, 7, 2)},
        {"now itself is not later", now, now + 2},
        {"a future time is not used", now + 1, Local(2026, 3, 10, 12, 0, 0)},
        {"nor the marker", UnknownTimeMarker(), Local(2026, 3, 10, 12, 0, 0)},
    };
    for (const auto& c : cases) EXPECT_EQ(FileTimeFor(c.message, created, now), c.file) << c.name;
}

// A download buffer holding messages laid out by the test.
class Buffer : public workerkit::WorkerTest {
protected:
    // The buffer starts as all 0xFF, so any position not laid out reads as a 0xFF header.
    Buffer() : buffer(kDownloadBytes, 0xFF) {}
    // A message at Position with Data (as stored, stuffed or not); the next
    // header, 0xFF, right after it.
    std::size_t Lay(std::size_t position, uint8_t type, const Bytes& data, uint8_t day = 0xFF, uint8_t hour = 0xFF,
                    uint8_t minute = 0xFF) {
        uint8_t* h = buffer.data() + position;
        std::fill(h, h + 34, 0);
        h[0] = 1;
        h[1] = type;
        h[5] = day;
        h[6] = hour;
        h[7] = minute;
        const std::size_t next = position + 34 + data.size();
        // Byte 31 holds next's page plus 4, and bytes 32 and 33 the high and low byte of its
        // offset within the page. The header-outside test sets byte 31 to other values.
        h[31] = static_cast<uint8_t>(next / kPageBytes + 4);
        h[32] = static_cast<uint8_t>(next % kPageBytes >> 8);
        h[33] = static_cast<uint8_t>(next % kPageBytes & 0xFF);
        std::copy(data.begin(), data.end(), h + 34);
        buffer[next] = 0xFF;
        return next;
    }
    int Convert(std::size_t position, std::time_t base = UnknownTimeMarker()) {
        // Posted messages are delivered to the recorder right away, so Posts() shows them as soon
        // as this returns.
        const int r = konvertiere(buffer, position, base);
        QCoreApplication::sendPostedEvents(&recorder);
        return r;
    }
    std::time_t FileTime(const std::string& path) {
        files::FileStatus st;
        // The test compares the file's creation time, not its modification time.
        EXPECT_TRUE(files::GetFileStatus(path, st));
        return st.created;
    }
    std::vector<uint8_t> buffer;
};

Bytes Frames(int count) {
    Bytes f;
    // Each 33-byte frame starts with 0xD4. Any DLE produced by the pattern is replaced with 0x11
    // below, so the data needs no unstuffing.
    for (int i = 0; i < count * 33; ++i) f.push_back(static_cast<uint8_t>(i % 33 == 0 ? 0xD4 : (i * 13) % 251));
    for (auto& b : f)
        if (b == D) b = 0x11;
    return f;
}

TEST_F(Buffer, TheWavFileByteForByte) {
    WriteProfileInt(kOptions, "Counter", 3);
    // Frames(7) is 231 bytes: three pairs and one lone frame, which is dropped. The file therefore
    // holds 3 × 640 data bytes.
    Lay(100, 2, Frames(7));
    ASSERT_EQ(Convert(100), 1);
    const std::string bytes = testkit::ReadFile(Wav(3));
    ASSERT_EQ(bytes.size(), 44u + 3 * 640);
    const auto header = MessageWavHeader(3 * 640);
    EXPECT_EQ(bytes.substr(0, 44), std::string(header.begin(), header.end()));
    // Counter 3 names the file Voic0003.wav and is stored as 4. Savedmsg goes from unset to 1, and
    // the one post carries the number 3.
    EXPECT_EQ(Int(kOptions, "Counter"), 4);
    EXPECT_EQ(Int(kModem, "Savedmsg", 0), 1);
    EXPECT_EQ(Posts(), (std::vector<workerkit::Posted>{{WM_MESSAGEREADY, 0, 3}}));
    EXPECT_EQ(WavFiles(), (std::vector<std::string>{"Voic0003.wav"})) << "no file is left beside it";
}

TEST_F(Buffer, AFaxIsSkippedLeavingNothingButItsRawDump) {
    // Type 1 is the fax case. The call still returns 1, so the run goes on, but no counter,
    // Savedmsg or post changes.
    Lay(0, 1, Bytes(500, 0x22));
    EXPECT_EQ(Convert(0), 1);
    EXPECT_TRUE(WavFiles().empty());
    EXPECT_EQ(Int(kOptions, "Counter"), -999);
    EXPECT_EQ(Int(kModem, "Savedmsg"), -999);
    EXPECT_TRUE(Posts().empty());

    // A Debug.txt in the output folder turns the debug switch on once InitDebugSwitch reads it.
    // The fax then leaves a dump of its 34-byte header and 500 data bytes, 534 in all, under the
    // current number without using it up.
    testkit::WriteFile(out + "/Debug.txt", "");
    InitDebugSwitch();
    WriteProfileInt(kOptions, "Counter", 8);
    EXPECT_EQ(Convert(0), 1);
    const std::string dump = testkit::ReadFile(out + "/Voic0008.bin");
    EXPECT_EQ(dump, std::string(reinterpret_cast<const char*>(buffer.data()), 534));
    EXPECT_NE(testkit::ReadFile(out + "/Debug.txt").find("---   Fax-Message gefunden: Abbruch.\r\n"), std::string::npos);
    EXPECT_EQ(Int(kOptions, "Counter"), 8);
}

TEST_F(Buffer, ACounterBelow1FailsAfterStoringItPlus1) {
    WriteProfileInt(kOptions, "Counter", 0);
    Lay(0, 2, Frames(4));
    // Counter 0 fails with 0 and stores 1, so the next call succeeds as Voic0001.
    EXPECT_EQ(Convert(0), 0);
    EXPECT_EQ(Int(kOptions, "Counter"), 1);
    EXPECT_EQ(Int(kModem, "Savedmsg"), -999);
    EXPECT_TRUE(WavFiles().empty());
    EXPECT_EQ(Convert(0), 1);
    EXPECT_EQ(WavFiles(), (std::vector<std::string>{"Voic0001.wav"}));
}

TEST_F(Buffer, AMessageWithoutACompletePairGivesAnEmptyWavFile) {
    // Decided: one file per voice mail, so a message with no sound still
    // shows (and counts) as one; the worker goes on.
    Lay(0, 2, Frames(1));
    // Frames(1) is 33 bytes, which is no pair. The file is then only a header saying 0 data bytes,
    // and Savedmsg still counts it.
    EXPECT_EQ(Convert(0), 1);
    EXPECT_EQ(testkit::ReadFile(Wav(1)), [] {
        const auto h = MessageWavHeader(0);
        return std::string(h.begin(), h.end());
    }());
    EXPECT_EQ(Int(kModem, "Savedmsg"), 1);
    Lay(200, 2, Encapsulated(1));  // 38 bytes: counts as encapsulated, holds no pair
    EXPECT_EQ(Convert(200), 1);
    EXPECT_EQ(testkit::ReadFile(Wav(2)).size(), 44u);
}

TEST_F(Buffer, StuffedAndEncapsulatedDataConvertLikeTheFramesInside) {
    Bytes frames = Frames(6);
    // Byte 40 is inside the second frame. It must come out of the stuffed form as one DLE.
    frames[40] = D;  // one DLE inside a frame
    Bytes stuffed;
    for (uint8_t b : frames) {
        stuffed.push_back(b);
        if (b == D) stuffed.push_back(D);
    }
    // DLE ETX ends the stuffed data and adds nothing to it.
    stuffed.insert(stuffed.end(), {D, 0x03});
    Lay(0, 2, stuffed);
    ASSERT_EQ(Convert(0), 1);
    Bytes wrapped;
    for (int f = 0; f < 6; ++f) {
        // The same six frames wrapped into 38-byte encapsulated frames, then stuffed. Both layouts
        // must yield the identical three-block WAV file.
        wrapped.insert(wrapped.end(), {0xFE, 0xFE});
        wrapped.insert(wrapped.end(), frames.begin() + 33 * f, frames.begin() + 33 * f + 33);
        wrapped.insert(wrapped.end(), {0x00, 0xA5, 0xA5});
    }
    Bytes stuffedWrapped;
    for (uint8_t b : wrapped) {
        stuffedWrapped.push_back(b);
        if (b == D) stuffedWrapped.push_back(D);
    }
    Lay(1000, 2, stuffedWrapped);
    ASSERT_EQ(Convert(1000), 1);
    EXPECT_EQ(testkit::ReadFile(Wav(1)).size(), 44u + 3 * 640);
    EXPECT_EQ(testkit::ReadFile(Wav(1)), testkit::ReadFile(Wav(2)));
}

TEST_F(Buffer, FileTimes) {
    // The platform clock says it is 10 March 2026, 12:00:00.
    SetNow(EncodeDate(2026, 3, 10) + EncodeTime(12, 0, 0, 0));
    const std::time_t base = Local(2026, 3, 1, 8, 0, 0);  // clock reset, seconds 0
    Lay(0, 2, Frames(2), 2, 3, 4);
    ASSERT_EQ(Convert(0, base), 1);
    // Day 2, hour 3, minute 4 after 1 March 08:00:00 gives 3 March 11:04:00. Seconds 0 move on by
    // 2, giving 11:04:02.
    EXPECT_EQ(FileTime(Wav(1)), Local(2026, 3, 3, 11, 4, 2));
    Lay(0, 2, Frames(2), 0xFF, 0xFF, 0xFF);  // known clock, unknown header time: the reset time
    ASSERT_EQ(Convert(0, base + 45), 1);
    // A known base with seconds 45 is kept exactly when the header time is unknown.
    EXPECT_EQ(FileTime(Wav(2)), base + 45);
    Lay(0, 2, Frames(2), 20, 0, 0);  // in the future: the file's own time, seconds 0
    ASSERT_EQ(Convert(0, base), 1);
    Lay(0, 2, Frames(2), 2, 3, 4);  // the clock not known
    ASSERT_EQ(Convert(0, UnknownTimeMarker()), 1);
    // Files 3 and 4 took their own time. They are checked against the real clock once the pinned
    // platform clock is reset: within 120 s, with seconds 0.
    ResetClock();
    for (int n : {3, 4}) {
        const std::time_t t = FileTime(Wav(n));
        std::tm tm{};
        localtime_r(&t, &tm);
        EXPECT_EQ(tm.tm_sec, 0) << n;
        EXPECT_LE(std::llabs(static_cast<long long>(std::time(nullptr) - t)), 120) << n;
    }
}

TEST_F(Buffer, ANameTooLongFailsAndSkipsTheNumber) {
    std::string deep = out;
    while (deep.size() < 250) deep += "/xxxxxxxxxx";
    std::filesystem::create_directories(deep);
    WriteProfileString(kOptions, "Path", deep);
    Lay(0, 2, Frames(2));
    EXPECT_EQ(Convert(0), 0);
    // The counter, unset before, ends at 2. Number 1 is used up though no file was written and
    // Savedmsg stays unset.
    EXPECT_EQ(Int(kOptions, "Counter"), 2);
    EXPECT_EQ(Int(kModem, "Savedmsg"), -999);
}

TEST_F(Buffer, AHeaderPointingOutsideTheBufferIsNoMessage) {
    Lay(0, 2, Frames(2));
    // A page byte below 4 and one of 64 both point outside the buffer, and so does a position 20
    // bytes before its end. None of them is converted.
    buffer[31] = 3;
    EXPECT_EQ(Convert(0), 0);
    buffer[31] = 64;
    EXPECT_EQ(Convert(0), 0);
    EXPECT_EQ(Convert(kDownloadBytes - 20), 0);
    EXPECT_TRUE(WavFiles().empty());
}

}  // namespace
