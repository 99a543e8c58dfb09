#pragma once
// Murmel's port settings, which Echolet uses as well: "Port" and "Baudrate"
// of HKEY_CURRENT_USER "Software\Hollin\Murmel\Options", whatever profile
// the running program keeps its own settings in.
#include <string>

namespace voice {

// What a port setting that cannot be used falls back to, in Murmel's
// workers and in Echolet.
constexpr const char* kDefaultPort = "COM2";
constexpr const char* kDefaultBaudrate = "115200";

// A text value of HKEY_CURRENT_USER as both programs read their settings:
// Default when the key or the value is missing, when the value is not text
// or cannot be read. Reading never makes a key.
std::string ReadSettingText(const std::string& Key, const std::string& Entry, const std::string& Default);

struct PortSettings {
    std::string port;
    std::string baudrate;
};
// A value that is missing, not text, or 198 bytes or longer (it does not
// fit the reader's buffer) gives its default.
PortSettings ReadMurmelPortSettings();

}  // namespace voice
