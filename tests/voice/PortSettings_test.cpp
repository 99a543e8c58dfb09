// Murmel's port settings as both programs read them, from the hive as the
// registry holds it, whatever profile the running program uses.
#include "voice/PortSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Registry.h"
#include "tests/testkit/TestKit.h"

namespace {

using registry::TRegistry;

const char* const kMurmelOptions = "\\Software\\Hollin\\Murmel\\Options";

// Each test gets its own temporary home, so every test starts without any of these settings.
class PortSettings : public ::testing::Test {
protected:
    testkit::TempHome home;
};

// Opening with true creates the key. A failed ASSERT returns only from this helper, not from the
// test.
void WriteText(const std::string& Key, const std::string& Name, const std::string& Value) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(Key, true));
    reg.WriteString(Name, Value);
}

TEST_F(PortSettings, EcholetReadsMurmelsPortSettingsWithItsDefaults) {
    voice::PortSettings s = voice::ReadMurmelPortSettings();
    // Without any setting, the defaults are COM2 and 115200.
    EXPECT_EQ(s.port, "COM2");
    EXPECT_EQ(s.baudrate, "115200");
    WriteText(kMurmelOptions, "Port", "/dev/ttyUSB0");
    WriteText(kMurmelOptions, "Baudrate", "");
    s = voice::ReadMurmelPortSettings();
    EXPECT_EQ(s.port, "/dev/ttyUSB0");
    // An empty stored text is returned as it is, not replaced by the default.
    EXPECT_EQ(s.baudrate, "");
    WriteText(kMurmelOptions, "Port", std::string(197, 'p'));
    // A port of 197 characters is read back whole, while one of 198 characters gives the default.
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, std::string(197, 'p'));
    WriteText(kMurmelOptions, "Port", std::string(198, 'p'));
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, "COM2");
    // A renamed Murmel has its own profile; Echolet keeps reading Murmel's.
    WriteText("\\Software\\Hollin\\Murmel2\\Options", "Port", "COM7");
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, "COM2");
}

TEST_F(PortSettings, ASettingThatIsNoTextGivesItsDefault) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kMurmelOptions, true));
    // Values of integer and binary type are not text, so the defaults come back.
    reg.WriteInteger("Port", 3);
    reg.WriteBinaryData("Baudrate", {'9', '6', '0', '0'});
    const voice::PortSettings s = voice::ReadMurmelPortSettings();
    EXPECT_EQ(s.port, "COM2");
    EXPECT_EQ(s.baudrate, "115200");
    reg.WriteExpandString("Port", "COM3");
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, "COM3") << "expandable text is text";
}

TEST_F(PortSettings, ReadingASettingMakesNoKey) {
    // Reading from a key that does not exist returns the given default.
    EXPECT_EQ(voice::ReadSettingText("\\Software\\Hollin\\Murmel\\Modem", "Savedmsg", "none"), "none");
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, "COM2");
    TRegistry reg(registry::THive::HKCU, registry::TRegAccess::Read);
    // After both reads, not even the parent key exists, so reading leaves no key behind.
    EXPECT_FALSE(reg.KeyExists("\\Software\\Hollin"));
    WriteText("\\Software\\Hollin\\Murmel\\Modem", "Other", "x");
    // With the key present but the value absent, the default still comes back.
    EXPECT_EQ(voice::ReadSettingText("\\Software\\Hollin\\Murmel\\Modem", "Savedmsg", "none"), "none");
    EXPECT_EQ(voice::ReadSettingText("\\Software\\Hollin\\Murmel\\Modem", "Other", "none"), "x");
}

}  // namespace
