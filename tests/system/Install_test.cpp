// The build installed into a fresh prefix, as `cmake --install` puts it for
// a user, and each installed program started from there without a display:
// the programs, the imaging library and Murmel's help page in the programs'
// own folder with links in bin/, a desktop entry and icons for each program,
// a manual page for each, the licence and the changelog. Then the Debian
// package of the build, as cpack makes it: its files, its one maintainer
// script and what that script does.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/XdgAutostart.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

namespace fs = std::filesystem;

const char* const kPrograms[] = {"pellow", "leafor", "murmel", "echolet"};

// The programs and the library that the installation puts into their folder.
const char* const kBinaries[] = {"pellow", "leafor", "murmel", "echolet", "IMGEDIT.so"};

std::string BuildDir() { return fs::path(testkit::BinDir()).parent_path().string(); }

// Runs a tool of the system to its end: its exit code and what it wrote.
testkit::RunResult Tool(const std::vector<std::string>& Argv) { return testkit::RunProgram(Argv, {}, 300); }

// A fresh folder of its own in TMPDIR, with a blank in its name.
std::string FreshFolder(const std::string& Name) {
    std::string pattern = fs::temp_directory_path().string() + "/" + Name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) return "";
    return pattern;
}

// Whether an ELF file has neither a symbol table nor debugging information.
bool Stripped(const std::string& File) {
    const testkit::RunResult sections = Tool({"readelf", "--section-headers", "--wide", File});
    EXPECT_EQ(sections.Code, 0) << sections.Output;
    return sections.Output.find(" .text ") != std::string::npos && sections.Output.find(" .symtab ") == std::string::npos &&
           sections.Output.find(" .debug_") == std::string::npos;
}

// The text of a file that gzip compressed.
std::string Unzipped(const std::string& File) {
    const testkit::RunResult text = Tool({"gzip", "-dc", File});
    EXPECT_EQ(text.Code, 0) << File << ": " << text.Output;
    return text.Output;
}

// What desktop-file-validate says of a desktop entry ("" when it has no
// error, warning or hint).
std::string Validated(const std::string& Entry) {
    const testkit::RunResult said = Tool({"desktop-file-validate", Entry});
    return said.Code == 0 ? said.Output : "exit " + std::to_string(said.Code) + ": " + said.Output;
}

