/*
 * Keeps the per-user settings of one named profile in the HKCU registry hive, one key per section
 * under Software\<key word>\<profile name>. The profile name is process-wide state behind a mutex,
 * so SectionKey always uses whatever SetProfileName last stored. Reads open keys read-only and
 * fall back to the caller's default on a missing value, a wrong type or a thrown exception. Writes
 * go through WriteValue, which creates the section key and turns exceptions into false.
 */
#include "murmel/MurmelProfile.h"

#include <unistd.h>

#include <cctype>
#include <mutex>

#include "platform/Registry.h"

namespace murmel {

namespace {

using registry::TRegDataType;
using registry::TRegistry;

// Guards g_profileName, which any thread may read through ProfileName while another thread sets
// it.
std::mutex g_nameLock;
std::string g_profileName = "Murmel";

// Opens the value's section for reading; false when it or the value is missing.
bool OpenValue(TRegistry& reg, const std::string& Key, const std::string& Entry) {
    return reg.OpenKeyReadOnly(Key) && reg.ValueExists(Entry);
}

// Runs the given writer on the section's key opened for writing, creating the key when it is
// missing; any std::exception from opening or writing yields false.
template <class Write>
bool WriteValue(const std::string& Section, Write write) {
    try {
        TRegistry reg(registry::THive::HKCU);
        if (!reg.OpenKey(SectionKey(Section), true)) return false;
        write(reg);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Keeps the text after the last '/', drops the last extension unless the dot is the first
// character, and raises the first letter: "/opt/murmel.exe" gives "Murmel", ".rc" stays ".rc", and
// a path without '/' is used whole because npos + 1 wraps to 0.
std::string ProfileNameOf(const std::string& ProgramPath) {
    std::string name = ProgramPath.substr(ProgramPath.find_last_of('/') + 1);
    if (const auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

void SetProfileName(const std::string& Name) {
    std::lock_guard<std::mutex> g(g_nameLock);
    g_profileName = Name;
}

std::string ProfileName() {
    std::lock_guard<std::mutex> g(g_nameLock);
    return g_profileName;
}

std::string ProfileKey() { return std::string("Software\\") + kRegistryKeyWord + "\\" + ProfileName(); }

std::string SectionKey(const std::string& Section) { return "\\" + ProfileKey() + "\\" + Section; }

std::string GetProfileString(const std::string& Section, const std::string& Entry, const std::string& Default) {
    return voice::ReadSettingText(SectionKey(Section), Entry, Default);
}

// Only an integer-typed value is returned; a value stored as text, such as "5", reads as Default.
int32_t GetProfileInt(const std::string& Section, const std::string& Entry, int32_t Default) {
    try {
        TRegistry reg(registry::THive::HKCU, registry::TRegAccess::Read);
        if (!OpenValue(reg, SectionKey(Section), Entry) || reg.GetDataType(Entry) != TRegDataType::rdInteger)
            return Default;
        return reg.ReadInteger(Entry);
    } catch (const std::exception&) {
        return Default;
    }
}

bool WriteProfileString(const std::string& Section, const std::string& Entry, const std::string& Value) {
    return WriteValue(Section, [&](TRegistry& reg) { reg.WriteString(Entry, Value); });
}

bool WriteProfileInt(const std::string& Section, const std::string& Entry, int32_t Value) {
    return WriteValue(Section, [&](TRegistry& reg) { reg.WriteInteger(Entry, Value); });
}

bool GetProfileFlag(const std::string& Section, const std::string& Entry, const char* DefaultText) {
    return GetProfileString(Section, Entry, DefaultText) == kFlagOn;
}

bool WriteProfileFlag(const std::string& Section, const std::string& Entry, bool On) {
    return WriteProfileString(Section, Entry, FlagText(On));
}

std::string CurrentDirectory() {
    char buffer[4096];
    // An empty string when getcwd fails, for example when the path does not fit the 4096-byte
    // buffer.
    return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string WithSeparator(const std::string& Folder) {
    return Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
}

std::string OutputFolder() { return WithSeparator(GetProfileString(kOptions, "Path", CurrentDirectory())); }

}  // namespace murmel
