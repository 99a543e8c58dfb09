// Whole-program runs of echolet: the registration at its start, the file of
// its command line played before the dialog, the close by SIGTERM, and the
// silent end when HKCR cannot be written.
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/testkit/TestKit.h"
#include "tests/testkit/Wave.h"

namespace {

class EcholetRun : public ::testing::Test {
protected:
    void Start(const QStringList& Args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PELLOW_UI_LOG", QString::fromStdString(home.Path() + "/ui.log"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("PELLOW_AUDIO_DEVICE", "null");
        process.setProcessEnvironment(env);
        process.setProgram(QString::fromStdString(program));
        process.setArguments(Args);
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        started = std::chrono::steady_clock::now();
    }
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    std::string Hkcr() const { return testkit::ReadFile(home.Path() + "/registry/HKCR.reg"); }
    // The program registered its file type: its dialog comes next.
    bool Registered() const {
        return testkit::WaitFor([&] { return Hkcr().find("Echolet.File") != std::string::npos; }, 30);
    }
    // SIGTERM ends the program at once, normally; the seconds it took.
    double Terminate() {
        const auto asked = std::chrono::steady_clock::now();
        process.terminate();
        EXPECT_TRUE(process.waitForFinished(10000)) << "SIGTERM did not end it";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    }

    testkit::TempHome home;
    const std::string program = testkit::BinDir() + "/echolet";
    QProcess process;
    std::chrono::steady_clock::time_point started;
};

TEST_F(EcholetRun, RegistersPlaysTheCommandLineAndClosesOnSigterm) {
    // A second of GSM frames (any 33 bytes decode to some sound).
    std::string frames;
    for (int f = 0; f < 50; ++f) frames += std::string("\xD8\x20\xA2\xE1\x5A\x50\x00\x49\x24\x92\x49\x24\x50\x00\x49"
                                                        "\x24\x92\x49\x24\x50\x00\x49\x24\x92\x49\x24\x50\x00\x49\x24"
                                                        "\x92\x49\x24",
                                                        33);
    const std::string file = home.Path() + "/My Files/hello.gsm";
    std::filesystem::create_directories(home.Path() + "/My Files");
    testkit::WriteFile(file, frames + "\x10\x03");
    Start({QString::fromStdString(file)});
    // Still there after the sound: the dialog is up.
    EXPECT_FALSE(process.waitForFinished(2500));
    const std::string hkcr = Hkcr();
    EXPECT_NE(hkcr.find("[HKEY_CLASSES_ROOT\\.gsm]\n@=\"Echolet.File\""), std::string::npos) << hkcr;
    EXPECT_NE(hkcr.find("@=\"" + program + " \\\"%1\\\"\""), std::string::npos) << hkcr;
    const std::string entry =
        testkit::ReadFile(std::string(std::getenv("XDG_DATA_HOME")) + "/applications/pellow-echolet-file.desktop");
    EXPECT_NE(entry.find("Exec=\"" + program + "\" %f"), std::string::npos) << entry;
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/ui.log"), "");
}

TEST_F(EcholetRun, AnUnwritableHkcrEndsTheProgramAtOnceWithoutAWord) {
    std::filesystem::create_directories(home.Path() + "/registry");
    testkit::WriteFile(home.Path() + "/registry/HKCR.reg", "REGEDIT4\n\n");
    ::chmod((home.Path() + "/registry/HKCR.reg").c_str(), 0444);
    Start({});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_LT(Seconds(), 5.0);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/ui.log"), "");
    EXPECT_EQ(Hkcr(), "REGEDIT4\n\n");
}

// What the command line names as ".wav" may be anything: a folder, a link
// to an endless device, a FIFO no one writes, a sound longer than any
// message. None of them aborts the program, holds it before its dialog or
// keeps SIGTERM from ending it; the one too long is refused as a message
// too long is.
TEST_F(EcholetRun, ACommandLineWavThatIsNoMessageFileNeitherAbortsNorHolds) {
    const std::string h = home.Path();
    ASSERT_EQ(mkdir((h + "/folder.wav").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", (h + "/zero.wav").c_str()), 0);
    ASSERT_EQ(mkfifo((h + "/fifo.wav").c_str(), 0600), 0);
    // Two minutes of sound: more than the modem's memory holds for a greeting.
    testkit::WriteFile(h + "/long.wav", testkit::MessageWavMs(120000));
    const struct {
        const char* name;
        const char* box;
    } cases[] = {{"folder.wav", ""},
                 {"zero.wav", ""},
                 {"fifo.wav", ""},
                 {"long.wav", "error\tEcholet\tMessage too long.\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(h + "/ui.log");
        std::filesystem::remove(h + "/registry/HKCR.reg");
        Start({QString::fromStdString(h + "/" + c.name)});
        ASSERT_TRUE(Registered());
        if (*c.box) {
            EXPECT_TRUE(testkit::WaitFor([&] { return testkit::ReadFile(h + "/ui.log") == c.box; }, 10))
                << testkit::ReadFile(h + "/ui.log");
        }
        // Still there: the dialog is up (an abort or a hang would show here or below).
        EXPECT_FALSE(process.waitForFinished(1500)) << "exit code " << process.exitCode();
        EXPECT_LT(Terminate(), 5.0);
        EXPECT_EQ(testkit::ReadFile(h + "/ui.log"), c.box);
    }
}

// A log-off while the command line's sound plays ends the program then, not
// when the sound is over.
TEST_F(EcholetRun, SigtermDuringTheCommandLinesSoundEndsItAtOnce) {
    const std::string file = home.Path() + "/greeting.wav";
    testkit::WriteFile(file, testkit::MessageWavMs(15000));
    Start({QString::fromStdString(file)});
    ASSERT_TRUE(Registered());
    EXPECT_FALSE(process.waitForFinished(1000));
    EXPECT_LT(Terminate(), 5.0);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/ui.log"), "");
}

}  // namespace
