#pragma once
// Echolet's sound on the PC: WAV images and files played to their end.
#include <cstddef>
#include <string>
#include <string_view>

namespace echolet {

// Plays a WAV image or file to its end, or until StopPlaying. A sound that
// cannot be played for want of a sound device gets a box saying so; no box
// for what is no WAV. Only a regular file of at most the longest message's
// length is read ("Message too long." for a longer one); anything else
// (a folder, a device, a FIFO, a missing file) plays nothing, silently.
bool PlayWaveImage(std::string_view Image);
bool PlayWaveFile(const std::string& Path);
// Ends the sound being played now, if any (from the GUI thread).
void StopPlaying();

}  // namespace echolet
