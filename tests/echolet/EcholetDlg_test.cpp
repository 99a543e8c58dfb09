// Echolet's dialog, offscreen: its buttons, the window menu with the about
// dialog, the command line and the file names of the conversions.
#include "echolet/EcholetDlg.h"

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "echolet/Echolet.h"
#include "platform/App.h"
#include "tests/support/QelTestApp.h"
#include "tests/testkit/FakePort.h"
#include "tests/testkit/TestKit.h"

extern "C" {
#include <gsm.h>
}

namespace echolet {
namespace {

using Clock = std::chrono::steady_clock;

// Frames frames of a tone as a ".gsm" file's bytes.
std::string GsmBytes(int Frames) {
    // Encodes Frames frames of 160 samples each, so 50 frames make 8000 samples, the one second at
    // 8000 Hz that the tests below count on, and each frame becomes 33 coded bytes.
    gsm coder = gsm_create();
    std::string out;
    for (int f = 0; f < Frames; ++f) {
        gsm_signal pcm[160];
        // The sample index runs on across frames, so the square wave of 20 samples at +4000 and 20
        // at -4000 has no break at frame edges.
        for (int i = 0; i < 160; ++i) pcm[i] = static_cast<gsm_signal>((f * 160 + i) % 40 < 20 ? 4000 : -4000);
        gsm_byte frame[33];
        gsm_encode(coder, pcm, frame);
        out.append(reinterpret_cast<const char*>(frame), 33);
    }
    gsm_destroy(coder);
    // The end pair makes the file Frames * 33 + 2 bytes long; for example, 4 frames give 134
    // bytes, which the WAV round trip below checks.
    return out + "\x10\x03";
}

// Each test gets its own temporary home, a scripted UI that records every prompt and answers file
// dialogs with queued paths, and the audio device variable set to "null" for the fixture's
// lifetime; playback still takes its real time, which the timing checks rely on.
class DlgTest : public ::testing::Test {
protected:
    void SetUp() override { app::SetTitle("Echolet"); }
    // Creates the parent folders, so nested names such as "My Files/x.gsm" can be written, but not
    // the file itself.
    std::string Path(const std::string& Name) {
        const std::string p = home.Path() + "/" + Name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        return p;
    }
    std::string Put(const std::string& Name, const std::string& Data) {
        const std::string p = Path(Name);
        testkit::WriteFile(p, Data);
        return p;
    }
    QPushButton* Button(CEcholetDlg& d, const char* Name) { return d.findChild<QPushButton*>(Name); }
    std::vector<ui::Prompt> Prompts() { return ui->Prompts(); }

