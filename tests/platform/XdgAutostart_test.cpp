#include "platform/XdgAutostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <iostream>

#include "platform/Files.h"
#include "platform/Registry.h"
#include "tests/platform/GioLaunch.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

using registry::THive;
using registry::TRegistry;

TEST(XdgAutostartText, ExecLineKeepsTheArgumentsOfTheData) {
    const struct {
        const char* data;
        const char* exec;
    } cases[] = {
        {"\"/opt/pellow/pellow\" -AUTOSTART", "\"/opt/pellow/pellow\" -AUTOSTART"},
        // The blank before empty start options is no argument.
        {"\"/opt/pellow/pellow\" ", "\"/opt/pellow/pellow\""},
        {"/opt/pellow/pellow -AUTOSTART", "\"/opt/pellow/pellow\" -AUTOSTART"},
        {"\"/opt/my programs/pellow\" -AUTOSTART", "\"/opt/my programs/pellow\" -AUTOSTART"},
        // Characters with a meaning in Exec lines: quoted and escaped, then
        // the backslashes of the quoting escaped once more as the file wants.
        {"\"/opt/$HOME/pe\\\"llow\" a", "\"/opt/\\\\$HOME/pe\\\\\\\\\\\\\"llow\" a"},
        // The path stands between the quotes as it is, quotes and all: the
        // data is never escaped. Without the program there to tell, the path
        // ends at the first quote that a blank follows.
        {"\"/opt/a\"b/pellow\" -AUTOSTART", "\"/opt/a\\\\\"b/pellow\" -AUTOSTART"},
        {"\"/opt/a\" \"b/pellow\" -AUTOSTART", "\"/opt/a\" b/pellow -AUTOSTART"},
        // A "%" in the program: the desktop looks the program up before it
        // undoes "%%", so the shell rebuilds every argument from octal escapes.
        {"\"/opt/100%/pellow\" -X",
         "/bin/sh -c \"a0=\\\\$(printf '/opt/100\\\\\\\\045/pellow_'); a1=\\\\$(printf '\\\\\\\\055X_'); exec "
         "\\\\\"\\\\${a0%%_}\\\\\" \\\\\"\\\\${a1%%_}\\\\\"\" sh"},
        {"\"/opt/pellow\" 100%", "\"/opt/pellow\" 100%%"},
        {"\"/opt/pellow\" \"two words\" ''", "\"/opt/pellow\" \"two words\" \"''\""},
        {"\"/opt/pellow\" \"\"", "\"/opt/pellow\" \"\""},
        {"", ""},
        {"   ", ""},
        {"\"\" -AUTOSTART", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(xdgautostart::ExecLine(c.data), c.exec);
    }
}

TEST(XdgAutostartText, EntryNamesAndMarks) {
    EXPECT_EQ(xdgautostart::EntryFileName("Pellow"), "Pellow.desktop");
    EXPECT_EQ(xdgautostart::EntryFileName("Pellow#Autostart"), "Pellow#Autostart.desktop");
    EXPECT_EQ(xdgautostart::EntryFileName("a/b"), "a%2Fb.desktop");
    EXPECT_EQ(xdgautostart::EntryFileName(".x.y"), "%2Ex.y.desktop");
    EXPECT_EQ(xdgautostart::EntryFileName("100%"), "100%25.desktop");

    // The program in TryExec too: once it is gone, the desktop passes the entry over.
    const std::string text = xdgautostart::EntryText("Pellow", "\"/opt/pellow\" -AUTOSTART", THive::HKCU);
    EXPECT_EQ(text,
              "[Desktop Entry]\nType=Application\nName=Pellow\nExec=\"/opt/pellow\" -AUTOSTART\n"
              "TryExec=/opt/pellow\nX-Pellow-Run=HKEY_CURRENT_USER\n");
    EXPECT_TRUE(xdgautostart::IsOwnEntry(text, THive::HKCU));
    EXPECT_FALSE(xdgautostart::IsOwnEntry(text, THive::HKLM));
    EXPECT_FALSE(xdgautostart::IsOwnEntry("[Desktop Entry]\nExec=pellow\n", THive::HKCU));
    EXPECT_EQ(xdgautostart::EntryText("Pellow", "", THive::HKCU), "");
}

// The program as TryExec holds it: a string value, no field codes; a program
// that no string value can hold as it is gets none (the entry still starts).
TEST(XdgAutostartText, TryExecNamesTheProgram) {
    const struct {
        std::string program;
        std::string line;
    } cases[] = {
        {"/opt/pellow/pellow", "TryExec=/opt/pellow/pellow\n"},
        {"/opt/my programs/pellow", "TryExec=/opt/my programs/pellow\n"},
        {"/opt/100%/pellow", "TryExec=/opt/100%/pellow\n"},
        {"/opt/a\\b/pellow", "TryExec=/opt/a\\\\b/pellow\n"},
        {" /opt/pellow", "TryExec=\\s/opt/pellow\n"},
        {"/opt/line\nend", "TryExec=/opt/line\\nend\n"},
        {"/opt/\xC3\xA9/pellow", "TryExec=/opt/\xC3\xA9/pellow\n"},
        {"pellow", "TryExec=pellow\n"},
        {"/opt/\xFF/pellow", ""},
        {"/opt/\x01/pellow", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(xdgautostart::TryExecLine(c.program), c.line) << c.program;
}

// Every autostart entry the mirror writes passes the desktop's own check.
TEST(XdgAutostartText, EntriesPassTheDesktopsCheck) {
    if (!testkit::HaveProgram("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    testkit::TempHome home;
    const struct {
        std::string name;
        std::string data;
    } cases[] = {
        {"Pellow", "\"/usr/lib/pellow/pellow\" -AUTOSTART"},
        {"Pellow", "\"/usr/lib/pellow/pellow\" "},
        {"Pellow#Autostart", "\"/opt/my programs/pellow\" -AUTOSTART"},
        {"Pellow", "\"/opt/100%/pellow\" -X"},
        {"Pellow", "\"/opt/$HOME/pe\\\"llow\" a"},
        {"Pellow", "\"/opt/\xFF/pellow\" -AUTOSTART"},
        {" Pellow\t\xFF", "\"/opt/pellow\" 100%"},
        {"Pellow", "pellow -AUTOSTART"},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const THive hive : {THive::HKCU, THive::HKLM}) {
            SCOPED_TRACE(c.data);
            const std::string path = home.Path() + "/entry-" + std::to_string(++n) + ".desktop";
            testkit::WriteFile(path, xdgautostart::EntryText(c.name, c.data, hive));
            const testkit::RunResult said = testkit::RunProgram({"desktop-file-validate", path});
            EXPECT_EQ(said.Code, 0) << said.Output;
            EXPECT_EQ(said.Output, "") << testkit::ReadFile(path);
        }
    }
}

class XdgAutostart : public ::testing::Test {
protected:
    std::string User(const std::string& Name = "Pellow") const { return home.Path() + "/xdg/autostart/" + Name; }
    std::string Machine(const std::string& Name = "Pellow") const {
        return home.Path() + "/xdg-system/autostart/" + Name;
    }
    static void Write(THive Hive, const std::string& Key, const std::string& Name, const std::string& Data) {
        TRegistry reg(Hive);
        ASSERT_TRUE(reg.OpenKey(Key, true));
        reg.WriteString(Name, Data);
    }
    static void Run(THive Hive, const std::string& Name, const std::string& Data) {
        Write(Hive, std::string("\\") + xdgautostart::RunKey, Name, Data);
    }
    static std::string ExecOf(const std::string& Path) {
        const std::string text = testkit::ReadFile(Path);
        const auto at = text.find("\nExec=");
        if (at == std::string::npos) return "(no Exec line)";
        return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
    }

    testkit::TempHome home;
};

TEST_F(XdgAutostart, EntriesFollowTheUsersRunValues) {
    Run(THive::HKCU, "Pellow", "\"/opt/pellow\" ");
    EXPECT_EQ(ExecOf(User("Pellow.desktop")), "\"/opt/pellow\"");
    Run(THive::HKCU, "Pellow", "\"/opt/pellow\" -AUTOSTART");
    EXPECT_EQ(ExecOf(User("Pellow.desktop")), "\"/opt/pellow\" -AUTOSTART");
    EXPECT_FALSE(files::FileExists(Machine("Pellow.desktop")));

    // Empty data starts nothing, so it stands for no entry.
    Run(THive::HKCU, "Pellow", "");
    EXPECT_FALSE(files::FileExists(User("Pellow.desktop")));
    Run(THive::HKCU, "Pellow", "\"/opt/pellow\" -AUTOSTART");
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + xdgautostart::RunKey, false));
    reg.DeleteValue("PELLOW");
    EXPECT_FALSE(files::FileExists(User("Pellow.desktop")));

    // Other keys and values that are not texts make no entries.
    Write(THive::HKCU, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Pellow", "\"/opt/pellow\" ");
    Write(THive::HKCU, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "Pellow", "\"/opt/pellow\" ");
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + xdgautostart::RunKey, false));
    reg.WriteInteger("Number", 1);
    EXPECT_FALSE(std::filesystem::exists(User("")) && !std::filesystem::is_empty(User("")));
}

