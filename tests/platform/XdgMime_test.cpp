// The desktop's file associations as the registry's HKCR file types make
// them: the pure pieces (names, Exec lines, mimeapps.list) and the lookup of
// the handler the desktop has chosen, in a private XDG tree.
#include "platform/XdgMime.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "tests/platform/GioLaunch.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace xdgmime {
namespace {

using Args = std::vector<std::string>;

TEST(XdgMime, DesktopFileIdsOfFileTypes) {
    EXPECT_EQ(DesktopFileId("Echolet.File"), "pellow-echolet-file.desktop");
    EXPECT_EQ(DesktopFileId("My Type/2"), "pellow-my-type-2.desktop");
    EXPECT_EQ(DesktopFileId("a_b"), "pellow-a_b.desktop");
}

TEST(XdgMime, CommandsSplitAsTheShellTakesThem) {
    testkit::TempHome home;
    const std::string spaced = home.Path() + "/my tools/echolet";
    std::filesystem::create_directories(home.Path() + "/my tools");
    testkit::WriteFile(spaced, "");
    const struct {
        std::string command;
        Args parts;
    } cases[] = {
        {"/opt/tools/echolet \"%1\"", {"/opt/tools/echolet", "%1"}},
        {"\"/opt/my tools/echolet\" \"%1\" -x", {"/opt/my tools/echolet", "%1", "-x"}},
        // Without quotes, the longest run of words that names a file.
        {spaced + " \"%1\"", {spaced, "%1"}},
        {spaced, {spaced}},
        // Nothing there: the first word.
        {"/opt/no such/echolet \"%1\"", {"/opt/no", "such/echolet", "%1"}},
        {"  /bin/prog   a  ", {"/bin/prog", "a"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitCommand(c.command), c.parts) << c.command;
}

TEST(XdgMime, ExecLinesPassThePathInPlaceOfPercentOne) {
    const struct {
        const char* command;
        const char* exec;
    } cases[] = {
        {"/opt/tools/echolet \"%1\"", "\"/opt/tools/echolet\" %f"},
        {"/opt/tools/echolet %1", "\"/opt/tools/echolet\" %f"},
        {"\"/opt/my tools/echolet\" \"%1\"", "\"/opt/my tools/echolet\" %f"},
        // A "%" in the program: rebuilt by the shell, the file's path its parameter.
        {"/opt/100%/echolet \"%1\"",
         "/bin/sh -c \"a0=\\\\$(printf '/opt/100\\\\\\\\045/echolet_'); exec \\\\\"\\\\${a0%%_}\\\\\" "
         "\\\\\"\\\\$1\\\\\"\" sh %f"},
        {"/opt/echolet -x%y \"%1\"", "\"/opt/echolet\" -x%%y %f"},
        // "$" and "\" escaped for the Exec line, then the backslashes once more for the entry.
        {"\"/opt/a$b\\c/echolet\" \"%1\"", "\"/opt/a\\\\$b\\\\\\\\c/echolet\" %f"},
        {"/opt/echolet -play \"%1\"", "\"/opt/echolet\" -play %f"},
        {"/opt/echolet", "\"/opt/echolet\""},
        {"   ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ExecLine(c.command), c.exec) << c.command;
    EXPECT_EQ(ProgramName("/opt/tools/echolet \"%1\""), "Echolet");
    EXPECT_EQ(ProgramName("\"/opt/x/my.prog\" %1"), "My");
}

TEST(XdgMime, EntryOfAFileType) {
    EXPECT_EQ(EntryText("Gsm-Audio", "/opt/tools/echolet \"%1\"", {"audio/x-gsm"}),
              "[Desktop Entry]\nType=Application\nName=Echolet\nComment=Gsm-Audio\n"
              "Exec=\"/opt/tools/echolet\" %f\nTryExec=/opt/tools/echolet\nNoDisplay=true\nMimeType=audio/x-gsm;\n");
    // A type that no extension names is no handler of anything.
    EXPECT_EQ(EntryText("", "/opt/tools/echolet \"%1\"", {}),
              "[Desktop Entry]\nType=Application\nName=Echolet\nExec=\"/opt/tools/echolet\" %f\n"
              "TryExec=/opt/tools/echolet\nNoDisplay=true\n");
    EXPECT_EQ(EntryText("Gsm-Audio", "", {"audio/x-gsm"}), "");
    const std::string package = PackageText(MimeExtensions().front());
    EXPECT_NE(package.find("<mime-type type=\"audio/x-gsm\">"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.gsm\"/>"), std::string::npos);
}

// Echolet's open command (its path as it is, a blank, "%1" in quotes) as
// the file type's entry: the desktop (here GLib's launcher) starts exactly
// that program with exactly the file, for every path the file system allows
// for the program and for the file.
TEST(XdgMime, TheDesktopStartsExactlyTheProgramWithTheFileForEveryPath) {
    if (!giolaunch::Available()) GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    testkit::TempHome home;
    const std::string entry = home.Path() + "/xdg-data/applications/" + DesktopFileId("Echolet.File");
    int n = 0;
    for (const auto& c : giolaunch::PathCases()) {
        SCOPED_TRACE(c.what);
        const std::string folder = home.Path() + "/p/" + std::to_string(++n) + "/" + c.folder;
        const std::string program = folder + "/echolet";
        giolaunch::MakeRecorder(program);
        const std::string file = folder + "/greeting " + c.folder + ".gsm";
        testkit::WriteFile(file, "");
        registry::TRegistry reg(registry::THive::HKCR);
        ASSERT_TRUE(reg.OpenKey("\\Echolet.File\\shell\\open\\command", true));
        reg.WriteString("", program + " \"%1\"");
        std::string complaint;
        const auto started = giolaunch::Launch(entry, home.Path() + "/argv", {file}, &complaint);
        EXPECT_EQ(started, (Args{program, file})) << complaint << "\n" << testkit::ReadFile(entry);
    }
}

TEST(XdgMime, DefaultSetInMimeAppsKeepsEverythingElse) {
    const struct {
        const char* name;
        std::string before;
        std::string after;
    } cases[] = {
        {"no file", "", "[Default Applications]\naudio/x-gsm=e.desktop\n"},
        {"other sections", "[Added Associations]\ntext/plain=ed.desktop;\n",
         "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\naudio/x-gsm=e.desktop\n"},
        {"entry replaced", "[Default Applications]\naudio/x-gsm=old.desktop;\ntext/plain=ed.desktop\n",
         "[Default Applications]\naudio/x-gsm=e.desktop\ntext/plain=ed.desktop\n"},
        {"appended to its section before the next",
         "[Default Applications]\ntext/plain=ed.desktop\n\n[Removed Associations]\naudio/x-gsm=x.desktop\n",
         "[Default Applications]\ntext/plain=ed.desktop\naudio/x-gsm=e.desktop\n\n[Removed Associations]\n"
         "audio/x-gsm=x.desktop\n"},
        {"no line end at the end", "[Default Applications]\ntext/plain=ed.desktop",
         "[Default Applications]\ntext/plain=ed.desktop\naudio/x-gsm=e.desktop\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(WithDefault(c.before, "audio/x-gsm", "e.desktop"), c.after) << c.name;
}

class ChosenTest : public ::testing::Test {
protected:
    void Install(const std::string& Folder, const std::string& Id) {
        std::filesystem::create_directories(Folder + "/applications");
        testkit::WriteFile(Folder + "/applications/" + Id, "[Desktop Entry]\nType=Application\nExec=x\n");
    }
    void List(const std::string& Path, const std::string& Defaults) {
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        testkit::WriteFile(Path, "[Default Applications]\naudio/x-gsm=" + Defaults + "\n");
    }
    std::string Env(const char* v) { return std::getenv(v); }

    testkit::TempHome home;
};

TEST_F(ChosenTest, TheFirstInstalledHandlerInTheDesktopsOrder) {
    EXPECT_EQ(ChosenDefault("audio/x-gsm"), "");
    Install(Env("XDG_DATA_DIRS"), "vlc.desktop");
    Install(Env("XDG_DATA_HOME"), "mine.desktop");
    List(Env("XDG_DATA_DIRS") + "/applications/mimeapps.list", "vlc.desktop");
    EXPECT_EQ(ChosenDefault("audio/x-gsm"), "vlc.desktop");
    List(Env("XDG_CONFIG_DIRS") + "/mimeapps.list", "mine.desktop");
    EXPECT_EQ(ChosenDefault("audio/x-gsm"), "mine.desktop");
    // A handler that is not installed is passed over.
    List(Env("XDG_CONFIG_HOME") + "/mimeapps.list", "gone.desktop;vlc.desktop;");
    EXPECT_EQ(ChosenDefault("audio/x-gsm"), "vlc.desktop");
    // Each desktop's own list comes before the common one.
    testkit::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "LXQt:Other");
    List(Env("XDG_CONFIG_HOME") + "/lxqt-mimeapps.list", "mine.desktop");
    EXPECT_EQ(ChosenDefault("audio/x-gsm"), "mine.desktop");
    EXPECT_EQ(ChosenDefault("audio/x-wav"), "");
}

// Every entry the mirror writes passes the desktop's own check, whatever the
// program's path and the type's description hold.
TEST(XdgMime, EntriesPassTheDesktopsCheck) {
    if (!testkit::HaveProgram("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate is not installed";
    testkit::TempHome home;
    const struct {
        std::string description;
        std::string command;
    } cases[] = {
        {"Gsm-Audio", "/opt/tools/echolet \"%1\""},
        {"", "\"/opt/my tools/echolet\" \"%1\" -x"},
        {"Gsm-Audio", "/opt/100%/echolet \"%1\""},
        {"Gsm\tAudio \\ \"quoted\"", "\"/opt/a$b\\c/echolet\" \"%1\""},
        {" leading blank", "\"/opt/\xC3\xA9" "cho/echolet\" \"%1\""},
        {"not UTF-8 \xFF", "\"/opt/\xFF/echolet\" \"%1\""},
        {"line\nend", "\"/opt/line\nend/echolet\" \"%1\""},
        {"Gsm-Audio", "echolet \"%1\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        for (const std::vector<std::string>& types : {std::vector<std::string>{"audio/x-gsm"}, std::vector<std::string>{}}) {
            SCOPED_TRACE(c.command);
            const std::string path = home.Path() + "/pellow-" + std::to_string(++n) + ".desktop";
            testkit::WriteFile(path, EntryText(c.description, c.command, types));
            const testkit::RunResult said = testkit::RunProgram({"desktop-file-validate", path});
            EXPECT_EQ(said.Code, 0) << said.Output;
            EXPECT_EQ(said.Output, "") << testkit::ReadFile(path);
        }
    }
}

TEST(XdgMime, WhetherTheDesktopsDatabaseKnowsAnExtension) {
    const TMimeExtension gsm{".gsm", "audio/x-gsm", "GSM 06.10 audio"};
    const struct {
        const char* globs2;
        bool known;
    } cases[] = {
        {"# Glob to MIME type mapping\n50:audio/x-gsm:*.gsm\n", true},
        {"50:audio/x-gsm:*.gsm", true},
        {"60:audio/x-gsm:*.gsm:cs\n", true},
        {"50:audio/x-gsm:*.GSM\n", true},  // globs match without regard to case unless marked cs
        {"50:audio/x-gsm:*.GSM:cs\n", false},
        {"50:audio/x-gsm:*.gsm\r\n", true},
        {"50:audio/x-other:*.gsm\n50:text/plain:*.txt\n", false},
        {"50:audio/x-gsm:*.gsm2\n", false},
        {"50:audio/x-gsm:x.gsm\n", false},
        {"# 50:audio/x-gsm:*.gsm\n", false},
        {"audio/x-gsm:*.gsm\n", false},  // the old globs file's lines are no globs2 lines
        {"garbage\n::\n50::*.gsm\n", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(KnowsExtension(c.globs2, gsm), c.known) << c.globs2;
}

TEST(XdgMime, ValuesOfADesktopEntry) {
    const std::string entry =
        "# comment\n[Desktop Entry]\nType=Application\nName = Echolet \nName[de]=Echo\n"
        "Exec=\"/opt/my tools/echolet\" %f\nPath=\\sa\\\\b\\tc\n\n[Desktop Action x]\nExec=other\nIcon=x\n";
    const struct {
        const char* key;
        const char* value;
    } values[] = {
        {"Type", "Application"}, {"Name", "Echolet"}, {"Name[de]", "Echo"},
        {"Exec", "\"/opt/my tools/echolet\" %f"}, {"Path", " a\\b\tc"},
        {"Icon", ""},  // another group's
        {"Hidden", ""},
    };
    for (const auto& v : values) EXPECT_EQ(EntryValue(entry, v.key), v.value) << v.key;
    EXPECT_EQ(EntryValue("Type=Application\n", "Type"), "");  // outside every group

    const struct {
        const char* exec;
        const char* program;
    } programs[] = {
        {"echolet %f", "echolet"},
        {"/usr/bin/echolet", "/usr/bin/echolet"},
        {"\"/opt/my tools/echolet\" %f", "/opt/my tools/echolet"},
        {"\"/opt/a\\\"b\\$c\\\\d\" %f", "/opt/a\"b$c\\d"},
        {"  echolet", "echolet"},
        {"\"/opt/unclosed", ""},
        {"", ""},
    };
    for (const auto& p : programs) EXPECT_EQ(ExecProgram(p.exec), p.program) << p.exec;
}

// The mirror in a private desktop: HKCR written as Echolet writes it.
class MirrorTest : public ::testing::Test {
protected:
    void Register(const std::string& Program) {
        registry::TRegistry reg(registry::THive::HKCR);
        ASSERT_TRUE(reg.OpenKey("\\Echolet.File", true));
        reg.WriteString("", "Gsm-Audio");
        ASSERT_TRUE(reg.OpenKey("\\Echolet.File\\shell\\open\\command", true));
        reg.WriteString("", Program + " \"%1\"");
        ASSERT_TRUE(reg.OpenKey("\\.gsm", true));
        reg.WriteString("", "Echolet.File");
    }
    // An executable file at Path, its folders made.
    static void Executable(const std::string& Path) {
        std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
        testkit::WriteFile(Path, "#!/bin/sh\n");
        ::chmod(Path.c_str(), 0755);
    }
    std::string System(const std::string& Name) const { return Env("XDG_DATA_DIRS") + "/" + Name; }
    std::string OwnEntry() const { return Env("XDG_DATA_HOME") + "/applications/pellow-echolet-file.desktop"; }
    std::string OwnPackage() const { return Env("XDG_DATA_HOME") + "/mime/packages/pellow-audio-x-gsm.xml"; }
    std::string MimeApps() const { return testkit::ReadFile(Env("XDG_CONFIG_HOME") + "/mimeapps.list"); }
    static std::string Env(const char* v) { return std::getenv(v); }

    testkit::TempHome home;
    const std::string program = home.Path() + "/build/bin/echolet";
};

// A type that the desktop's MIME database already has (shared-mime-info
// defines audio/x-gsm for *.gsm) is not declared again: a second
// declaration in the user's folder would hide the system's (its
// translations among them). One the mirror wrote before goes again.
TEST_F(MirrorTest, TheDesktopsOwnTypeIsNotDeclaredAgain) {
    Executable(program);
    Register(program);
    EXPECT_TRUE(std::filesystem::exists(OwnPackage()));
    EXPECT_NE(testkit::ReadFile(Env("XDG_DATA_HOME") + "/mime/globs2").find(":audio/x-gsm:*.gsm\n"), std::string::npos);

    std::filesystem::create_directories(System("mime"));
    testkit::WriteFile(System("mime/globs2"), "# Glob to MIME type mapping\n50:audio/x-gsm:*.gsm\n");
    Register(program);
    EXPECT_FALSE(std::filesystem::exists(OwnPackage()));
    EXPECT_EQ(testkit::ReadFile(Env("XDG_DATA_HOME") + "/mime/globs2").find("audio/x-gsm"), std::string::npos);
    // The association itself is made all the same.
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-gsm=pellow-echolet-file.desktop\n");

    // A fresh user on that desktop gets no MIME folder at all.
    testkit::TempHome fresh;
    std::filesystem::create_directories(Env("XDG_DATA_DIRS") + "/mime");
    testkit::WriteFile(Env("XDG_DATA_DIRS") + "/mime/globs2", "50:audio/x-gsm:*.gsm\n");
    Register(program);
    EXPECT_FALSE(std::filesystem::exists(Env("XDG_DATA_HOME") + "/mime"));
    EXPECT_TRUE(std::filesystem::exists(Env("XDG_DATA_HOME") + "/applications/pellow-echolet-file.desktop"));
}

// Where the desktop has an installed entry of the program (named after it,
// for the type, its program there) that entry is the handler: the mirror
// writes none of its own, and takes back the one it wrote before.
TEST_F(MirrorTest, AnInstalledEntryOfTheProgramServesTheType) {
    Executable(home.Path() + "/usr/bin/echolet");
    const std::string path = home.Path() + "/usr/bin:" + Env("PATH");
    testkit::ScopedEnv programs("PATH", path);
    const std::string good =
        "[Desktop Entry]\nType=Application\nName=Echolet\nExec=echolet %f\nMimeType=audio/x-gsm;\n";
    const struct {
        const char* what;
        std::string id;
        std::string text;
        bool used;
    } cases[] = {
        {"the installed entry", "echolet.desktop", good, true},
        {"its program by path", "echolet.desktop",
         "[Desktop Entry]\nType=Application\nExec=\"" + home.Path() + "/usr/bin/echolet\" %f\nMimeType=text/plain;audio/x-gsm\n",
         true},
        {"another program's entry", "player.desktop", good, false},
        {"not for the type", "echolet.desktop",
         "[Desktop Entry]\nType=Application\nExec=echolet %f\nMimeType=audio/x-wav;\n", false},
        {"hidden", "echolet.desktop", good + "Hidden=true\n", false},
        {"its program not there", "echolet.desktop",
         "[Desktop Entry]\nType=Application\nExec=/opt/gone/echolet %f\nMimeType=audio/x-gsm;\n", false},
        {"its TryExec not there", "echolet.desktop", good + "TryExec=/opt/gone/echolet\n", false},
        {"no application", "echolet.desktop",
         "[Desktop Entry]\nType=Link\nURL=https://example.org/\nExec=echolet %f\nMimeType=audio/x-gsm;\n", false},
        {"the type in another group", "echolet.desktop",
         "[Desktop Entry]\nType=Application\nExec=echolet %f\n[Desktop Action play]\nMimeType=audio/x-gsm;\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::TempHome fresh;
        const std::string ran = fresh.Path() + "/build/bin/echolet";
        Executable(ran);
        std::filesystem::create_directories(Env("XDG_DATA_DIRS") + "/applications");
        testkit::WriteFile(Env("XDG_DATA_DIRS") + "/applications/" + c.id, c.text);
        Register(ran);
        EXPECT_EQ(std::filesystem::exists(Env("XDG_DATA_HOME") + "/applications/pellow-echolet-file.desktop"), !c.used);
        EXPECT_EQ(testkit::ReadFile(Env("XDG_CONFIG_HOME") + "/mimeapps.list"),
                  std::string("[Default Applications]\naudio/x-gsm=") +
                      (c.used ? "echolet.desktop" : "pellow-echolet-file.desktop") + "\n");
        EXPECT_EQ(ChosenDefault("audio/x-gsm"), c.used ? "echolet.desktop" : "pellow-echolet-file.desktop");
    }
}

TEST_F(MirrorTest, ItsOwnEntryGivesWayToTheInstalledOneAndAChosenHandlerStays) {
    Executable(program);
    Register(program);
    EXPECT_TRUE(std::filesystem::exists(OwnEntry()));
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-gsm=pellow-echolet-file.desktop\n");
    // The entry of the user's own folder comes first, as the desktop looks there first.
    Executable(home.Path() + "/opt/echolet");
    std::filesystem::create_directories(Env("XDG_DATA_HOME") + "/applications");
    testkit::WriteFile(Env("XDG_DATA_HOME") + "/applications/echolet.desktop",
                       "[Desktop Entry]\nType=Application\nExec=\"" + home.Path() + "/opt/echolet\" %f\nMimeType=audio/x-gsm;\n");
    Register(program);
    EXPECT_FALSE(std::filesystem::exists(OwnEntry()));
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-gsm=echolet.desktop\n");

    // Another handler that the user chose stays the choice.
    testkit::WriteFile(Env("XDG_DATA_HOME") + "/applications/player.desktop",
                       "[Desktop Entry]\nType=Application\nExec=/bin/true %f\nMimeType=audio/x-gsm;\n");
    testkit::WriteFile(Env("XDG_CONFIG_HOME") + "/mimeapps.list", "[Default Applications]\naudio/x-gsm=player.desktop\n");
    Register(program);
    EXPECT_EQ(MimeApps(), "[Default Applications]\naudio/x-gsm=player.desktop\n");
    EXPECT_FALSE(std::filesystem::exists(OwnEntry()));

    // Once the installed entry is gone, the mirror's own entry is back.
    std::filesystem::remove(Env("XDG_DATA_HOME") + "/applications/echolet.desktop");
    Register(program);
    EXPECT_TRUE(std::filesystem::exists(OwnEntry()));
}

}  // namespace
}  // namespace xdgmime
