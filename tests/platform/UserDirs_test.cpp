/*
 * Checks how the lookups pick the home, desktop and XDG config folders from the environment and
 * from a user-dirs.dirs settings file. The fixture pins HOME to /home/me and gives a temporary
 * home an xdg folder for the settings. Each test then changes variables with setenv and compares
 * each result with the expected path.
 */
#include "platform/UserDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "tests/testkit/TestKit.h"

namespace {

// HOME for the test's lifetime, then as it was.
class UserDirsTest : public ::testing::Test {
protected:
    // Gives UserDirs the xdg folder to write its settings file into.
    void SetUp() override { std::filesystem::create_directories(home.Path() + "/xdg"); }
    void UserDirs(const std::string& Text) { testkit::WriteFile(home.Path() + "/xdg/user-dirs.dirs", Text); }

    testkit::TempHome home;  // XDG_CONFIG_HOME is its "xdg" folder

private:
    // Made after home and destroyed before it, so HOME reads /home/me when each test starts and is
    // put back before home goes away.
    testkit::ScopedEnv homeEnv_{"HOME", "/home/me"};
};

// All trailing separators are stripped, so "/home/me//" becomes "/home/me", but a lone "/" stays;
// an empty or unset HOME gives ".".
TEST_F(UserDirsTest, HomeFolderWithoutItsTrailingSeparator) {
    EXPECT_EQ(userdirs::HomeFolder(), "/home/me");
    setenv("HOME", "/home/me//", 1);
    EXPECT_EQ(userdirs::HomeFolder(), "/home/me");
    setenv("HOME", "/", 1);
    EXPECT_EQ(userdirs::HomeFolder(), "/");
    setenv("HOME", "", 1);
    EXPECT_EQ(userdirs::HomeFolder(), ".");
    unsetenv("HOME");
    EXPECT_EQ(userdirs::HomeFolder(), ".");
}

TEST_F(UserDirsTest, DesktopFromTheUserDirsSettingsElseHome) {
    const std::pair<const char*, const char*> cases[] = {
        {nullptr, "/home/me"},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", "/home/me/Desktop"},
        {"# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Dl\"\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",
         "/home/me/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", "/home/me"},
        // Not a folder the settings can mean: the home folder instead.
        {"XDG_DESKTOP_DIR=\"Desktop\"\n", "/home/me"},
        {"XDG_DESKTOP_DIR=\"\"\n", "/home/me"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n", "/home/me"},
    };
    for (const auto& [text, desktop] : cases) {
        SCOPED_TRACE(text ? text : "no settings");
        // Removing a file that is not there only returns false. Removing it first means the
        // nullptr case sees no settings at all, not the previous case's.
        std::filesystem::remove(home.Path() + "/xdg/user-dirs.dirs");
        if (text) UserDirs(text);
        EXPECT_EQ(userdirs::DesktopFolder(), desktop);
    }
}

// $HOME in the settings expands to the temporary home set here, so "$HOME/Desk" becomes
// home.Path() + "/Desk".
TEST_F(UserDirsTest, SettingsBelowTheHomeConfigWithoutXdgConfigHome) {
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");  // the home object puts it back
    std::filesystem::create_directories(home.Path() + "/.config");
    testkit::WriteFile(home.Path() + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    EXPECT_EQ(userdirs::DesktopFolder(), home.Path() + "/Desk");
}

TEST_F(UserDirsTest, DesktopSettingsFolders) {
    setenv("XDG_CONFIG_HOME", "/cfg/me", 1);
    EXPECT_EQ(userdirs::ConfigHome(), "/cfg/me");
    // An empty or relative XDG_CONFIG_HOME is passed over for $HOME/.config.
    for (const char* invalid : {"", "relative/cfg"}) {
        setenv("XDG_CONFIG_HOME", invalid, 1);
        EXPECT_EQ(userdirs::ConfigHome(), "/home/me/.config");
    }
    // FirstConfigDir takes the first absolute entry, skipping empty and relative ones and dropping
    // a trailing separator: "relative:/opt/xdg/" gives "/opt/xdg". With no entry left it gives
    // "/etc/xdg".
    const std::pair<const char*, const char*> dirs[] = {
        {nullptr, "/etc/xdg"},
        {"", "/etc/xdg"},
        {"/opt/xdg:/etc/xdg", "/opt/xdg"},
        {"relative:/opt/xdg/", "/opt/xdg"},
        {"::/srv/xdg", "/srv/xdg"},
        {"relative", "/etc/xdg"},
    };
    for (const auto& [value, first] : dirs) {
        SCOPED_TRACE(value ? value : "unset");
        if (value) setenv("XDG_CONFIG_DIRS", value, 1);
        else unsetenv("XDG_CONFIG_DIRS");
        EXPECT_EQ(userdirs::FirstConfigDir(), first);
    }
}

}  // namespace
