// Whole-program runs of leafor: the missing imaging library, a temporary fax
// shown and deleted at a normal end, and a file it cannot show.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/G3Encode.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

// One run of the program as a user starts it, at home in Home with its
// boxes in the UI log there; it writes into the test's output.
class LeaforRun : public testkit::Program {
public:
    // Both PELLOW_HOME and HOME point at Home, and the UI log goes to Home/ui.log, which the
    // fixture's UiLog() reads. The offscreen Qt platform lets the program run without a display.
    LeaforRun(const std::string& Path, const std::vector<std::string>& Args, const std::string& Home)
        : testkit::Program(Command(Path, Args), Options{.Env = {{"PELLOW_HOME", Home},
                                                                {"HOME", Home},
                                                                {"PELLOW_UI_LOG", Home + "/ui.log"},
                                                                {"QT_QPA_PLATFORM", "offscreen"}},
                                                        .TestsOutput = true}) {}

private:
    // Builds the argument vector with the program first and Args after it, in order. For example,
    // Path "/b/leafor" with Args {fax, "/TEMP"} gives {"/b/leafor", fax, "/TEMP"}.
    static std::vector<std::string> Command(const std::string& Path, const std::vector<std::string>& Args) {
        std::vector<std::string> all{Path};
        all.insert(all.end(), Args.begin(), Args.end());
        return all;
    }
};

// Each test gets its own TempHome, and everything the run leaves (UI log, HKCU hive) is read from
// there afterwards.
class LeaforSystemTest : public ::testing::Test {
protected:
    std::string UiLog() const { return home.Path() + "/ui.log"; }
    std::string Hive() const { return testkit::ReadFile(home.Path() + "/registry/HKCU.reg"); }
    // A one-page fine fax, made by libtiff's fax2tiff from G3 code.
    std::string Fax(const std::string& Name) {
        const std::string path = home.Path() + "/" + Name;
        const std::string raw = home.Path() + "/page.g3";
        // page.g3 is overwritten on each call, so only the TIFF at path stays distinct per Name.
        testkit::WriteFile(raw, fixtures::G3Encode(fixtures::G3TestPage(400, 5)));
        const testkit::RunResult made = testkit::RunProgram({PELLOW_FAX2TIFF, "-M", "-o", path, raw});
        // A failed conversion is only reported; the path is returned either way.
        EXPECT_EQ(made.Code, 0) << made.Output;
        return path;
    }
    testkit::TempHome home;
};

TEST_F(LeaforSystemTest, WithoutItsImagingLibraryItSaysSoAndEndsBeforeAnyWindow) {
    // The program alone in a folder, and then beside a library that is not the imaging library.
    const std::string folder = home.Path() + "/bin";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(testkit::BinDir() + "/leafor", folder + "/leafor");
    const std::string fax = Fax("TMP1.TIF");
    // Two rounds with the same fax: first leafor stands alone, then a copy of libtiff named
    // IMGEDIT.so lies beside it. The message must be the same both times.
    for (bool impostor : {false, true}) {
        SCOPED_TRACE(impostor ? "another library" : "no library");
        if (impostor) std::filesystem::copy_file("/usr/lib/x86_64-linux-gnu/libtiff.so.6", folder + "/IMGEDIT.so");
        // Each round checks only its own box, so the previous log goes first.
        std::filesystem::remove(UiLog());
        LeaforRun run(folder + "/leafor", {fax, "/TEMP"}, home.Path());
        // A 0 here means the program ended by itself with exit code 0, without any signal.
        EXPECT_EQ(run.Wait(30), 0);
        EXPECT_EQ(testkit::ReadFile(UiLog()),
                  "error\tError\tImaging component (IMGEDIT.OCX) not found. Please consult the Pellow documentation\n");
        // Although /TEMP was given, the fax stays, and no Viewer key was saved: no window ever
        // existed.
        EXPECT_TRUE(std::filesystem::exists(fax));
        EXPECT_EQ(Hive().find("Viewer"), std::string::npos);
    }
}

TEST_F(LeaforSystemTest, ATemporaryFaxIsShownAndDeletedWhenTheWindowClosesNormally) {
    const std::string fax = Fax("TMP2.TIF");
    LeaforRun run(testkit::BinDir() + "/leafor", {fax, "/TEMP"}, home.Path());
    // The first UI log line, the message naming the fax, shows the window is up.
    ASSERT_TRUE(testkit::WaitFor([&] { return !testkit::ReadFile(UiLog()).empty(); }, 30));
    // -1 after one second means it is still running, waiting to be closed.
    EXPECT_EQ(run.Wait(1), -1);
    EXPECT_TRUE(std::filesystem::exists(fax));
    // SIGTERM is the normal close; only then is the temporary fax deleted and the viewer's place
    // saved.
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30), 0);
    EXPECT_EQ(testkit::ReadFile(UiLog()), "message\tPellow Fax Viewer\t" + fax + "\n");
    EXPECT_FALSE(std::filesystem::exists(fax));
    EXPECT_NE(Hive().find("Version 0.50\\Viewer\\Pellow - Fax Viewer]"), std::string::npos) << Hive();
    EXPECT_NE(Hive().find("\"Zoom\"=\"100\""), std::string::npos) << Hive();
}

TEST_F(LeaforSystemTest, AFileItCannotShowIsReportedAndTheWindowStays) {
    const std::string text = home.Path() + "/text.tif";
    testkit::WriteFile(text, "no TIFF at all");
    LeaforRun run(testkit::BinDir() + "/leafor", {text}, home.Path());
    ASSERT_TRUE(testkit::WaitFor([&] { return testkit::ReadFile(UiLog()).find("error") != std::string::npos; }, 30))
        << testkit::ReadFile(UiLog());
    // The error did not end the program: it is still running.
    EXPECT_EQ(run.Wait(1), -1);
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(30), 0);
    const std::string log = testkit::ReadFile(UiLog());
    // The message naming the file comes first, and the read error follows it.
    EXPECT_EQ(log.substr(0, log.find('\n')), "message\tPellow Fax Viewer\t" + text);
    EXPECT_NE(log.find("error\tPellow Fax Viewer\t" + text + " is no TIFF file that can be read"), std::string::npos)
        << log;
    // Without /TEMP the file is not temporary and stays.
    EXPECT_TRUE(std::filesystem::exists(text));
}

}  // namespace
