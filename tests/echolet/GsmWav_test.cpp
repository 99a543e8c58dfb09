// Echolet's GSM and WAV conversions: the frame counts, the WAV checks, and
// sox, the outside reference, reading our WAV files and decoding our .gsm
// files to the same samples as ours.
#include "echolet/GsmWav.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "echolet/EcholetSound.h"
#include "platform/App.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"
#include "voice/GsmRepack.h"

extern "C" {
#include <gsm.h>
}

namespace echolet {
namespace {

using voice::GsmPairToMsGsm;
using voice::MsGsmToGsmPair;
using Bytes = std::vector<uint8_t>;

// Frames frames of speech-like sound, coded by libgsm, and the end pair.
Bytes GsmData(int Frames) {
    // One coder runs across all frames, so each frame is coded with the state the frames before it
    // left, as in one continuous recording.
    gsm coder = gsm_create();
    Bytes out;
    long n = 0;
    for (int f = 0; f < Frames; ++f) {
        gsm_signal pcm[160];
        for (auto& s : pcm) {
            // n counts samples over all frames, so the 440 Hz and 1230 Hz tones run on across
            // frame borders instead of starting again every 160 samples.
            const double t = static_cast<double>(n++) / 8000.0;
            // Peaks stay within 5000 + 2000 = 7000, well inside the 16-bit range, so the cast
            // never wraps.
            s = static_cast<gsm_signal>(5000 * std::sin(2 * M_PI * 440 * t) + 2000 * std::sin(2 * M_PI * 1230 * t));
        }
        gsm_byte frame[33];
        gsm_encode(coder, pcm, frame);
        // Each libgsm frame is 33 bytes for 160 samples, so Frames frames come to 33 * Frames
        // bytes.
        out.insert(out.end(), frame, frame + 33);
    }
    gsm_destroy(coder);
    // With the end pair the total is 33 * Frames + 2 bytes, so GsmData(4) is 134 bytes.
    out.push_back(0x10);
    out.push_back(0x03);
    return out;
}

// Each byte goes through uint8_t before the shift, so a char above 0x7F is not sign-extended into
// the higher bits.
uint32_t Long(const std::string& s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
                                 static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint8_t>(s[at + 3]) << 24);
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// No pad byte is added for an odd body, so a test that needs one appends it itself.
std::string Chunk(const std::string& Id, const std::string& Body) { return Id + Le32(static_cast<uint32_t>(Body.size())) + Body; }

std::string Format(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint32_t ByteRate, uint16_t Align, uint16_t Bits) {
    return Le16(Tag) + Le16(Channels) + Le32(Rate) + Le32(ByteRate) + Le16(Align) + Le16(Bits);
}
// The one format the converter takes: PCM (tag 1), one channel, 8000 Hz, 8000 * 2 = 16000 bytes a
// second, 2-byte blocks and 16 bits.
const std::string kMessageFormat = Format(1, 1, 8000, 16000, 2, 16);

// The RIFF size counts the four bytes of "WAVE" plus the chunks, so an image with no chunks is 12
// bytes with a size of 4.
std::string Riff(const std::string& Chunks) { return "RIFF" + Le32(static_cast<uint32_t>(Chunks.size() + 4)) + "WAVE" + Chunks; }

std::string Samples(int Count) {
    std::string s;
    // The sine goes through int16_t and then uint16_t, so negative samples keep their
    // two's-complement bits in Le16.
    for (int i = 0; i < Count; ++i) s += Le16(static_cast<uint16_t>(static_cast<int16_t>(8000 * std::sin(i * 0.07))));
    return s;
}

// What sox prints, run with Args.
std::string Sox(const std::vector<std::string>& Args) {
    std::vector<std::string> argv{PELLOW_SOX};
    argv.insert(argv.end(), Args.begin(), Args.end());
    return testkit::RunProgram(argv).Output;
}

class GsmWavTest : public ::testing::Test {
protected:
    // Prompts raised by the converter are checked to carry this caption.
    void SetUp() override { app::SetTitle("Echolet"); }
    std::string Path(const std::string& Name) const { return home.Path() + "/" + Name; }
    // WavToGsm of a WAV image; the prompts it gave.
    int ToGsm(const std::string& Wav, const std::string& Out) {
        return WavToGsm(reinterpret_cast<const uint8_t*>(Wav.data()), Wav.size(), Path(Out));
    }
    int ToWav(Bytes Data, const std::string& Out) { return GsmToWav(Data.data(), Data.size(), Path(Out)); }