    testkit::TempHome home;
    testkit::ScopedScriptedUi ui;
    testkit::ScopedEnv device{"PELLOW_AUDIO_DEVICE", "null"};
};

// Milliseconds that Body takes.
template <class F>
long long Ms(F Body) {
    const auto start = Clock::now();
    Body();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST_F(DlgTest, NineButtonsOkAndCancelAllEnabled) {
    CEcholetDlg d;
    EXPECT_EQ(d.windowTitle(), "Murmel: Outgoing Message");
    const struct {
        const char* name;
        int id;
        const char* caption;
    } buttons[] = {
        {"Mom2file", 1000, "Modem Outgoing Message -> .GSM"}, {"Mmf2file", 1001, "Modem Memory Full Message -> .GSM"},
        {"Playom", 1007, "Play Outgoing Message"},           {"Playmf", 1008, "Play Memory Full Message"},
        {"File2wav", 1002, ".GSM -> .WAV"},                  {"Play", 1003, "Play"},
        {"Wav2File", 1004, ".WAV -> .GSM"},                  {"File2mom", 1005, ".GSM -> Modem Outgoing Message"},
        {"File2mmf", 1006, ".GSM -> Modem Memory Full Message"}, {"IDOK", 1, "OK"},
        {"IDCANCEL", 2, "Cancel"},
    };
    for (const auto& b : buttons) {
        QPushButton* button = Button(d, b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->property("id").toInt(), b.id);
        EXPECT_TRUE(button->isEnabled()) << b.name;
    }
    EXPECT_TRUE(Button(d, "IDOK")->isDefault());
    // Eleven means the nine listed action buttons plus OK and Cancel, with no other push button on
    // the dialog.
    EXPECT_EQ(d.findChildren<QPushButton*>().size(), 11);
    ASSERT_NE(d.findChild<QLabel*>("Bitmap"), nullptr);
    EXPECT_FALSE(d.findChild<QLabel*>("Bitmap")->pixmap().isNull());

    // Every button stays enabled through its handler, a failing one included.
    for (const auto& b : buttons) {
        // Only the nine action buttons are clicked; OK and Cancel are left out.
        if (std::string(b.name).starts_with("ID")) continue;
        Button(d, b.name)->click();
        for (const auto& other : buttons) EXPECT_TRUE(Button(d, other.name)->isEnabled()) << b.name << " " << other.name;
    }
    // The modem ones found no port and said so, naming it; the file buttons
    // asked for their files (cancelled), the modem is not asked for after a cancel.
    std::vector<std::string> kinds;
    for (const auto& p : Prompts()) {
        kinds.push_back(p.kind);
        if (p.kind == "error") {
            // rfind at position 0 returning 0 checks that the text starts with the port message.
            EXPECT_EQ(p.text.rfind("The port COM2 could not be opened", 0), 0u) << p.text;
        }
    }
    // The order follows the table: Mom2file, Mmf2file, Playom and Playmf each give an error, and
    // File2wav, Play, Wav2File, File2mom and File2mmf each give one open prompt and nothing more.
    EXPECT_EQ(kinds, (std::vector<std::string>{"error", "error", "error", "error", "open", "open", "open", "open",
                                               "open"}));
}

TEST_F(DlgTest, TheWindowMenuOffersTheAboutDialogBelowASeparator) {
    CEcholetDlg d;
    ASSERT_TRUE(d.OnInitDialog());
    EXPECT_FALSE(d.windowIcon().isNull());
    const auto actions = d.SystemMenu()->actions();
    ASSERT_GE(actions.size(), 2);
    // The entry added by OnInitDialog must be last, directly under a separator.
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(actions.back()->text(), QString::fromUtf8("Inf&o über Echolet..."));
    QString title;
    QStringList texts;
    // The zero timer fires inside the modal loop that trigger starts, so the lambda finds the
    // about dialog as the active modal widget and clicks its OK; without it trigger would not
    // return.
    QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        title = about->windowTitle();
        for (auto* l : about->findChildren<QLabel*>())
            if (!l->text().isEmpty()) texts << l->text();
        about->findChild<QPushButton*>("IDOK")->click();
    });
    actions.back()->trigger();
    EXPECT_EQ(title, "Info about Echolet");
    EXPECT_TRUE(texts.contains("Echolet, Version 2.06"));
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains("4/2000"); }));
    // Other commands of the menu leave the about dialog shut.
    d.OnSysCommand(0xF060 & 0xFFE0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DlgTest, TheCommandLineIsPlayedBeforeTheDialogShows) {
    // 50 frames make 8000 samples; the 950 ms bound leaves slack below one second.
    const std::string file = Put("My Files/hello.gsm", GsmBytes(50));  // one second
    CEcholetDlg d("\"" + file + "\"");
    bool visibleWhilePlaying = true;
    const long long took = Ms([&] {
        d.OnInitDialog();
        // Sampled right after OnInitDialog returns, so playback must finish before the dialog can
        // be shown.
        visibleWhilePlaying = d.isVisible();
    });
    EXPECT_GE(took, 950);
    EXPECT_FALSE(visibleWhilePlaying);
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(DlgTest, PlayFileTakesQuotesAndEitherCaseAndIgnoresTheRest) {
    // 25 frames make 4000 samples, half a second, matched by the 450 ms bound below.
    const std::string gsm = Put("My Files/short.GSM", GsmBytes(25));  // half a second
    CEcholetDlg d;
    // 32769 bytes, one more than the 32768 that still convert, for the final "Message too long."
    // check.
    ASSERT_EQ(Put("long.gsm", std::string(32769, '\x11')).empty(), false);
    const std::string wav = Path("My Files/short.WAV");
    // A WAV of half a second from the conversion.
    ui->Answer(gsm);
    d.OnFile2wav();
    ASSERT_TRUE(std::filesystem::exists(Path("My Files/short.wav")));
    std::filesystem::rename(Path("My Files/short.wav"), wav);
    ui->ClearPrompts();
    const struct {
        std::string text;
        int result;
        bool plays;
    } cases[] = {
        {"\"" + gsm + "\"", 1, true},
        {gsm, 1, true},
        {"  \"" + gsm + "\" ", 1, true},
        {"\"" + wav + "\"", 1, true},
        {home.Path() + "/notes.txt", 1, false},
        {"", 1, false},
        {"\"", 1, false},  // a single quote leaves nothing
        {"\"" + home.Path() + "/missing.gsm\"", 0, false},
    };
    // Played files must take at least 450 ms, and ignored or missing ones under 300 ms; only the
    // missing file returns 0.
    for (const auto& c : cases) {
        int result = -1;
        const long long took = Ms([&] { result = d.PlayFile(c.text); });
        EXPECT_EQ(result, c.result) << c.text;
        if (c.plays) EXPECT_GE(took, 450) << c.text;
        else EXPECT_LT(took, 300) << c.text;
    }
    EXPECT_TRUE(Prompts().empty());
    // An oversized file returns 0 and shows exactly one error box.
    EXPECT_EQ(d.PlayFile(Path("long.gsm")), 0);
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts()[0].kind, "error");
    EXPECT_EQ(Prompts()[0].text, "Message too long.");
}

