/*
 * Writes and checks the 44-byte header of mono 8000 Hz 16-bit PCM WAV files, and decodes GSM 6.10
 * blocks into such a file in memory. Put16 and Put32 store every number little-endian.
 * GsmBlocksToMessageWav writes the header only after decoding, once the decoded length is known.
 * MessageWavSamples accepts a parsed image only when its format matches what the header writer
 * produces.
 */
#include "voice/MessageWav.h"

#include <cstring>
#include <new>

#include "platform/AudioCodec.h"
#include "platform/AudioOut.h"

namespace voice {

namespace {

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// The low half goes first, so 16000 (0x00003E80) is stored as 80 3E 00 00.
void Put32(uint8_t* at, uint32_t v) {
    Put16(at, static_cast<uint16_t>(v));
    Put16(at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void WriteMessageWavHeader(uint8_t* Out, uint32_t DataLength) {
    std::memcpy(Out, "RIFF", 4);
    // The RIFF size counts everything after its own 8 bytes, which is the other 36 header bytes
    // plus the samples, so 1000 sample bytes give 1036.
    Put32(Out + 4, DataLength + 36);
    std::memcpy(Out + 8, "WAVEfmt ", 8);
    Put32(Out + 16, 16);                  // length of the format block
    Put16(Out + 20, 1);                   // PCM
    Put16(Out + 22, 1);                   // channels
    Put32(Out + 24, 8000);                // samples per second
    Put32(Out + 28, kWavBytesPerSecond);  // bytes per second
    Put16(Out + 32, 2);                   // block align
    Put16(Out + 34, 16);                  // bits per sample
    std::memcpy(Out + 36, "data", 4);
    Put32(Out + 40, DataLength);
}

std::array<uint8_t, kWavHeaderBytes> MessageWavHeader(uint32_t DataLength) {
    std::array<uint8_t, kWavHeaderBytes> header{};
    WriteMessageWavHeader(header.data(), DataLength);
    return header;
}

bool MessageWavSamples(std::string_view Image, std::size_t& Offset, std::size_t& Length) {
    const auto wave = audio::ParseWave(Image);
    if (!wave) return false;
    const audio::WaveFormat& f = wave->format;
    // Any field that differs from what WriteMessageWavHeader writes rejects the image, and so does
    // a declaredSize unequal to dataSize; Offset and Length stay untouched on failure.
    if (f.formatTag != audio::kFormatPcm || f.channels != 1 || f.samplesPerSec != 8000 || f.avgBytesPerSec != 16000 ||
        f.blockAlign != 2 || f.bitsPerSample != 16 || wave->declaredSize != wave->dataSize)
        return false;
    Offset = wave->dataOffset;
    Length = wave->dataSize;
    return true;
}

std::optional<MessageWavImage> GsmBlocksToMessageWav(const uint8_t* Blocks, std::size_t Length) {
    auto stream = audio::CompressionStream::Open(audio::kGsm610, audio::kPcm8k16Mono);
    if (!stream) return std::nullopt;
    std::size_t estimate = 0;
    if (!stream->Size(Length, estimate)) return std::nullopt;
    // Half again the stream's estimate, as the conversion's buffer; what the
    // conversion does not fill is never touched, so it is not cleared either.
    const std::size_t capacity = estimate * 3 / 2;
    MessageWavImage image;
    // With nothrow, a failed allocation leaves the pointer null instead of throwing, and the next
    // line turns that into nullopt.
    image.bytes.reset(new (std::nothrow) uint8_t[kWavHeaderBytes + capacity]);
    if (!image.bytes) return std::nullopt;
    std::size_t used = 0, produced = 0;
    if (!stream->Convert(Blocks, Length, image.bytes.get() + kWavHeaderBytes, capacity, used, produced))
        return std::nullopt;
    // The header comes last because only the codec's produced count gives the data length;
    // image.size then drops the buffer's unused tail.
    WriteMessageWavHeader(image.bytes.get(), static_cast<uint32_t>(produced));
    image.size = kWavHeaderBytes + produced;
    return image;
}

}  // namespace voice
