// Whole-program runs of murmel: the start that cannot reach the desktop, the
// class registration of a normal start, a served start, the profile of a
// renamed program, and the end by SIGTERM.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/AudioOut.h"
#include "platform/Registry.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/TestKit.h"

namespace {

const char* const kClass = "\\CLSID\\{C627EA05-AF22-422C-BE30-8F669F0282BE}";

class MurmelRun {
public:
    MurmelRun(const std::string& program, const QStringList& args, const QProcessEnvironment& env) {
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(program), args);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    ~MurmelRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The exit code, -1 while it runs after Ms.
    int Wait(int ms) {
        if (!process_.waitForFinished(ms)) return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : 128;
    }
    void Terminate() { process_.terminate(); }

private:
    QProcess process_;
};

QProcessEnvironment Env(const std::string& log) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLOW_UI_LOG", QString::fromStdString(log));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// Waits until Key has the value Name ("" the default value).
bool WaitForValue(registry::THive hive, const std::string& key, const std::string& name = "Path") {
    for (int i = 0; i < 200; ++i) {
        registry::TRegistry reg(hive);
        if (reg.OpenKeyReadOnly(key) && reg.ValueExists(name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class MurmelProgram : public ::testing::Test {
protected:
    testkit::TempHome home;
    const std::string program = testkit::BinDir() + "/murmel";
    const std::string log = home.Path() + "/ui.log";
};

// Before OLE is tried: the application object finds no display.
TEST_F(MurmelProgram, WithoutADisplayItSaysSoAndEnds) {
    QProcessEnvironment env = Env(log);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    const std::string err = home.Path() + "/stderr.txt";
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QString::fromStdString(err));
    process.start(QString::fromStdString(program), {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_EQ(testkit::ReadFile(err).rfind("murmel: needs a graphical display, but none is set for the platform \"xcb\"", 0),
              0u)
        << testkit::ReadFile(err);
    EXPECT_FALSE(std::filesystem::exists(log));
    EXPECT_FALSE(std::filesystem::exists(registry::HivePath(registry::THive::HKCR)));
}

TEST_F(MurmelProgram, ANormalStartRegistersTheClassAndTheInstallPath) {
    MurmelRun run(program, {}, Env(log));
    ASSERT_TRUE(WaitForValue(registry::THive::HKCR, std::string(kClass) + "\\LocalServer32", ""));
    ASSERT_TRUE(WaitForValue(registry::THive::HKCU, "\\Software\\Hollin\\Murmel\\Install"));
    registry::TRegistry reg(registry::THive::HKCR);
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string(kClass) + "\\LocalServer32"));
    EXPECT_EQ(reg.ReadString(""), program);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Murmel.Application\\CLSID"));
    EXPECT_EQ(reg.ReadString(""), "{C627EA05-AF22-422C-BE30-8F669F0282BE}");
    registry::TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Hollin\\Murmel\\Install"));
    EXPECT_EQ(user.ReadString("Path"), testkit::BinDir());
    EXPECT_EQ(run.Wait(300), -1) << "it runs until it is closed";
    run.Terminate();
    EXPECT_EQ(run.Wait(10000), 0);
}

TEST_F(MurmelProgram, AServedStartLeavesTheRegistrationAlone) {
    for (const char* flag : {"-Embedding", "/automation"}) {
        // The first run's install path must not count as the second run's
        // start, or the second one is ended before it can take the signal.
        std::filesystem::remove(registry::HivePath(registry::THive::HKCU));
        MurmelRun run(program, {flag}, Env(log));
        ASSERT_TRUE(WaitForValue(registry::THive::HKCU, "\\Software\\Hollin\\Murmel\\Install")) << flag;
        EXPECT_EQ(run.Wait(300), -1) << flag;
        run.Terminate();
        EXPECT_EQ(run.Wait(10000), 0) << flag;
        EXPECT_FALSE(registry::TRegistry(registry::THive::HKCR).KeyExists(kClass)) << flag;
    }
}

TEST_F(MurmelProgram, ARenamedProgramHasAProfileOfItsOwn) {
    const std::string renamed = home.Path() + "/murmel2";
    std::filesystem::copy_file(program, renamed);
    MurmelRun run(renamed, {}, Env(log));
    ASSERT_TRUE(WaitForValue(registry::THive::HKCU, "\\Software\\Hollin\\Murmel2\\Install"));
    registry::TRegistry user;
    ASSERT_TRUE(user.OpenKeyReadOnly("\\Software\\Hollin\\Murmel2\\Install"));
    EXPECT_EQ(user.ReadString("Path"), home.Path());
    EXPECT_FALSE(user.KeyExists("\\Software\\Hollin\\Murmel\\Install"));
    run.Terminate();
    EXPECT_EQ(run.Wait(10000), 0);
}

// A check writes its WAV files whole under their own names: links planted
// in the voice folder under the names the counter makes foreseeable (the
// work name "Voic0002.tmp", the raw dump "Voic0002.bin") are never written
// through, and the file named Voic0002.wav is a whole WAV, not a link.
TEST_F(MurmelProgram, ACheckWritesNoFileThroughALinkInTheVoiceFolder) {
    const std::string out = home.Path() + "/out", victim = home.Path() + "/victim";
    std::filesystem::create_directories(out);
    testkit::WriteFile(victim, "someone else's file");
    for (const char* name : {"/Voic0002.tmp", "/Voic0002.bin"})
        ASSERT_EQ(symlink(victim.c_str(), (out + name).c_str()), 0);
    testkit::WriteFile(out + "/Debug.txt", "");
    testkit::WriteFile(home.Path() + "/memory.txt", "[message]\ntype = voice\nseconds = 2\ntime = 3,4,5\n");
    registry::TRegBatch batch;
    const std::string options = "\\Software\\Hollin\\Murmel\\Options";
    batch.WriteString(options, "Port", "COM2");
    batch.WriteString(options, "Path", out);
    batch.WriteString(options, "Autocheck", "TRUE");
    batch.WriteInteger(options, "Counter", 2);
    batch.Commit();
    testkit::ModemSim sim(testkit::PortLink(2), {"--model", "sportster", "--scenario", home.Path() + "/memory.txt"});
    MurmelRun run(program, {}, Env(log));
    ASSERT_TRUE(testkit::WaitFor(
        [&] { return testkit::ReadFile(out + "/Debug.txt").find("Ergebnis: 5") != std::string::npos; }, 60))
        << testkit::ReadFile(out + "/Debug.txt");
    run.Terminate();
    EXPECT_EQ(run.Wait(10000), 0);
    const std::string left = testkit::ReadFile(victim);
    EXPECT_TRUE(left == "someone else's file") << "the linked file was overwritten (" << left.size() << " bytes)";
    struct stat st {};
    for (const char* name : {"/Voic0002.wav", "/Voic0002.bin"}) {
        ASSERT_EQ(lstat((out + name).c_str(), &st), 0) << name;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << name << " is a link";
    }
    const auto wav = audio::ParseWave(testkit::ReadFile(out + "/Voic0002.wav"));
    ASSERT_TRUE(wav);
    EXPECT_GT(wav->dataSize, 0u);
    EXPECT_EQ(wav->dataSize, wav->declaredSize);
}

}  // namespace