TEST_F(DlgTest, ConversionsWriteBesideTheFileUnderTheRightName) {
    CEcholetDlg d;
    const struct {
        std::string from;
        std::string to;
    } toWav[] = {{"msg.GSM", "msg.wav"}, {"notes.bak", "notes.bak.wav"}, {"a.gsm.gsm", "a.gsm.wav"}, {"x.Gsm", "x.wav"}};
    for (const auto& c : toWav) {
        ui->Answer(Put(c.from, GsmBytes(4)));
        d.OnFile2wav();
        EXPECT_TRUE(std::filesystem::exists(Path(c.to))) << c.from;
    }
    // An existing file of the name is replaced without a question.
    testkit::WriteFile(Path("voice.gsm"), "old");
    std::filesystem::copy_file(Path("msg.wav"), Path("voice.WAV"));
    ui->Answer(Path("voice.WAV"));
    d.OnWav2File();
    // 4 frames * 33 + 2 = 134 bytes, so the stale "old" file was overwritten with no prompt except
    // the open dialog.
    EXPECT_EQ(testkit::ReadFile(Path("voice.gsm")).size(), 4u * 33 + 2);
    // ".wave" is not ".wav", so ".gsm" is appended rather than replacing it.
    std::filesystem::copy_file(Path("msg.wav"), Path("song.wave"));
    ui->Answer(Path("song.wave"));
    d.OnWav2File();
    EXPECT_TRUE(std::filesystem::exists(Path("song.wave.gsm")));
    for (const auto& p : Prompts()) EXPECT_EQ(p.kind, "open");

    EXPECT_EQ(ConvertedName("/x/msg.GSM", ".gsm", ".wav"), "/x/msg.wav");
    EXPECT_EQ(ConvertedName("/x/voice.WAV", ".wav", ".gsm"), "/x/voice.gsm");
    // A name that is only the extension still has it swapped.
    EXPECT_EQ(ConvertedName("/x/.gsm", ".gsm", ".wav"), "/x/.wav");
    // Without the dot, "gsm" is no extension, so ".wav" is appended.
    EXPECT_EQ(ConvertedName("gsm", ".gsm", ".wav"), "gsm.wav");
}

TEST_F(DlgTest, A32768ByteGsmFileIsConvertedAnd32769BytesAreTooLong) {
    CEcholetDlg d;
    // 992 * 33 + 2 = 32738; the 30 filler bytes inserted before the end pair bring it to exactly
    // 32768.
    std::string full = GsmBytes(992);  // 32738 bytes
    full.insert(full.size() - 2, std::string(30, '\x55'));
    ASSERT_EQ(full.size(), 32768u);
    ui->Answer(Put("full.gsm", full));
    d.OnFile2wav();
    // 992 frames * 160 samples * 2 bytes = 317440 = 496 * 640 after the 44-byte header; the 30
    // filler bytes, fewer than 33, add no frame.
    EXPECT_EQ(testkit::ReadFile(Path("full.wav")).size(), 44u + 496 * 640);
    ui->Answer(Put("over.gsm", full + "x"));
    d.OnFile2wav();
    EXPECT_FALSE(std::filesystem::exists(Path("over.wav")));
    // Two open dialogs and one error box, the error coming from the 32769-byte file.
    ASSERT_EQ(Prompts().size(), 3u);
    EXPECT_EQ(Prompts()[2].kind, "error");
    EXPECT_EQ(Prompts()[2].text, "Message too long.");
}

