// Murmel's profile as it lies in the HKCU hive, and Echolet's view of it.
#include "murmel/MurmelProfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Registry.h"
#include "tests/testkit/TestKit.h"

namespace {

using namespace murmel;
using registry::TRegistry;

// SetUp and TearDown both reset the profile name to Murmel, so a test that renames the profile,
// such as the Echolet one, cannot move the key that later tests use.
class Profile : public ::testing::Test {
protected:
    void SetUp() override { SetProfileName("Murmel"); }
    void TearDown() override { SetProfileName("Murmel"); }
    testkit::TempHome home;
};

// Reads the HKCU hive file as text, so tests can check the exact stored form and not only what the
// getters return.
std::string Hive() { return testkit::ReadFile(registry::HivePath(registry::THive::HKCU)); }

TEST_F(Profile, ProfileNameIsTheProgramFileWithItsWindowsCapital) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/pellow/murmel", "Murmel"},
        {"murmel", "Murmel"},
        {"/opt/pellow/murmel2", "Murmel2"},
        {"/opt/x/Murmel.exe", "Murmel"},
        {"/opt/x.y/tray.bin", "Tray"},
    };
    // The name is the file name with its directory and extension removed and its first letter
    // upper-cased: /opt/x.y/tray.bin gives Tray, because the dot in the directory is not taken as
    // an extension.
    for (const auto& c : cases) EXPECT_EQ(ProfileNameOf(c.path), c.name) << c.path;
    EXPECT_EQ(ProfileKey(), "Software\\Hollin\\Murmel");
}

TEST_F(Profile, TextsAreStringsAndNumbers32BitIntegersUnderOneSubkeyPerSection) {
    ASSERT_TRUE(WriteProfileString(kOptions, "Port", "COM3"));
    ASSERT_TRUE(WriteProfileInt(kOptions, "Counter", 12));
    ASSERT_TRUE(WriteProfileFlag(kOptions, "Autodelete", true));
    ASSERT_TRUE(WriteProfileInt(kModem, "Savedmsg", -1));
    const std::string hive = Hive();
    // Numbers are stored as hex dwords (12 is 0000000c, and -1 as a 32-bit two's complement is
    // ffffffff), while a flag is the string TRUE rather than a dword.
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Hollin\\Murmel\\Options]\n\"Port\"=\"COM3\"\n"
                        "\"Counter\"=dword:0000000c\n\"Autodelete\"=\"TRUE\""),
              std::string::npos)
        << hive;
    EXPECT_NE(hive.find("[HKEY_CURRENT_USER\\Software\\Hollin\\Murmel\\Modem]\n\"Savedmsg\"=dword:ffffffff"),
              std::string::npos)
        << hive;
    EXPECT_EQ(GetProfileString(kOptions, "Port", ""), "COM3");
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 1), 12);
    EXPECT_EQ(GetProfileInt(kModem, "Savedmsg", 0), -1);
}

TEST_F(Profile, MissingOrOtherKindsOfValuesGiveTheDefault) {
    EXPECT_EQ(GetProfileString(kOptions, "Port", "COM2"), "COM2");
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 1), 1);
    // Reads of missing values must not create keys, and even the vendor key is checked to be
    // absent afterwards.
    EXPECT_FALSE(TRegistry().KeyExists("\\Software\\Hollin")) << "reads create nothing";
    // A number stored where a string is read, and a string stored where a number is read, both
    // yield the defaults: the getters do not convert between kinds, even for the text 17.
    WriteProfileInt(kOptions, "Port", 5);
    WriteProfileString(kOptions, "Counter", "17");
    EXPECT_EQ(GetProfileString(kOptions, "Port", "COM2"), "COM2");
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 1), 1);
}

