/*
 * Reads text values from HKEY_CURRENT_USER and falls back to a default on any failure. The port
 * settings are built from two such values, with a length limit on top.
 */
#include "voice/PortSettings.h"

#include <exception>

#include "platform/Registry.h"

namespace voice {

std::string ReadSettingText(const std::string& Key, const std::string& Entry, const std::string& Default) {
    try {
        registry::TRegistry reg(registry::THive::HKCU, registry::TRegAccess::Read);
        if (!reg.OpenKeyReadOnly(Key) || !reg.ValueExists(Entry)) return Default;
        const registry::TRegDataType t = reg.GetDataType(Entry);
        if (t != registry::TRegDataType::rdString && t != registry::TRegDataType::rdExpandString) return Default;
        return reg.ReadString(Entry);
    } catch (const std::exception&) {
        return Default;
    }
}

PortSettings ReadMurmelPortSettings() {
    // The reader's buffer holds 198 bytes with the terminating zero.
    constexpr std::size_t kBuffer = 198;
    const std::string key = "\\Software\\Hollin\\Murmel\\Options";
    const auto fitting = [&](const char* entry, const char* fallback) {
        std::string v = ReadSettingText(key, entry, fallback);
        // A 197-character value needs 198 bytes with its zero and is kept; a 198-character one
        // needs 199 and gives the fallback.
        return v.size() + 1 > kBuffer ? std::string(fallback) : v;
    };
    return {fitting("Port", kDefaultPort), fitting("Baudrate", kDefaultBaudrate)};
}

}  // namespace voice
