// The ".gsm" registration of Echolet in HKCR, and the desktop following it
// in a private XDG tree: the entry, the MIME type, the default application,
// checked with the desktop's own tools (xdg-mime, gio).
#include "echolet/Echolet.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Registry.h"
#include "platform/XdgMime.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace echolet {
namespace {

using registry::THive;

// Opens the HKCR key read-only and returns its unnamed value. It returns "<no key>" when the key
// cannot be opened and "<no value>" when it lacks an unnamed value, so the tests can tell a key
// never written from an empty one.
std::string Default(const std::string& Key) {
    registry::TRegistry reg(THive::HKCR, registry::TRegAccess::Read);
    if (!reg.OpenKeyReadOnly("\\" + Key)) return "<no key>";
    return reg.ValueExists("") ? reg.ReadString("") : "<no value>";
}

// Opening with create set makes the key if it is missing. A failing ASSERT_TRUE here leaves this
// helper only; the calling test goes on.
void SetDefault(const std::string& Key, const std::string& Value) {
    registry::TRegistry reg(THive::HKCR);
    ASSERT_TRUE(reg.OpenKey("\\" + Key, true));
    reg.WriteString("", Value);
}

// What a program prints on its standard output, its line end taken off.
std::string Output(const std::vector<std::string>& Argv) {
    // Errors go to /dev/null, so only standard output is compared.
    testkit::Program::Options opt;
    opt.Errors = "/dev/null";
    // Trailing newlines and spaces are stripped, so "x.desktop\n" compares as "x.desktop" and a
    // program that prints nothing yields "".
    std::string out = testkit::RunProgramWith(Argv, opt).Output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

class AssociationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Tools folder must exist before SetUp writes the script into it. The script writes
        // each argument on its own line to opened.txt in the home.
        std::filesystem::create_directories(home.Path() + "/Tools");
        // The program: a script that notes the arguments it was started with.
        testkit::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + home.Path() + "/opened.txt\"\n");
        ::chmod(program.c_str(), 0755);
    }
    std::string Entry() const { return testkit::ReadFile(data + "/applications/pellow-echolet-file.desktop"); }
    std::string QueryDefault() const { return Output({"xdg-mime", "query", "default", "audio/x-gsm"}); }
    std::string MimeApps() const { return testkit::ReadFile(std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list"); }

    testkit::TempHome home;
    const std::string program = home.Path() + "/Tools/echolet";
    // Entry and QueryDefault look under the XDG_DATA_HOME in effect when the fixture is built.
    const std::string data = std::getenv("XDG_DATA_HOME");
};

TEST_F(AssociationTest, AFreshStartWritesAllFourInOrderAndTheDesktopOpensGsmFilesWithEcholet) {
    std::vector<std::string> order;
    // The hook records the key of each value write, giving the write order. It is removed right
    // after registration, so later writes no longer reach the local vector it captures.
    const int hook = registry::AddChangeHook([&](const registry::TRegChange& c) {
        if (c.Kind == registry::TRegChange::ValueWritten) order.push_back(c.Key);
    });
    ASSERT_TRUE(RegisterGsmFiles(program));
    registry::RemoveChangeHook(hook);
    EXPECT_EQ(order, (std::vector<std::string>{"Echolet.File", "Echolet.File\\shell\\open\\command",
                                               "Echolet.File\\DefaultIcon", ".gsm"}));
    EXPECT_EQ(Default("Echolet.File"), "Gsm-Audio");
    // The registry command leaves the program path unquoted and quotes only %1, while the desktop
    // Exec line quotes the path and passes %f.
    EXPECT_EQ(Default("Echolet.File\\shell\\open\\command"), program + " \"%1\"");
    EXPECT_EQ(Default("Echolet.File\\DefaultIcon"), program + ",1");
    EXPECT_EQ(Default(".gsm"), "Echolet.File");

    EXPECT_NE(Entry().find("Exec=\"" + program + "\" %f\n"), std::string::npos) << Entry();
    EXPECT_NE(Entry().find("MimeType=audio/x-gsm;\n"), std::string::npos) << Entry();
    EXPECT_EQ(QueryDefault(), "pellow-echolet-file.desktop");
    // The desktop knows .gsm files by our MIME type alone (its own folders are private).
    const std::string file = home.Path() + "/My Files/hello.gsm";
    std::filesystem::create_directories(home.Path() + "/My Files");
    // The file holds only the end pair, so gio can type it only by its ".gsm" name. Everything
    // above this point is checked before the skip, so those checks still run where gio is absent.
    testkit::WriteFile(file, "\x10\x03");
    if (!testkit::HaveProgram("gio")) GTEST_SKIP() << "no gio to open the file with";
    EXPECT_NE(Output({"gio", "info", "-a", "standard::content-type", file}).find("standard::content-type: audio/x-gsm"),
              std::string::npos);
    // Opening the file starts Echolet with its path.
    Output({"gio", "open", file});
    // gio open starts the handler without waiting for it, so the test polls for opened.txt. The
    // script writes one line per argument, so a single path gives file + "\n".
    testkit::WaitFor([&] { return std::filesystem::exists(home.Path() + "/opened.txt"); }, 5);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/opened.txt"), file + "\n");
}

TEST_F(AssociationTest, AnotherFileTypeOfGsmStaysAndTheDesktopIsNotPointedAtEcholet) {
    // With .gsm already naming another class, the Echolet.File keys are still written and .gsm
    // keeps its value.
    SetDefault(".gsm", "Other.File");
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(Default(".gsm"), "Other.File");
    EXPECT_EQ(Default("Echolet.File"), "Gsm-Audio");
    EXPECT_EQ(Default("Echolet.File\\shell\\open\\command"), program + " \"%1\"");
    EXPECT_EQ(Default("Echolet.File\\DefaultIcon"), program + ",1");
    // The entry exists, but as the handler of nothing.
    EXPECT_NE(Entry().find("Exec="), std::string::npos);
    // The entry has no MimeType line, mimeapps.list stays empty and no default is reported.
    EXPECT_EQ(Entry().find("MimeType="), std::string::npos);
    EXPECT_EQ(MimeApps(), "");
    EXPECT_EQ(QueryDefault(), "");
}

TEST_F(AssociationTest, WhatGsmNamesDecidesLetterCaseAside) {
    // Each case gives the .gsm value before registration, the value expected after it, and whether
    // Echolet becomes the desktop default. A value naming Echolet.File in any letter case is kept
    // as written. An empty value is replaced, and another class is kept without a desktop default.
    const struct {
        const char* before;
        const char* after;
        bool desktopDefault;
    } cases[] = {
        {"echolet.file", "echolet.file", true},  // stays, and names our key all the same
        {"ECHOLET.FILE", "ECHOLET.FILE", true},
        {"Echolet.File", "Echolet.File", true},
        {"", "Echolet.File", true},
        {"Other.File", "Other.File", false},
    };
    for (const auto& c : cases) {
        // Each case builds its own TempHome and program path, so no case sees what an earlier case
        // registered.
        testkit::TempHome fresh;
        SetDefault(".gsm", c.before);
        const std::string programHere = fresh.Path() + "/Tools/echolet";
        std::filesystem::create_directories(fresh.Path() + "/Tools");
        // The program file is left empty because this test never starts it.
        testkit::WriteFile(programHere, "");
        ASSERT_TRUE(RegisterGsmFiles(programHere)) << c.before;
        EXPECT_EQ(Default(".gsm"), c.after) << c.before;
        EXPECT_EQ(Output({"xdg-mime", "query", "default", "audio/x-gsm"}),
                  c.desktopDefault ? "pellow-echolet-file.desktop" : "")
            << c.before;
    }
}

TEST_F(AssociationTest, AGsmValueThatCannotBeReadIsReplaced) {
    // Too long for the read, or no text.
    SetDefault(".gsm", std::string(519, 'x'));
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(Default(".gsm"), std::string(519, 'x'));
    SetDefault(".gsm", std::string(520, 'x'));
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(Default(".gsm"), "Echolet.File");
    {
        registry::TRegistry reg(THive::HKCR);
        ASSERT_TRUE(reg.OpenKey("\\.gsm", false));
        // An integer is not text, so registration replaces it as well.
        reg.WriteInteger("", 7);
    }
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(Default(".gsm"), "Echolet.File");
}

TEST_F(AssociationTest, AHandlerTheDesktopHasChosenStays) {
    // XDG_DATA_DIRS is used here as one folder, holding a system entry that also claims
    // audio/x-gsm.
    const std::string system = std::getenv("XDG_DATA_DIRS");
    std::filesystem::create_directories(system + "/applications");
    testkit::WriteFile(system + "/applications/player.desktop",
                       "[Desktop Entry]\nType=Application\nName=Player\nExec=/bin/true %f\nMimeType=audio/x-gsm;\n");
    const std::string config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::create_directories(config);
    testkit::WriteFile(config + "/mimeapps.list", "[Default Applications]\naudio/x-gsm=player.desktop\n");
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(Default(".gsm"), "Echolet.File");
    EXPECT_EQ(QueryDefault(), "player.desktop");
    // The user's own choice in mimeapps.list stays byte for byte; Echolet only lists itself as
    // able to open the type.
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-gsm=player.desktop\n");
    // Echolet is there to choose.
    EXPECT_NE(Entry().find("MimeType=audio/x-gsm;"), std::string::npos);

    // A choice whose handler is gone is no choice.
    std::filesystem::remove(system + "/applications/player.desktop");
    // Once player.desktop is gone, the next registration makes Echolet the default.
    ASSERT_TRUE(RegisterGsmFiles(program));
    EXPECT_EQ(QueryDefault(), "pellow-echolet-file.desktop");
}

TEST_F(AssociationTest, EveryStartWritesAgainAndTheDesktopFollowsAMovedProgram) {
    ASSERT_TRUE(RegisterGsmFiles(program));
    const std::string moved = home.Path() + "/Other Tools/echolet";
    std::filesystem::create_directories(home.Path() + "/Other Tools");
    testkit::WriteFile(moved, "");
    // The second registration rewrites both the registry command and the desktop Exec line with
    // the new path.
    ASSERT_TRUE(RegisterGsmFiles(moved));
    EXPECT_EQ(Default("Echolet.File\\shell\\open\\command"), moved + " \"%1\"");
    EXPECT_NE(Entry().find("Exec=\"" + moved + "\" %f\n"), std::string::npos) << Entry();
}

TEST_F(AssociationTest, AFailedWriteEndsTheRegistrationThere) {
    // The hive turns read-only once the first value is written.
    const std::string hive = registry::HivePath(THive::HKCR);
    const int hook = registry::AddChangeHook([&](const registry::TRegChange& c) {
        // Making the hive file read-only right after the Echolet.File write makes the next write
        // fail. RegisterGsmFiles then returns false, and neither the command key nor .gsm is
        // created.
        if (c.Kind == registry::TRegChange::ValueWritten && c.Key == "Echolet.File") ::chmod(hive.c_str(), 0444);
    });
    EXPECT_FALSE(RegisterGsmFiles(program));
    registry::RemoveChangeHook(hook);
    EXPECT_EQ(Default("Echolet.File"), "Gsm-Audio");
    EXPECT_EQ(Default("Echolet.File\\shell\\open\\command"), "<no key>");
    EXPECT_EQ(Default(".gsm"), "<no key>");
    // With the hive read-only from the start, nothing at all.
    testkit::TempHome other;
    std::filesystem::create_directories(other.Path() + "/registry");
    // HivePath is asked again after the second TempHome exists. A hive holding only its header
    // line is made read-only before any write, so no key appears.
    testkit::WriteFile(registry::HivePath(THive::HKCR), "REGEDIT4\n\n");
    ::chmod(registry::HivePath(THive::HKCR).c_str(), 0444);
    EXPECT_FALSE(RegisterGsmFiles(program));
    EXPECT_EQ(Default("Echolet.File"), "<no key>");
}

}  // namespace
}  // namespace echolet