TEST_F(Profile, FlagsAreOnOnlyForTrueExactly) {
    const struct {
        const char* stored;  // nullptr: missing
        const char* fallback;
        bool on;
    } cases[] = {
        {nullptr, "TRUE", true}, {nullptr, "FALSE", false}, {"TRUE", "FALSE", true}, {"true", "TRUE", false},
        {"True", "TRUE", false}, {"TRUE ", "TRUE", false},  {"1", "TRUE", false},    {"", "TRUE", false},
    };
    // Each case writes or deletes the raw value through TRegistry, bypassing WriteProfileFlag, so
    // stored texts other than TRUE and FALSE can be tried. Only the exact text TRUE is on.
    // Lowercase, a trailing space, 1 and the empty text are all off, and the fallback applies only
    // when the value is missing.
    for (const auto& c : cases) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\" + ProfileKey() + "\\Options", true));
        if (c.stored) reg.WriteString("Autoplay", c.stored);
        else reg.DeleteValue("Autoplay");
        EXPECT_EQ(GetProfileFlag(kOptions, "Autoplay", c.fallback), c.on) << (c.stored ? c.stored : "(missing)");
    }
    // A false flag is stored as the text FALSE, which GetProfileString reads back.
    WriteProfileFlag(kOptions, "Autoplay", false);
    EXPECT_EQ(GetProfileString(kOptions, "Autoplay", ""), "FALSE");
}

TEST_F(Profile, OutputFolderGetsItsSeparatorAndDefaultsToTheCurrentDirectory) {
    const std::string cwd = CurrentDirectory();
    ASSERT_EQ(chdir(home.Path().c_str()), 0);
    // With no Path stored, the folder is the current directory plus a slash, which is why the test
    // changes into home first and returns to cwd at the end.
    EXPECT_EQ(OutputFolder(), home.Path() + "/");
    WriteProfileString(kOptions, "Path", "/srv/voice");
    EXPECT_EQ(OutputFolder(), "/srv/voice/");
    WriteProfileString(kOptions, "Path", "/srv/voice/");
    EXPECT_EQ(OutputFolder(), "/srv/voice/");
    // A stored empty path is returned as it is, with no separator added and no fallback to the
    // current directory.
    WriteProfileString(kOptions, "Path", "");
    EXPECT_EQ(OutputFolder(), "");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// The reader itself is tested in tests/voice; here, that it reads where
// Murmel writes.
TEST_F(Profile, EcholetReadsThePortSettingsMurmelWrites) {
    WriteProfileString(kOptions, "Port", "/dev/ttyUSB0");
    WriteProfileString(kOptions, "Baudrate", "");
    // Murmel's writes go through the profile functions, while the port settings come back through
    // Echolet's reader.
    const voice::PortSettings s = voice::ReadMurmelPortSettings();
    EXPECT_EQ(s.port, "/dev/ttyUSB0");
    EXPECT_EQ(s.baudrate, "");
    // A renamed Murmel has its own profile; Echolet keeps reading Murmel's.
    SetProfileName("Murmel2");
    WriteProfileString(kOptions, "Port", "COM7");
    // After the rename, Murmel writes under Murmel2, so the reader still sees the earlier port
    // stored under Murmel.
    EXPECT_EQ(voice::ReadMurmelPortSettings().port, "/dev/ttyUSB0");
    EXPECT_EQ(GetProfileString(kOptions, "Port", ""), "COM7");
}

TEST_F(Profile, WritesToAnUnwritableHiveFailQuietly) {
    WriteProfileString(kOptions, "Port", "COM1");
    // With the hive file read-only, both writes return false, and the earlier COM1 value is still
    // read back unchanged.
    ASSERT_EQ(chmod(registry::HivePath(registry::THive::HKCU).c_str(), 0444), 0);
    EXPECT_FALSE(WriteProfileString(kOptions, "Port", "COM4"));
    EXPECT_FALSE(WriteProfileInt(kModem, "Savedmsg", 4));
    EXPECT_EQ(GetProfileString(kOptions, "Port", ""), "COM1");
}

}  // namespace
