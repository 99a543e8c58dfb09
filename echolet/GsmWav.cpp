/*
 * Converts between Echolet's ".gsm" files, made of GSM frame pairs and ended by a DLE ETX pair,
 * and message WAV images of 8 kHz 16-bit mono sound. GsmToWav repacks each pair into one block in
 * the caller's buffer, then plays or saves the WAV built from those blocks. WavToGsm compresses
 * the checked samples through the platform codec, splits each block back into a pair and adds the
 * end pair.
 */
#include "echolet/GsmWav.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "echolet/EcholetCom.h"
#include "echolet/EcholetSound.h"
#include "echolet/GsmFile.h"
#include "platform/AudioCodec.h"
#include "platform/Files.h"
#include "voice/GsmRepack.h"
#include "voice/MessageWav.h"

namespace echolet {

namespace {

using voice::kGsmBlockBytes;
using voice::kGsmFrameBytes;

constexpr std::size_t kPairBytes = 2 * kGsmFrameBytes;
// One frame pair and the end pair.
constexpr std::size_t kShortestData = kPairBytes + 2;

// A greeting is written whole: a failed or killed save leaves the file of
// that name as it was.
bool WriteAll(const std::string& Path, const uint8_t* Data, std::size_t Length) {
    return files::ReplaceFile(Path, std::string_view(reinterpret_cast<const char*>(Data), Length));
}

}  // namespace

int GsmToWav(uint8_t* Data, std::size_t Length, const std::string& Output) {
    if (Length < kShortestData) return 0;
    // The last two bytes are taken as the end pair, and a partial pair is dropped: with 66-byte
    // pairs, 200 bytes give (200 - 2) / 66 = 3 pairs.
    const std::size_t count = (Length - 2) / kPairBytes;
    for (std::size_t k = 0; k < count; ++k) {
        // Block k is written in place from k * kGsmBlockBytes, over the start of pair k, so the
        // pair is copied out first; a block is shorter than a pair, so the write never reaches
        // pair k + 1.
        uint8_t pair[kPairBytes];
        std::memcpy(pair, Data + k * kPairBytes, kPairBytes);
        voice::GsmPairToMsGsm(pair, Data + k * kGsmBlockBytes);
    }
    const std::optional<voice::MessageWavImage> wav = voice::GsmBlocksToMessageWav(Data, count * kGsmBlockBytes);
    if (!wav) return 0;
    if (Output.empty()) {
        PlayWaveImage(wav->View());
        return 1;
    }
    return WriteAll(Output, wav->bytes.get(), wav->size) ? 1 : 0;
}

int WavToGsm(const uint8_t* Wav, std::size_t Length, const std::string& Output) {
    std::size_t offset = 0, length = 0;
    if (!voice::MessageWavSamples(std::string_view(reinterpret_cast<const char*>(Wav), Length), offset, length)) {
        EcholetMessage("Wav-File must have 1 Cannel, 8000 Hz, 16 Bit", ui::IconError);
        return 0;
    }
    auto stream = audio::CompressionStream::Open(audio::kPcm8k16Mono, audio::kGsm610);
    if (!stream) return 0;
    std::size_t size = 0;
    if (!stream->Size(length, size)) return 0;
    std::vector<uint8_t> blocks(size * 3 / 2 + voice::kWavHeaderBytes);
    std::size_t used = 0, produced = 0;
    if (!stream->Convert(Wav + offset, length, blocks.data(), blocks.size(), used, produced))
        return 0;
    stream->Close();
    // A partial last block is left out; the buffer below is sized from produced, leaving room for
    // the end pair.
    const std::size_t count = produced / kGsmBlockBytes;
    if (count == 0) return 0;
    std::vector<uint8_t> gsm(produced * kPairBytes / kGsmBlockBytes + 20);
    for (std::size_t b = 0; b < count; ++b)
        voice::MsGsmToGsmPair(blocks.data() + b * kGsmBlockBytes, gsm.data() + b * kPairBytes);
    gsm[count * kPairBytes] = DLE;
    gsm[count * kPairBytes + 1] = ETX;
    return WriteAll(Output, gsm.data(), count * kPairBytes + 2) ? 1 : 0;
}

}  // namespace echolet
