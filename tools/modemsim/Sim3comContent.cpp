/*
 * Generates the content of the simulated message memory. GsmTone feeds a pulsed sine wave through
 * a libgsm encoder one 160-sample frame at a time. The two page functions hand their work to the
 * fixture encoders, one for numbered test pages and one for letter-like faxes.
 */
#include "tools/modemsim/Sim3comContent.h"

#include <cmath>
#include <numbers>

extern "C" {
#include <gsm.h>
}

#include "fixtures/FaxLetter.h"
#include "fixtures/G3Encode.h"
#include "tools/modemsim/Sim3comMemory.h"

namespace sim3com {

std::string GsmTone(int seconds, int voice) {
    gsm coder = gsm_create();
    if (!coder) return {};
    std::string frames;
    const int count = seconds * kFramesPerSecond;
    frames.reserve(static_cast<std::size_t>(count) * kGsmFrameSize);
    // Short beeps whose pitch tells the messages apart when they are played.
    const double pitch = 330.0 + 110.0 * (voice % 5);
    long sample = 0;
    for (int f = 0; f < count; ++f) {
        gsm_signal pcm[160];
        for (auto& s : pcm) {
            // Of every 6000 samples (0.75 s at 8000 Hz), the first 4000 sound, so 0.5 s beeps are
            // separated by 0.25 s gaps.
            const bool sounding = (sample % 6000) < 4000;
            const double t = static_cast<double>(sample++) / 8000.0;
            s = sounding ? static_cast<gsm_signal>(6000.0 * std::sin(2.0 * std::numbers::pi * pitch * t)) : 0;
        }
        gsm_byte out[kGsmFrameSize];
        gsm_encode(coder, pcm, out);
        frames.append(reinterpret_cast<const char*>(out), kGsmFrameSize);
    }
    gsm_destroy(coder);
    return frames;
}

std::string G3Page(int index, bool fine) {
    const int lines = fine ? 2287 : 1143;
    // Seeds start at 1, so page index 0 is drawn as G3TestPage(lines, 1).
    return fixtures::G3Encode(fixtures::G3TestPage(lines, static_cast<unsigned>(index) + 1));
}

std::string LetterPage(int Letter, int Page, int Pages, bool Fine) {
    return fixtures::CodedFaxLetterPage(Letter, Page, Pages, Fine);
}

}  // namespace sim3com

