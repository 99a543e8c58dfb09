#pragma once
// The system's message WAV files: 44 bytes of RIFF/WAVE header with one PCM
// format block (mono, 8000 Hz, 16 bit) and the "data" chunk, all numbers
// little-endian, the samples following from byte 44. Murmel writes them
// from the modem's voice mail, Echolet from and to its greetings.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace voice {

constexpr std::size_t kWavHeaderBytes = 44;
constexpr uint32_t kWavBytesPerSecond = 16000;

// Writes the header for DataLength bytes of samples into Out[0..43].
void WriteMessageWavHeader(uint8_t* Out, uint32_t DataLength);
std::array<uint8_t, kWavHeaderBytes> MessageWavHeader(uint32_t DataLength);

// Where the samples of a message WAV file lie: true when Image is RIFF/WAVE
// with a "fmt " chunk of exactly 1 channel, 8000 Hz, 16000 bytes a second,
// block align 2, 16-bit PCM, and a "data" chunk behind it that lies wholly
// inside the image.
bool MessageWavSamples(std::string_view Image, std::size_t& Offset, std::size_t& Length);

// A message WAV file in memory, header and samples.
struct MessageWavImage {
    std::unique_ptr<uint8_t[]> bytes;
    std::size_t size = 0;
    std::string_view View() const { return {reinterpret_cast<const char*>(bytes.get()), size}; }
};

// GSM 6.10 blocks (65 bytes each, as GsmPairToMsGsm makes them; a rest that
// makes no whole block is left out) decoded by the platform's codec into a
// message WAV file. Nullopt when the codec cannot be opened or fails, or
// when there is no memory for the samples.
std::optional<MessageWavImage> GsmBlocksToMessageWav(const uint8_t* Blocks, std::size_t Length);

}  // namespace voice
