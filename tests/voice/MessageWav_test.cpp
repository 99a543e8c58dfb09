// The message WAV files: the 44-byte header byte for byte, the check that
// finds their samples, and GSM 6.10 blocks decoded into one, compared with
// libgsm's own decoding of the same blocks.
#include "voice/MessageWav.h"

#include <gsm.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using voice::kWavHeaderBytes;

// Data sizes of zero, 640 (one block's decoded samples) and a value with four different bytes, so
// that the byte order of both size fields shows.
TEST(MessageWav, HeaderByteForByte) {
    const struct {
        uint32_t data;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0,
         {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
          0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0}},
        {640,
         {'R', 'I', 'F', 'F', 0xA4, 0x02, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
          0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0x80, 0x02, 0, 0}},
        {0x01234567,
         {'R', 'I', 'F', 'F', 0x8B, 0x45, 0x23, 0x01, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
          0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 0x67, 0x45, 0x23, 0x01}},
    };
    for (const auto& c : cases) {
        const auto header = voice::MessageWavHeader(c.data);
        EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), c.bytes) << c.data;
    }
}

// A RIFF/WAVE image: the chunks given, each as its id and body.
std::string Riff(const std::vector<std::pair<std::string, std::string>>& Chunks) {
    // Little-endian, as RIFF stores its numbers.
    const auto le32 = [](uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    std::string body = "WAVE";
    for (const auto& [id, data] : Chunks) body += id + le32(static_cast<uint32_t>(data.size())) + data;
    // The RIFF size counts "WAVE" and all the chunks, but not the 8 bytes of "RIFF" and the size
    // itself.
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

// A "fmt " body: tag, channels, rate, bytes a second, block align, bits.
std::string Fmt(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint32_t PerSecond, uint16_t Align, uint16_t Bits) {
    // The 16-byte PCM format body, with each field written little-endian at offsets 0, 2, 4, 8, 12
    // and 14.
    std::string f(16, '\0');
    const auto put = [&f](std::size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) f[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    };
    put(0, Tag, 2);
    put(2, Channels, 2);
    put(4, Rate, 4);
    put(8, PerSecond, 4);
    put(12, Align, 2);
    put(14, Bits, 2);
    return f;
}

// Offsets come from chunk sizes. The plain case is 12 (RIFF, size, WAVE) + 24 (fmt header and
// body) + 8 (data header) = 44. The LIST case adds 8 + 8 bytes, giving 60.
TEST(MessageWav, SamplesAreFoundOnlyInAMessageWavFile) {
    const std::string ok = Fmt(1, 1, 8000, 16000, 2, 16);
    const std::string samples(640, '\x11');
    const auto ours = voice::MessageWavHeader(640);
    const struct {
        const char* what;
        std::string image;
        bool found;
        std::size_t offset, length;
    } cases[] = {
        {"our own header", std::string(ours.begin(), ours.end()) + samples, true, 44, 640},
        {"a chunk before the samples", Riff({{"fmt ", ok}, {"LIST", "INFOxxxx"}, {"data", samples}}), true, 60, 640},
        {"no samples", Riff({{"fmt ", ok}, {"data", ""}}), true, 44, 0},
        {"the samples cut short", std::string(ours.begin(), ours.end()) + samples.substr(0, 100), false, 0, 0},
        {"stereo", Riff({{"fmt ", Fmt(1, 2, 8000, 32000, 4, 16)}, {"data", samples}}), false, 0, 0},
        {"11025 Hz", Riff({{"fmt ", Fmt(1, 1, 11025, 22050, 2, 16)}, {"data", samples}}), false, 0, 0},
        {"8 bit", Riff({{"fmt ", Fmt(1, 1, 8000, 8000, 1, 8)}, {"data", samples}}), false, 0, 0},
        {"a wrong byte rate", Riff({{"fmt ", Fmt(1, 1, 8000, 15999, 2, 16)}, {"data", samples}}), false, 0, 0},
        {"GSM 6.10", Riff({{"fmt ", Fmt(0x31, 1, 8000, 1625, 65, 0)}, {"data", samples}}), false, 0, 0},
        {"no format", Riff({{"data", samples}}), false, 0, 0},
        {"no RIFF", "RIFX" + std::string(ours.begin() + 4, ours.end()) + samples, false, 0, 0},
        {"nothing", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        std::size_t offset = 0, length = 0;
        EXPECT_EQ(voice::MessageWavSamples(c.image, offset, length), c.found) << c.what;
        // A file that is not accepted leaves offset and length unchecked.
        if (!c.found) continue;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
    }
}

// Blocks that libgsm coded from a speech-like signal in its WAV49 packing,
// and its own decoding of them.
void CodedBlocks(int Blocks, std::vector<uint8_t>& Coded, std::vector<int16_t>& Decoded) {
    // 320 samples per block, that is two frames of 160.
    std::vector<gsm_signal> pcm(static_cast<std::size_t>(Blocks) * 320);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double t = static_cast<double>(i) / 8000.0;
        pcm[i] = static_cast<gsm_signal>(8000 * std::sin(2 * M_PI * 230 * t) * std::sin(2 * M_PI * 1.7 * t) +
                                         3000 * std::sin(2 * M_PI * 1400 * t));
    }
    gsm coder = gsm_create();
    gsm decoder = gsm_create();
    int one = 1;
    // Decoder and coder both in WAV49 mode and both stateful, so the blocks are coded and decoded
    // in the same order.
    gsm_option(coder, GSM_OPT_WAV49, &one);
    gsm_option(decoder, GSM_OPT_WAV49, &one);
    Coded.assign(static_cast<std::size_t>(Blocks) * 65, 0);
    Decoded.assign(pcm.size(), 0);
    for (std::size_t k = 0; k < static_cast<std::size_t>(Blocks); ++k) {
        gsm_encode(coder, pcm.data() + 2 * k * 160, Coded.data() + k * 65);
        gsm_encode(coder, pcm.data() + (2 * k + 1) * 160, Coded.data() + k * 65 + 32);
        gsm_decode(decoder, Coded.data() + k * 65, Decoded.data() + 2 * k * 160);
        // Decoding the second frame of a block starts at byte 33, while encoding it started at
        // byte 32.
        gsm_decode(decoder, Coded.data() + k * 65 + 33, Decoded.data() + (2 * k + 1) * 160);
    }
    gsm_destroy(coder);
    gsm_destroy(decoder);
}

TEST(MessageWav, GsmBlocksDecodeIntoAMessageWavFile) {
    std::vector<uint8_t> coded;
    std::vector<int16_t> reference;
    CodedBlocks(120, coded, reference);
    // Whole blocks only: a rest that makes no block is left out.
    for (const std::size_t rest : {std::size_t{0}, std::size_t{1}, std::size_t{64}}) {
        std::vector<uint8_t> blocks = coded;
        blocks.resize(blocks.size() + rest, 0x5A);
        const auto image = voice::GsmBlocksToMessageWav(blocks.data(), blocks.size());
        ASSERT_TRUE(image) << rest;
        // 44 + 120 × 640 = 76844 bytes: each 65-byte block decodes to 640 bytes of 16-bit samples.
        ASSERT_EQ(image->size, kWavHeaderBytes + 120 * 640) << rest;
        const auto header = voice::MessageWavHeader(120 * 640);
        EXPECT_EQ(0, std::memcmp(image->bytes.get(), header.data(), kWavHeaderBytes)) << rest;
        std::vector<int16_t> samples(120 * 320);
        std::memcpy(samples.data(), image->bytes.get() + kWavHeaderBytes, 120 * 640);
        EXPECT_EQ(samples, reference) << rest;
        std::size_t offset = 0, length = 0;
        // The decoded file must pass the same check that message files are read with.
        EXPECT_TRUE(voice::MessageWavSamples(image->View(), offset, length)) << rest;
        EXPECT_EQ(offset, kWavHeaderBytes);
        EXPECT_EQ(length, 120u * 640);
    }
}

TEST(MessageWav, NoWholeBlockGivesAFileWithoutSamples) {
    const uint8_t partial[64] = {};
    // No bytes and 64 bytes both hold no whole block. Each must give exactly the 44-byte header
    // with a data size of zero.
    for (const std::size_t length : {std::size_t{0}, sizeof partial}) {
        const auto image = voice::GsmBlocksToMessageWav(partial, length);
        ASSERT_TRUE(image) << length;
        const auto header = voice::MessageWavHeader(0);
        EXPECT_EQ(image->View(), std::string_view(reinterpret_cast<const char*>(header.data()), header.size()));
    }
}

}  // namespace