// The manual page of a program: its name, what it does, how it is called,
// its files and its environment, and nothing that man warns of.
void ExpectManualPage(const std::string& Program, const std::string& Page) {
    SCOPED_TRACE(Page);
    std::string upper = Program;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    const std::string text = Unzipped(Page);
    EXPECT_EQ(text.rfind(".TH " + upper + " 1 ", 0), 0u) << text;
    for (const std::string& part : {".SH NAME\n" + Program + " \\- ", std::string(".SH SYNOPSIS\n.B ") + Program + "\n",
                                    std::string(".SH DESCRIPTION\n"), std::string(".SH FILES\n"),
                                    std::string(".SH ENVIRONMENT\n.TP\n"), std::string("\n.B PELLOW_HOME\n")})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    if (!testkit::HaveProgram("man")) return;
    const testkit::RunResult shown = testkit::RunProgram(
        {"man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", Page}, {{"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    EXPECT_EQ(shown.Code, 0);
    // The typeset page is binary output; man's warnings are lines of text.
    EXPECT_EQ(shown.Output.find("warning"), std::string::npos) << shown.Output.substr(0, 2000);
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = fs::temp_directory_path().string() + "/pellow-prefix-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        prefix_ = new std::string(pattern + "/usr local");  // a prefix with a blank in it
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start("cmake", {"--install", QString::fromStdString(BuildDir()), "--prefix",
                                QString::fromStdString(*prefix_)});
        ASSERT_TRUE(install.waitForFinished(120000));
        output_ = new std::string(install.readAll().toStdString());
        ASSERT_EQ(install.exitCode(), 0) << *output_;
    }
    static void TearDownTestSuite() {
        if (prefix_) fs::remove_all(fs::path(*prefix_).parent_path());
        delete prefix_;
        delete output_;
        prefix_ = output_ = nullptr;
    }

    static std::string Prefix() { return *prefix_; }
    static std::string ProgramDir() { return Prefix() + "/lib/pellow"; }

    // Runs Program of bin/ (or the program at that path) with Args until it
    // ends by itself or, with Until, until Until holds and then a SIGTERM ends
    // it. The exit code.
    int Run(const std::string& Program, const QStringList& Args, const std::function<bool()>& Until = {},
            const QString& GuiVersion = "") {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLOW_UI_LOG", QString::fromStdString(UiLog()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PELLOW_AUDIO_DEVICE", "null");
        if (!GuiVersion.isEmpty()) env.insert("PELLOW_GUI_VERSION", GuiVersion);
        QProcess p;
        p.setProcessEnvironment(env);
        const std::string path = Program.find('/') == std::string::npos ? Prefix() + "/bin/" + Program : Program;
        p.start(QString::fromStdString(path), Args);
        EXPECT_TRUE(p.waitForStarted(10000)) << Program;
        if (Until) {
            EXPECT_TRUE(testkit::WaitFor(Until, 30)) << Program;
            // Up long enough to have its window and its handler of SIGTERM.
            EXPECT_FALSE(p.waitForFinished(1500)) << Program << " ended before it was asked to";
            p.terminate();
        }
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128;
    }
    std::string UiLog() const { return home.Path() + "/ui.log"; }
    static std::string Read(const registry::THive Hive, const std::string& Key, const std::string& Name) {
        registry::TRegistry reg(Hive);
        return reg.OpenKeyReadOnly(Key) && reg.ValueExists(Name) ? reg.ReadString(Name) : std::string();
    }

    testkit::TempHome home;

private:
    static std::string* prefix_;
    static std::string* output_;
};

std::string* Installed::prefix_ = nullptr;
std::string* Installed::output_ = nullptr;

TEST_F(Installed, EachFileIsInItsPlace) {
    for (const std::string p : kPrograms) {
        SCOPED_TRACE(p);
        const fs::path link = Prefix() + "/bin/" + p;
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), fs::path("../lib/pellow/" + p));
        EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/" + p));
        EXPECT_NE(fs::status(ProgramDir() + "/" + p).permissions() & fs::perms::owner_exec, fs::perms::none);
        const std::string entryPath = Prefix() + "/share/applications/" + p + ".desktop";
        const std::string entry = testkit::ReadFile(entryPath);
        EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
        EXPECT_EQ(Validated(entryPath), "");
        EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nExec=" + p), std::string::npos) << entry;
        EXPECT_NE(entry.find("\nIcon=" + p + "\n"), std::string::npos) << entry;
        for (const int size : {16, 32, 48}) {
            const QImage icon(QString::fromStdString(Prefix() + "/share/icons/hicolor/" + std::to_string(size) + "x" +
                                                     std::to_string(size) + "/apps/" + p + ".png"));
            EXPECT_EQ(icon.size(), QSize(size, size)) << size;
            EXPECT_TRUE(icon.hasAlphaChannel()) << size;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/IMGEDIT.so"));
    EXPECT_TRUE(fs::is_regular_file(ProgramDir() + "/Help/MurmelEn2.htm"));
    // Echolet opens the .gsm files it registers, Leafor fax TIFF files.
    EXPECT_NE(testkit::ReadFile(Prefix() + "/share/applications/echolet.desktop").find("\nMimeType=audio/x-gsm;\n"),
              std::string::npos);
    EXPECT_NE(testkit::ReadFile(Prefix() + "/share/applications/leafor.desktop").find("\nMimeType=image/tiff;\n"),
              std::string::npos);
    // The desktop's own MIME database knows .gsm files: nothing declares them again.
    EXPECT_NE(testkit::ReadFile("/usr/share/mime/globs2").find(":audio/x-gsm:*.gsm\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(Prefix() + "/share/mime"));
}

TEST_F(Installed, EachProgramHasAManualPageAndTheLicenceAndTheChangelogAreThere) {
    for (const std::string p : kPrograms) ExpectManualPage(p, Prefix() + "/share/man/man1/" + p + ".1.gz");
    const std::string copyright = testkit::ReadFile(Prefix() + "/share/doc/pellow/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
        << copyright;
    EXPECT_NE(copyright.find("\nFiles: *\nCopyright: "), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("\nLicense: GPL-3+\n"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("\"/usr/share/common-licenses/GPL-3\""), std::string::npos) << copyright;
    // The licence beside the sources is the whole GPL 3 as Debian keeps it.
    const std::string licence = testkit::ReadFile(std::string(PELLOW_SOURCE_DIR) + "/LICENSE");
    EXPECT_EQ(licence.rfind("                    GNU GENERAL PUBLIC LICENSE\n                       Version 3, 29 June 2007\n", 0),
              0u);
    if (fs::exists("/usr/share/common-licenses/GPL-3")) {
        EXPECT_EQ(licence, testkit::ReadFile("/usr/share/common-licenses/GPL-3"));
    }
    EXPECT_EQ(Unzipped(Prefix() + "/share/doc/pellow/changelog.gz").rfind("pellow (0.50) ", 0), 0u);
}

// This build keeps its symbols; a Release build's installation strips them.
TEST_F(Installed, AReleaseInstallationStripsTheProgramsAndTheLibrary) {
    for (const std::string b : kBinaries) EXPECT_FALSE(Stripped(ProgramDir() + "/" + b)) << b;
    const std::string release = FreshFolder("pellow-release") + "/usr local";
    const testkit::RunResult install =
        Tool({"cmake", "--install", BuildDir(), "--config", "Release", "--prefix", release});
    ASSERT_EQ(install.Code, 0) << install.Output;
    for (const std::string b : kBinaries) EXPECT_TRUE(Stripped(release + "/lib/pellow/" + b)) << b;
    fs::remove_all(fs::path(release).parent_path());
}

TEST_F(Installed, PellowChecksItsGuiLibraryAndItsCommandLine) {
    EXPECT_EQ(Run("pellow", {}, {}, "4.70"), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "error\tError\tThe program needs COMCTL32.DLL in version 4.70 or higher.\n");
    fs::remove(UiLog());
    EXPECT_EQ(Run("pellow", {"--no-such-option"}), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()),
              "error\tPellow\tIn the command line, there is an unkown parameter:\\n--no-such-option\n");
}

TEST_F(Installed, LeaforChecksItsGuiLibraryAndFindsItsImagingLibraryBesideItself) {
    EXPECT_EQ(Run("leafor", {}, {}, "4.70"), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "error\tError\tThe program needs COMCTL32.DLL in version 4.70 or higher.\n");
    fs::remove(UiLog());
    // Without the library beside it, it would say so and end at once; with
    // it, the window stays until it is closed, and saves its place then.
    EXPECT_EQ(Run("leafor", {}, [] { return true; }), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
    EXPECT_NE(testkit::ReadFile(home.Path() + "/registry/HKCU.reg").find("Version 0.50\\Viewer\\"), std::string::npos);
}

TEST_F(Installed, MurmelRegistersItsInstalledFolder) {
    const auto path = [] { return Read(registry::THive::HKCU, "\\Software\\Hollin\\Murmel\\Install", "Path"); };
    EXPECT_EQ(Run("murmel", {}, [&] { return path() != ""; }), 0);
    EXPECT_EQ(path(), ProgramDir());
}

TEST_F(Installed, EcholetRegistersGsmFilesWithItsInstalledPath) {
    const auto command = [] { return Read(registry::THive::HKCR, "\\Echolet.File\\shell\\open\\command", ""); };
    EXPECT_EQ(Run("echolet", {}, [&] { return command() != ""; }), 0);
    EXPECT_EQ(command(), ProgramDir() + "/echolet \"%1\"");
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
}

// On a desktop that has the installed entries, .gsm files open with the
// installed echolet.desktop, whichever Echolet ran (a build tree's too):
// the user gets no second entry that names the binary that ran. HKCR keeps
// the command of the program that ran.
TEST_F(Installed, EcholetLeavesGsmFilesToTheInstalledEntry) {
    const auto command = [] { return Read(registry::THive::HKCR, "\\Echolet.File\\shell\\open\\command", ""); };
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string ownEntry = data + "/applications/pellow-echolet-file.desktop";
    const std::string mimeApps = std::string(std::getenv("XDG_CONFIG_HOME")) + "/mimeapps.list";
    // Without them, Echolet's own entry names the program that ran, and
    // the desktop passes it over once that program is gone.
    const std::string built = testkit::BinDir() + "/echolet";
    EXPECT_EQ(Run(built, {}, [&] { return command() != "" && fs::exists(ownEntry); }), 0);
    EXPECT_NE(testkit::ReadFile(ownEntry).find("\nTryExec=" + fs::canonical(built).string() + "\n"), std::string::npos)
        << testkit::ReadFile(ownEntry);
    EXPECT_EQ(testkit::ReadFile(mimeApps), "[Default Applications]\naudio/x-gsm=pellow-echolet-file.desktop\n");

    const char* path = std::getenv("PATH");
    testkit::ScopedEnv dirs("XDG_DATA_DIRS", Prefix() + "/share");
    testkit::ScopedEnv programs("PATH", Prefix() + "/bin:" + (path ? path : "/usr/bin:/bin"));
    // The build tree's Echolet again: its own entry goes, the installed one takes over.
    EXPECT_EQ(Run(built, {}, [&] { return !fs::exists(ownEntry); }), 0);
    EXPECT_EQ(command(), fs::canonical(built).string() + " \"%1\"");
    EXPECT_EQ(testkit::ReadFile(mimeApps), "[Default Applications]\naudio/x-gsm=echolet.desktop\n");
    // The installed Echolet writes no entry either.
    const std::string installed = fs::canonical(ProgramDir() + "/echolet").string() + " \"%1\"";
    EXPECT_EQ(Run("echolet", {}, [&] { return command() == installed; }), 0);
    EXPECT_FALSE(fs::exists(ownEntry));
    EXPECT_EQ(testkit::ReadFile(mimeApps), "[Default Applications]\naudio/x-gsm=echolet.desktop\n");
    EXPECT_EQ(testkit::ReadFile(UiLog()), "");
}

// The Debian package of the build, made by cpack as the README says (this
// build's programs, stripped as cpack strips them): its files, its fields
// and its maintainer scripts. One test, as making the package takes a while.
TEST(Package, HoldsWhatADistributionNeedsAndNoNeedlessScript) {
    const std::string folder = FreshFolder("pellow-package");
    const testkit::RunResult made = Tool({"cpack", "--config", BuildDir() + "/CPackConfig.cmake", "-B", folder + "/out"});
    ASSERT_EQ(made.Code, 0) << made.Output;
    std::string deb;
    for (const auto& f : fs::directory_iterator(folder + "/out"))
        if (f.path().extension() == ".deb") deb = f.path().string();
    ASSERT_NE(deb, "") << made.Output;
    const std::string root = folder + "/root";
    const std::string control = folder + "/control";
    ASSERT_EQ(Tool({"dpkg-deb", "--extract", deb, root}).Code, 0);
    ASSERT_EQ(Tool({"dpkg-deb", "--control", deb, control}).Code, 0);
    const auto field = [&](const std::string& Name) {
        const testkit::RunResult value = Tool({"dpkg-deb", "--field", deb, Name});
        EXPECT_EQ(value.Code, 0) << value.Output;
        return value.Output;
    };

    // The licence, the changelog, a manual page of each program, stripped
    // programs and library.
    const std::string usr = root + "/usr";
    for (const std::string b : kBinaries) EXPECT_TRUE(Stripped(usr + "/lib/pellow/" + b)) << b;
    for (const std::string p : kPrograms) {
        EXPECT_EQ(fs::read_symlink(usr + "/bin/" + p), fs::path("../lib/pellow/" + p));
        ExpectManualPage(p, usr + "/share/man/man1/" + p + ".1.gz");
        EXPECT_EQ(Validated(usr + "/share/applications/" + p + ".desktop"), "");
    }
    EXPECT_EQ(testkit::ReadFile(usr + "/share/doc/pellow/copyright"),
              testkit::ReadFile(std::string(PELLOW_SOURCE_DIR) + "/desktop/copyright"));
    EXPECT_FALSE(fs::exists(usr + "/share/mime"));
    // The package's version is its changelog's newest.
    EXPECT_EQ(field("Version"), "0.50\n");
    EXPECT_EQ(Unzipped(usr + "/share/doc/pellow/changelog.gz").rfind("pellow (0.50) ", 0), 0u);

    // It depends on the libraries the programs link and on Qt's translations
    // of its own dialogs.
    const std::string depends = field("Depends");
    for (const char* p : {"libqt6widgets6 (>= ", "libqt6printsupport6 (>= ", "libasound2 (>= ", "libgsm1 (>= ",
                          "libtiff6 (>= ", "libc6 (>= ", "qt6-translations-l10n"})
        EXPECT_NE(depends.find(p), std::string::npos) << p << " in " << depends;

    // No maintainer script but the prerm: no ldconfig for a library that no
    // one links, and no postrm or configuration file that would leave the
    // package removed but not purged.
    std::vector<std::string> members;
    for (const auto& f : fs::directory_iterator(control)) members.push_back(f.path().filename().string());
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"control", "md5sums", "prerm"}));
    EXPECT_EQ(fs::status(control + "/prerm").permissions(), fs::perms(0755));
    EXPECT_EQ(testkit::ReadFile(control + "/prerm"), testkit::ReadFile(std::string(PELLOW_SOURCE_DIR) + "/desktop/prerm"));
    fs::remove_all(folder);
}

// Runs the package's prerm with Argument on the machine below Root.
void Prerm(const std::string& Argument, const std::string& Root) {
    const testkit::RunResult run =
        testkit::RunProgram({std::string(PELLOW_SOURCE_DIR) + "/desktop/prerm", Argument}, {{"DPKG_ROOT", Root}});
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_EQ(run.Output, "");
}

// Removing the package takes away the machine's autostart entries that
// Pellow wrote (each carries the marker line), and only those; an upgrade
// leaves them.
TEST(Package, ItsRemovalTakesAwayOnlyTheAutostartEntriesPellowWrote) {
    const std::string root = FreshFolder("pellow-machine");
    const std::string autostart = root + "/etc/xdg/autostart/";
    fs::create_directories(autostart);
    using registry::THive;
    const struct {
        const char* file;
        std::string text;
        bool ours;
    } entries[] = {
        {"Pellow.desktop", xdgautostart::EntryText("Pellow", "\"/usr/lib/pellow/pellow\" -AUTOSTART", THive::HKLM), true},
        {"Murmel.desktop", xdgautostart::EntryText("Murmel", "\"/usr/lib/pellow/murmel\" ", THive::HKCU), true},
        {"Dos.desktop", "[Desktop Entry]\r\nType=Application\r\nExec=pellow\r\nX-Pellow-Run=HKEY_LOCAL_MACHINE\r\n", true},
        {"with blank.desktop", "[Desktop Entry]\nExec=x\nX-Pellow-Run=HKEY_LOCAL_MACHINE\n", true},
        {"Mine.desktop", "[Desktop Entry]\nType=Application\nName=Pellow\nExec=pellow -AUTOSTART\n", false},
        {"Quoted.desktop", "[Desktop Entry]\nType=Application\nExec=x\nComment=X-Pellow-Run=HKEY_LOCAL_MACHINE\n", false},
        {"Near.desktop", "[Desktop Entry]\nExec=x\nX-Pellow-Run=HKEY_LOCAL_MACHINE more\n", false},
        {"notes.txt", "X-Pellow-Run=HKEY_LOCAL_MACHINE\n", false},
    };
    for (const auto& e : entries) testkit::WriteFile(autostart + e.file, e.text);
    Prerm("upgrade", root);
    for (const auto& e : entries) EXPECT_TRUE(fs::exists(autostart + e.file)) << e.file;
    Prerm("remove", root);
    for (const auto& e : entries) EXPECT_EQ(fs::exists(autostart + e.file), !e.ours) << e.file;
    // A machine without the folder is no failure.
    fs::remove_all(root + "/etc");
    Prerm("remove", root);
    fs::remove_all(root);
}

}  // namespace
