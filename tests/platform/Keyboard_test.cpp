/*
 * Checks three keyboard helpers: whether a lock key is on, read from LED brightness files; the LED
 * folder, which can be redirected and restored; and how a library name becomes a path. The fixture
 * points the module at a temporary folder before each test and restores the default afterward, so
 * every LED entry a test builds is read from there. Led creates one named LED folder holding a
 * brightness file.
 */
#include "platform/Keyboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/App.h"
#include "tests/testkit/TestKit.h"

namespace {

class KeyboardLeds : public ::testing::Test {
protected:
    // The redirect happens before any Led call, and TearDown's empty string brings back the kernel
    // folder, as the folder test further down checks.
    void SetUp() override { keyboard::SetLedFolder(home.Path() + "/leds"); }
    void TearDown() override { keyboard::SetLedFolder(""); }

    void Led(const std::string& name, const std::string& brightness) {
        const std::string dir = home.Path() + "/leds/" + name;
        std::filesystem::create_directories(dir);
        testkit::WriteFile(dir + "/brightness", brightness);
    }

    testkit::TempHome home;
};

// Caps counts as on because one of its two capslock LEDs reads 1. Scroll counts as on at 255, so
// any non-zero brightness means on. The LED whose name has no lock suffix changes no answer.
TEST_F(KeyboardLeds, LitLedOfAnyKeyboardMeansOn) {
    Led("input3::capslock", "0\n");
    Led("input7::capslock", "1\n");
    Led("input3::numlock", "0\n");
    Led("input3::scrolllock", "255\n");
    Led("phy0-led", "1\n");
    EXPECT_TRUE(keyboard::LockKeyOn(keyboard::LockKey::Caps));
    EXPECT_FALSE(keyboard::LockKeyOn(keyboard::LockKey::Num));
    EXPECT_TRUE(keyboard::LockKeyOn(keyboard::LockKey::Scroll));
}

// A missing folder, unreadable brightness text and a missing brightness file all read as off.
TEST_F(KeyboardLeds, UnknownStateIsOff) {
    EXPECT_FALSE(keyboard::LockKeyOn(keyboard::LockKey::Caps));  // no folder at all
    Led("input3::capslock", "garbage");
    std::filesystem::create_directories(home.Path() + "/leds/input4::numlock");  // no brightness
    EXPECT_FALSE(keyboard::LockKeyOn(keyboard::LockKey::Caps));
    EXPECT_FALSE(keyboard::LockKeyOn(keyboard::LockKey::Num));
    EXPECT_FALSE(keyboard::LockKeyOn(keyboard::LockKey::Scroll));
}

TEST(KeyboardLedFolder, IsTheKernelsAndEmptyRestoresIt) {
    EXPECT_EQ(keyboard::LedFolder(), "/sys/class/leds");
    keyboard::SetLedFolder("/x");
    EXPECT_EQ(keyboard::LedFolder(), "/x");
    keyboard::SetLedFolder("");
    EXPECT_EQ(keyboard::LedFolder(), "/sys/class/leds");
}

// A trailing .dll in either case becomes .so in the program's folder, a bare name gets .so added,
// and an absolute path passes through unchanged.
TEST(KeyboardLibraryPath, DllNamesBecomeSharedObjectsBesideTheProgram) {
    const std::string dir = app::ProgramFolder();
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"QelKbMon.dll", dir + "/QelKbMon.so"},
        {"QelKbMon.DLL", dir + "/QelKbMon.so"},
        {"MAPI32", dir + "/MAPI32.so"},
        {".dll", dir + "/.so"},
        {"/opt/lib/x.so", "/opt/lib/x.so"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyboard::LibraryPath(c.name), c.path) << c.name;
}

}  // namespace