// The WAV of the longest message converts; one sample pair more is a
// message too long, refused unread; what is no regular file (a FIFO no one
// writes, a link to an endless device, a folder) ends the handler at once.
TEST_F(DlgTest, WavToGsmTakesAtMostTheLongestMessageAndOnlyRegularFiles) {
    CEcholetDlg d;
    ui->Answer(Put("full.gsm", GsmBytes(992)));
    d.OnFile2wav();
    const std::string full = testkit::ReadFile(Path("full.wav"));
    ASSERT_EQ(full.size(), 44u + 496 * 640);
    ui->Answer(Put("longest.wav", full));
    d.OnWav2File();
    // 992 frames * 33 bytes = 32736 = 496 * 66, plus the end pair, so the largest WAV converts
    // back to the same frame count.
    EXPECT_EQ(testkit::ReadFile(Path("longest.gsm")).size(), 496u * 66 + 2);
    // Four zero bytes are one more 16-bit sample pair.
    ui->Answer(Put("over.wav", full + std::string(4, '\0')));
    d.OnWav2File();
    EXPECT_FALSE(std::filesystem::exists(Path("over.gsm")));
    // Three open dialogs so far and the single error for over.wav.
    ASSERT_EQ(Prompts().size(), 4u);
    EXPECT_EQ(Prompts()[3].kind, "error");
    EXPECT_EQ(Prompts()[3].text, "Message too long.");
    // A FIFO without a writer, a link to an endless device and a folder each must end the handler
    // under one second and write no ".gsm" beside them.
    ASSERT_EQ(mkfifo(Path("fifo.wav").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Path("zero.wav"));
    std::filesystem::create_directory(Path("folder.wav"));
    for (const char* name : {"fifo.wav", "zero.wav", "folder.wav"}) {
        ui->Answer(Path(name));
        EXPECT_LT(Ms([&] { d.OnWav2File(); }), 1000) << name;
        EXPECT_FALSE(std::filesystem::exists(ConvertedName(Path(name), ".wav", ".gsm"))) << name;
    }
    // The four earlier prompts plus one open dialog per special file make seven, so none of them
    // raised a box.
    EXPECT_EQ(Prompts().size(), 7u) << "no box but the three open dialogs";
}

TEST_F(DlgTest, AWavOfAnotherFormatGetsItsMessageThroughTheButton) {
    CEcholetDlg d;
    // A PCM header with fmt chunk size 16 and 2 channels; the 20 zero bytes leave the rest of the
    // fmt fields zero. The explicit length of 24 keeps the embedded NULs.
    ui->Answer(Put("stereo.wav", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0", 24) + std::string(20, '\0')));
    d.OnWav2File();
    ASSERT_EQ(Prompts().size(), 2u);
    // The first prompt is the open dialog and the second is the format message.
    EXPECT_EQ(Prompts()[1].text, "Wav-File must have 1 Cannel, 8000 Hz, 16 Bit");
    EXPECT_FALSE(std::filesystem::exists(Path("stereo.gsm")));
}

TEST_F(DlgTest, ClosingTheDialogClosesThePort) {
    // A modem that keeps its echo: the wake-up fails with the port open.
    auto port = std::make_shared<testkit::FakePort>();
    // Every line comes back echoed before its OK, which per the comment above makes the wake-up
    // fail while the port stays open.
    port->SetResponder([](const std::string& line) { return line + "\r\n\r\nOK\r\n"; });
    // For this scope, any port name opens the same fake port.
    serial::ScopedPortFactory factory([&](const std::string&) { return port; });
    CEcholetDlg d;
    d.OnPlayom();
    EXPECT_TRUE(d.Com().IsOpen());
    EXPECT_FALSE(port->Closed());
    // reject must close the port that the failed Playom left open.
    d.reject();
    EXPECT_TRUE(port->Closed());
    EXPECT_FALSE(d.Com().IsOpen());
}

TEST(EcholetCommandLine, ArgumentsMakeTheTextTheShellWouldPass) {
    char prog[] = "echolet", a[] = "/home/me/My Files/hello.gsm", b[] = "x.wav", q[] = "\"/tmp/q.gsm\"";
    char* one[] = {prog, a, nullptr};
    char* two[] = {prog, b, a, nullptr};
    char* quoted[] = {prog, q, nullptr};
    char* none[] = {prog, nullptr};
    // Arguments after the program name are joined with spaces, one containing a space gets quotes,
    // an already quoted one passes unchanged, and no arguments give "".
    EXPECT_EQ(CommandLineOf(2, one), "\"/home/me/My Files/hello.gsm\"");
    EXPECT_EQ(CommandLineOf(3, two), "x.wav \"/home/me/My Files/hello.gsm\"");
    EXPECT_EQ(CommandLineOf(2, quoted), "\"/tmp/q.gsm\"");
    EXPECT_EQ(CommandLineOf(1, none), "");
}

}  // namespace
}  // namespace echolet