    testkit::TempHome home;
    testkit::ScopedScriptedUi ui;
    // Every test runs with the audio device set to "null", and a test that needs another sets its
    // own in a narrower scope.
    testkit::ScopedEnv device{"PELLOW_AUDIO_DEVICE", "null"};
};

TEST_F(GsmWavTest, OneBlockPerFramePairAndTheLastUnpairedFrameDropped) {
    const struct {
        std::size_t length;
        int result;
        uint32_t sampleBytes;
    } cases[] = {{68, 1, 640}, {101, 1, 640}, {134, 1, 1280}, {67, 0, 0}, {35, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        Bytes data = GsmData(4);
        // A cut to 68 bytes leaves the first two bytes of the third frame where the end pair would
        // be, and the conversion still succeeds.
        data.resize(c.length);
        const std::string out = "len" + std::to_string(c.length) + ".wav";
        ASSERT_EQ(ToWav(data, out), c.result) << c.length;
        if (!c.result) {
            EXPECT_FALSE(std::filesystem::exists(Path(out))) << c.length;
            continue;
        }
        const std::string wav = testkit::ReadFile(Path(out));
        // The header is 44 bytes: 12 for RIFF and WAVE, 24 for the fmt chunk, and 8 for the data
        // chunk's id and size.
        ASSERT_EQ(wav.size(), 44u + c.sampleBytes) << c.length;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the
        // samples, which is 676 for one block.
        EXPECT_EQ(Long(wav, 4), c.sampleBytes + 36);
        EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(Long(wav, 16), 16u);
        EXPECT_EQ(wav.substr(20, 16), kMessageFormat);
        EXPECT_EQ(wav.substr(36, 4), "data");
        EXPECT_EQ(Long(wav, 40), c.sampleBytes);
    }
    EXPECT_TRUE(ui->Prompts().empty());
}

TEST_F(GsmWavTest, SoxReadsOurWavFilesAndDecodesOurGsmFilesToOurSamples) {
    // Skipped, not failed, where sox is not installed.
    if (!testkit::HaveProgram(PELLOW_SOX)) GTEST_SKIP() << "sox is missing";
    for (int frames : {2, 50, 151}) {
        const Bytes data = GsmData(frames);
        const std::string gsm = Path("m" + std::to_string(frames) + ".gsm");
        testkit::WriteFile(gsm, std::string(data.begin(), data.end()));
        ASSERT_EQ(ToWav(data, "m.wav"), 1);
        EXPECT_EQ(Sox({"--i", "-r", Path("m.wav")}), "8000\n");
        EXPECT_EQ(Sox({"--i", "-c", Path("m.wav")}), "1\n");
        EXPECT_EQ(Sox({"--i", "-b", Path("m.wav")}), "16\n");
        EXPECT_EQ(Sox({"--i", "-e", Path("m.wav")}), "Signed Integer PCM\n");
        // sox -s reports the sample count, 320 for each pair: 151 frames give 75 pairs, or 24000
        // samples.
        EXPECT_EQ(Sox({"--i", "-s", Path("m.wav")}), std::to_string(frames / 2 * 320) + "\n");
        const std::string ours = testkit::ReadFile(Path("m.wav")).substr(44);
        ASSERT_EQ(ours.size(), static_cast<std::size_t>(frames / 2 * 640));
        // sox's own reading of our WAV file gives our samples.
        Sox({Path("m.wav"), "-t", "raw", Path("wav.raw")});
        EXPECT_EQ(testkit::ReadFile(Path("wav.raw")), ours) << frames;
        // sox's GSM decoder over the .gsm file (it takes the end pair for a
        // broken last frame) gives our samples for the frames we convert.
        Sox({"-t", "gsm", gsm, "-t", "raw", "-e", "signed", "-b", "16", Path("gsm.raw")});
        const std::string theirs = testkit::ReadFile(Path("gsm.raw"));
        // sox may decode more than we keep, such as the unpaired last frame of 151, so only its
        // first ours.size() bytes are compared.
        ASSERT_GE(theirs.size(), ours.size()) << frames;
        EXPECT_EQ(theirs.substr(0, ours.size()), ours) << frames;
    }
}

TEST_F(GsmWavTest, BackToGsmKeepsTheFrameCountRoundedDownToEven) {
    // 7 frames come back as 6 frames, 6 * 33 + 2 = 200 bytes; 101 frames come back as 100.
    for (int frames : {2, 7, 100, 101}) {
        ASSERT_EQ(ToWav(GsmData(frames), "r.wav"), 1);
        const std::string wav = testkit::ReadFile(Path("r.wav"));
        ASSERT_EQ(ToGsm(wav, "r.gsm"), 1) << frames;
        const std::string gsm = testkit::ReadFile(Path("r.gsm"));
        ASSERT_EQ(gsm.size(), static_cast<std::size_t>(frames / 2 * 2 * 33 + 2)) << frames;
        EXPECT_EQ(gsm.substr(gsm.size() - 2), "\x10\x03");
        // Every 33-byte frame before the end pair starts with the libgsm signature nibble 0xD.
        for (std::size_t f = 0; f + 2 < gsm.size(); f += 33) EXPECT_EQ(static_cast<uint8_t>(gsm[f]) >> 4, 0xD) << f;
        // sox decodes the frames we wrote as libgsm would.
        if (testkit::HaveProgram(PELLOW_SOX)) {
            Sox({"-t", "gsm", Path("r.gsm"), "-t", "raw", "-e", "signed", "-b", "16", Path("r.raw")});
            // There must be at least 640 bytes, 320 samples, for each pair written.
            EXPECT_GE(testkit::ReadFile(Path("r.raw")).size(), static_cast<std::size_t>(frames / 2 * 640));
        }
    }
}

TEST_F(GsmWavTest, WavFilesThatAreAcceptedAndTheirSamplesOnly) {
    // 3200 samples are ten blocks of 320, so the file holds 10 pairs of 33-byte frames plus the
    // end pair: 662 bytes.
    const std::string samples = Samples(3200);
    ASSERT_EQ(ToGsm(Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", samples)), "plain.gsm"), 1);
    const std::string plain = testkit::ReadFile(Path("plain.gsm"));
    ASSERT_EQ(plain.size(), 10u * 66 + 2);
    const struct {
        const char* name;
        std::string wav;
    } cases[] = {
        {"an 18-byte fmt chunk", Riff(Chunk("fmt ", kMessageFormat + Le16(0)) + Chunk("data", samples))},
        {"a LIST chunk before data",
         Riff(Chunk("fmt ", kMessageFormat) + Chunk("LIST", "INFOISFT" + Le32(6) + std::string("sox 1\0", 6)) + Chunk("data", samples))},
        {"an odd chunk with its pad byte before data",
         Riff(Chunk("fmt ", kMessageFormat) + Chunk("note", "abc") + std::string(1, '\0') + Chunk("data", samples))},
        {"a chunk before fmt", Riff(Chunk("JUNK", std::string(28, '\0')) + Chunk("fmt ", kMessageFormat) + Chunk("data", samples))},
        {"bytes behind the data chunk", Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", samples) + Chunk("LIST", "xxxx"))},
    };
    // Unknown chunks before fmt, between the chunks or after data are stepped over, giving the
    // same GSM as the plain image.
    for (const auto& c : cases) {
        ASSERT_EQ(ToGsm(c.wav, "c.gsm"), 1) << c.name;
        EXPECT_EQ(testkit::ReadFile(Path("c.gsm")), plain) << c.name;
    }
    EXPECT_TRUE(ui->Prompts().empty());
}

TEST_F(GsmWavTest, WavFilesOfAnotherFormatOrBrokenAreRefusedWithTheMessage) {
    const std::string samples = Samples(640);
    std::string pastTheEnd = Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", samples));
    // Dropping the last byte leaves the data chunk one byte shorter than its stated size.
    pastTheEnd.resize(pastTheEnd.size() - 1);
    const struct {
        const char* name;
        std::string wav;
    } cases[] = {
        {"stereo", Riff(Chunk("fmt ", Format(1, 2, 8000, 32000, 4, 16)) + Chunk("data", samples))},
        {"11025 Hz", Riff(Chunk("fmt ", Format(1, 1, 11025, 22050, 2, 16)) + Chunk("data", samples))},
        {"8 bit", Riff(Chunk("fmt ", Format(1, 1, 8000, 8000, 1, 8)) + Chunk("data", samples))},
        {"a wrong byte rate", Riff(Chunk("fmt ", Format(1, 1, 8000, 16001, 2, 16)) + Chunk("data", samples))},
        {"not PCM", Riff(Chunk("fmt ", Format(3, 1, 8000, 16000, 2, 16)) + Chunk("data", samples))},
        {"a data chunk running past the end", pastTheEnd},
        {"no data chunk", Riff(Chunk("fmt ", kMessageFormat))},
        {"data before fmt", Riff(Chunk("data", samples) + Chunk("fmt ", kMessageFormat))},
        {"no fmt chunk", Riff(Chunk("data", samples))},
        {"a fmt chunk cut short", Riff(Chunk("fmt ", kMessageFormat.substr(0, 14)))},
        {"not RIFF", "RIFX" + Riff("").substr(4)},
        {"not WAVE", "RIFF" + Le32(4) + "AVI "},
        {"12 bytes", "RIFF" + Le32(4) + "WAVE"},
        {"5 bytes", "RIFF\0"},
        {"nothing", ""},
        {"a chunk size that wraps", Riff(Chunk("fmt ", kMessageFormat) + "LIST" + Le32(0xFFFFFFF8u) + Chunk("data", samples))},
    };
    for (const auto& c : cases) {
        // Prompts are cleared for each case, so exactly one message is counted against it.
        ui->ClearPrompts();
        // The image in a buffer of its own size, so that a read past it is seen.
        const Bytes exact(c.wav.begin(), c.wav.end());
        EXPECT_EQ(WavToGsm(exact.data(), exact.size(), Path("bad.gsm")), 0) << c.name;
        const auto prompts = ui->Prompts();
        ASSERT_EQ(prompts.size(), 1u) << c.name;
        EXPECT_EQ(prompts[0].kind, "error") << c.name;
        EXPECT_EQ(prompts[0].caption, "Echolet");
        EXPECT_EQ(prompts[0].text, "Wav-File must have 1 Cannel, 8000 Hz, 16 Bit") << c.name;
        EXPECT_FALSE(std::filesystem::exists(Path("bad.gsm"))) << c.name;
    }
}

TEST_F(GsmWavTest, FewerSamplesThanOneBlockGiveNoFile) {
    // Fewer than 320 samples fill no block, so no file is written and, unlike a refused format, no
    // prompt is raised.
    for (int count : {0, 1, 319}) {
        EXPECT_EQ(ToGsm(Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", Samples(count))), "few.gsm"), 0) << count;
        EXPECT_FALSE(std::filesystem::exists(Path("few.gsm"))) << count;
    }
    EXPECT_TRUE(ui->Prompts().empty());
    // 639 samples give one block and the 319 left over are dropped, leaving 66 + 2 = 68 bytes.
    ASSERT_EQ(ToGsm(Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", Samples(639))), "one.gsm"), 1);
    EXPECT_EQ(testkit::ReadFile(Path("one.gsm")).size(), 68u);
}

TEST_F(GsmWavTest, AnAllOnesBlockGivesTwoFramesBeginning0xDF) {
    // An MS-GSM block is 65 bytes and unpacks into two 33-byte frames, 66 bytes.
    const Bytes block(65, 0xFF);
    Bytes pair(66, 0);
    MsGsmToGsmPair(block.data(), pair.data());
    EXPECT_EQ(pair[0], 0xDF);
    EXPECT_EQ(pair[33], 0xDF);
    // Two frames of 0xD0 and zeros are a block of zeros and come back as they were.
    Bytes frames(66, 0);
    frames[0] = frames[33] = 0xD0;
    // The buffer is filled with 0xAA first, so each of the 65 bytes is seen to be written.
    Bytes zeros(65, 0xAA);
    GsmPairToMsGsm(frames.data(), zeros.data());
    EXPECT_EQ(zeros, Bytes(65, 0));
    MsGsmToGsmPair(zeros.data(), pair.data());
    EXPECT_EQ(pair, frames);
}

TEST_F(GsmWavTest, PlayingWithoutAnOutputNameTakesAsLongAsTheSound) {
    // 50 frames are 25 blocks of 320 samples, which is 8000 samples or one second at 8000 Hz.
    Bytes data = GsmData(50);  // 25 blocks: 0.4 s after the unpaired frame goes... 50 frames = 1 s
    const auto start = std::chrono::steady_clock::now();
    // An empty output name plays the sound instead of writing a file, and the timing below shows
    // the call returns only after the sound.
    EXPECT_EQ(GsmToWav(data.data(), data.size(), ""), 1);
    const auto took = std::chrono::steady_clock::now() - start;
    // At least 950 ms shows the call waited for the one-second sound, and under 3000 ms shows it
    // waited little longer.
    EXPECT_GE(took, std::chrono::milliseconds(950));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_TRUE(ui->Prompts().empty());
}

TEST_F(GsmWavTest, NoSoundDeviceGivesAClearMessageAtOnce) {
    testkit::ScopedEnv missing("PELLOW_AUDIO_DEVICE", "no-such-device");
    // 500 frames make 250 blocks, 80000 samples, ten seconds at 8000 Hz.
    Bytes data = GsmData(500);  // ten seconds
    const auto start = std::chrono::steady_clock::now();
    // Even when nothing can be played the call returns 1, with only a warning.
    EXPECT_EQ(GsmToWav(data.data(), data.size(), ""), 1);
    // This is far under the sound's ten seconds, so the failure is reported without waiting for
    // the length of the sound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    const auto prompts = ui->Prompts();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].kind, "warning");
    EXPECT_EQ(prompts[0].text, "The sound could not be played: no sound device could be opened.");
    // What is no WAV at all is not played and not reported.
    ui->ClearPrompts();
    EXPECT_FALSE(PlayWaveImage("not a sound"));
    EXPECT_TRUE(ui->Prompts().empty());
}

// A save killed in the middle of its write (here by the file-size limit,
// whose signal ends the process inside the write) leaves the user's greeting
// of that name byte for byte as it was, for both directions.
TEST_F(GsmWavTest, ASaveKilledMidwayLeavesTheOldFileAsItWas) {
    // Three seconds of 8000 Hz samples make 48000 bytes, far past the 1000-byte limit set below.
    const std::string wav = Riff(Chunk("fmt ", kMessageFormat) + Chunk("data", Samples(8000 * 3)));
    const struct {
        const char* name;
        std::function<int()> save;
    } cases[] = {
        {"greeting.gsm", [&] { return ToGsm(wav, "greeting.gsm"); }},
        {"greeting.wav", [&] { return ToWav(GsmData(300), "greeting.wav"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string old;
        // A 20000-byte pattern that neither save writes, so any change or cut shows.
        for (int i = 0; i < 20000; ++i) old += static_cast<char>(i * 7);
        testkit::WriteFile(Path(c.name), old);
        // The save runs in a child, so the signal ends only the child and not the test.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // RLIMIT_FSIZE stops any file from growing past 1000 bytes, and a write beyond that
            // raises SIGXFSZ.
            const rlimit limit{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            // SIG_DFL gives SIGXFSZ its default action of ending the process, so the save dies
            // inside the write instead of seeing a failed write.
            signal(SIGXFSZ, SIG_DFL);
            c.save();
            // _exit leaves at once, so the child runs none of the parent's destructors or exit
            // handlers; it is reached only if the save was not killed.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        const std::string left = testkit::ReadFile(Path(c.name));
        EXPECT_TRUE(left == old) << "the old file is cut to " << left.size() << " of " << old.size() << " bytes";
        // And unkilled, the save replaces it.
        EXPECT_EQ(c.save(), 1);
        EXPECT_NE(testkit::ReadFile(Path(c.name)), old);
    }
}

}  // namespace
}  // namespace echolet