// Bytes as a table shows them: printable ASCII as it is, others as \xNN.
std::string Shown(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && c != '\\') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", b);
            out += hex;
        }
    }
    return out;
}

std::string Shown(const std::vector<std::string>& Args) {
    std::string out = "[";
    for (const std::string& a : Args) out += (out.size() > 1 ? ", " : "") + ("\"" + Shown(a) + "\"");
    return out + "]";
}

// Every path the file system allows: the entry made from the Run value
// (the quoted path as it is, a blank, the options) starts exactly that
// program with exactly its options, when the desktop (here GLib's
// launcher) runs it. A table of what was started goes to the output.
TEST_F(XdgAutostart, TheDesktopStartsExactlyTheProgramAndItsOptionsForEveryPath) {
    if (!giolaunch::Available()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    int n = 0;
    for (const auto& c : giolaunch::PathCases()) {
        SCOPED_TRACE(c.what);
        const std::string program = home.Path() + "/p/" + std::to_string(++n) + "/" + c.folder + "/pellow";
        giolaunch::MakeRecorder(program);
        for (const std::string options : {"-AUTOSTART", ""}) {
            Run(THive::HKCU, "Pellow", "\"" + program + "\" " + options);
            std::vector<std::string> expected{program};
            if (!options.empty()) expected.push_back(options);
            std::string complaint;
            const auto started = giolaunch::Launch(User("Pellow.desktop"), home.Path() + "/argv", {}, &complaint);
            EXPECT_EQ(started, expected) << complaint << "\nExec=" << ExecOf(User("Pellow.desktop"));
            std::cout << "| " << c.what << " | " << Shown(c.folder) << " | " << Shown(options) << " | "
                      << Shown(ExecOf(User("Pellow.desktop"))) << " | "
                      << (started ? Shown(*started) : "(nothing: " + Shown(complaint) + ")")
                      << (started == expected ? " | exact |" : " | WRONG |") << "\n";
        }
    }
}

TEST_F(XdgAutostart, MachineValuesGoToTheFirstSystemFolder) {
    setenv("XDG_CONFIG_DIRS", ("relative:" + home.Path() + "/xdg-system/:/etc/xdg").c_str(), 1);
    Run(THive::HKLM, "Pellow", "\"/opt/pellow\" -AUTOSTART");
    EXPECT_EQ(ExecOf(Machine("Pellow.desktop")), "\"/opt/pellow\" -AUTOSTART");
    EXPECT_TRUE(xdgautostart::IsOwnEntry(testkit::ReadFile(Machine("Pellow.desktop")), THive::HKLM));
    EXPECT_FALSE(files::FileExists(User("Pellow.desktop")));
    // Deleting a key above the Run key takes its entries with it.
    TRegistry reg(THive::HKLM);
    ASSERT_TRUE(reg.DeleteKey("\\Software\\Microsoft"));
    EXPECT_FALSE(files::FileExists(Machine("Pellow.desktop")));
}

TEST_F(XdgAutostart, OnlyItsOwnEntriesAreRemoved) {
    std::filesystem::create_directories(User(""));
    testkit::WriteFile(User("Pellow.desktop"), "[Desktop Entry]\nExec=my-own-pellow\n");
    testkit::WriteFile(User("Gone.desktop"), xdgautostart::EntryText("Gone", "\"/opt/gone\" ", THive::HKCU));
    testkit::WriteFile(User("Other.desktop"), xdgautostart::EntryText("Other", "\"/opt/other\" ", THive::HKLM));
    // A change of the Run key brings the whole folder in step: the entry of a
    // value no longer there goes, the user's own and the other hive's stay.
    Run(THive::HKCU, "Murmel", "\"/opt/murmel\" ");
    EXPECT_TRUE(files::FileExists(User("Murmel.desktop")));
    EXPECT_FALSE(files::FileExists(User("Gone.desktop")));
    EXPECT_TRUE(files::FileExists(User("Other.desktop")));
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + xdgautostart::RunKey, false));
    reg.WriteString("Pellow", "\"/opt/pellow\" ");
    EXPECT_EQ(ExecOf(User("Pellow.desktop")), "\"/opt/pellow\"");
    reg.DeleteValue("Pellow");
    EXPECT_FALSE(files::FileExists(User("Pellow.desktop")));
    testkit::WriteFile(User("Pellow.desktop"), "[Desktop Entry]\nExec=my-own-pellow\n");
    reg.DeleteValue("Murmel");
    EXPECT_TRUE(files::FileExists(User("Pellow.desktop")));
}

TEST_F(XdgAutostart, AFolderThatCannotBeWrittenLeavesTheRegistryWrite) {
    std::filesystem::create_directories(home.Path() + "/xdg");
    testkit::WriteFile(home.Path() + "/xdg/autostart", "a file where the folder belongs");
    testing::internal::CaptureStderr();
    Run(THive::HKCU, "Pellow", "\"/opt/pellow\" ");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Autostart entries not in step"), std::string::npos) << err;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + xdgautostart::RunKey, false));
    EXPECT_EQ(reg.ReadString("Pellow"), "\"/opt/pellow\" ");
}

}  // namespace
