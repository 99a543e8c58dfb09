// The tray dialog's playback on the null sound device, its buttons, the
// message information, copy, drag and the mail of the current file, and the
// refresh of its controls.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QJsonArray>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <filesystem>

#include "murmel/MurmelDlg.h"
#include "murmel/MurmelPictures.h"
#include "platform/FileClipboard.h"
#include "tests/murmel/MurmelDlgKit.h"

namespace {

using namespace murmel;

// Each test opens the dialog through the kit with Autocheck and Autoplay off, so nothing plays
// until a test calls for it.
class Playback : public dlgkit::DialogTest {
protected:
    // The dialog with files 1 to Count written and announced as new.
    CMurmelDlg& WithMessages(int Count, unsigned Ms = 3000) {
        // The files exist before Open, so the dialog finds them at start. AnnounceWritten then
        // reports all Count of them as new and written, which makes file 1 the first new message.
        for (int n = 1; n <= Count; ++n) WriteMessage(n, Ms);
        auto& d = Open();
        AnnounceWritten(0, Count);
        return d;
    }
    // Waits for the done notices of the device to be handled.
    void Settle() { Pump(150); }
};

// The 300-ms files run out well within the 3000-ms waits, so each done notice moves on to the next
// file. OnOpen shows the window, and that is what keeps file 3 current once the newest ends.
TEST_F(Playback, AMessageThatRunsOutPlaysTheNextUpToTheNewest) {
    auto& d = WithMessages(3, 300);
    d.OnOpen();
    d.OnPlay();
    EXPECT_EQ(d.Current(), 1);
    EXPECT_TRUE(d.Playing());
    ASSERT_TRUE(PumpUntil([&] { return d.Current() == 2; }, 3000));
    EXPECT_TRUE(d.Playing());
    ASSERT_TRUE(PumpUntil([&] { return d.Current() == 3; }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return !d.Playing(); }, 3000));
    EXPECT_EQ(d.Current(), 3) << "the window is shown: the newest stays current";
}

// Without OnOpen the window stays hidden. Before 2 and Fresh 2 make file 3 the first new message,
// so when the newest, file 4, runs out, the current file goes back to 3.
TEST_F(Playback, AtTheNewestWhileHiddenItGoesBackToTheFirstNewMessage) {
    for (int n = 1; n <= 4; ++n) WriteMessage(n, 300);
    auto& d = Open();
    AnnounceWritten(2, 2);  // 3 and 4 are new
    // OnMinus(1) plays the newest file.
    d.OnMinus(1);
    EXPECT_EQ(d.Current(), 4);
    ASSERT_TRUE(PumpUntil([&] { return !d.Playing(); }, 3000));
    EXPECT_EQ(d.Current(), 3);
}

// The 3000-ms file is still playing when Stop comes, so the done notice that Settle lets through
// must not start file 2.
TEST_F(Playback, StopIgnoresTheDoneNoticeThatFollows) {
    auto& d = WithMessages(3);
    d.OnOpen();
    d.OnPlay();
    ASSERT_TRUE(d.Playing());
    d.OnStop();
    EXPECT_FALSE(d.Playing());
    Settle();
    EXPECT_FALSE(d.Playing()) << "the next message does not start";
    EXPECT_EQ(d.Current(), 1);
}

TEST_F(Playback, TwoPlaybacksEndedBeforeTheirNoticesComeStartNothing) {
    auto& d = WithMessages(3);
    d.OnOpen();
    d.OnPlay();
    // With three files, Minus k goes to the newest less k-1, here 3 - 1 = 2.
    d.OnMinus(2);  // ends the first playback
    EXPECT_EQ(d.Current(), 2);
    d.OnStop();  // ends the second before either notice is handled
    Settle();
    EXPECT_FALSE(d.Playing());
    EXPECT_EQ(d.Current(), 2);
}

// With 600-ms files, the Pump(900) after pausing at 100 ms would let file 1 run out if the pause
// did not hold it.
TEST_F(Playback, PauseHoldsAndPlayGoesOn) {
    auto& d = WithMessages(3, 600);
    d.OnOpen();
    d.OnPlay();
    Pump(100);
    d.OnPause();
    EXPECT_TRUE(d.Paused());
    // The buttons' icons are compared as rendered 24-pixel images against the bitmaps expected for
    // each state.
    EXPECT_TRUE(Button("Pause")->icon().pixmap(24).toImage() == QIcon(ButtonBitmap(139)).pixmap(24).toImage());
    EXPECT_TRUE(Button("Play")->icon().pixmap(24).toImage() == QIcon(ButtonBitmap(131)).pixmap(24).toImage());
    Pump(900);
    EXPECT_EQ(d.Current(), 1) << "a paused message does not run out";
    d.OnPlay();
    EXPECT_FALSE(d.Paused());
    EXPECT_TRUE(Button("Play")->icon().pixmap(24).toImage() == QIcon(ButtonBitmap(138)).pixmap(24).toImage());
    ASSERT_TRUE(PumpUntil([&] { return d.Current() == 2; }, 3000));
    d.OnPause();
    d.OnSkipnext();
    EXPECT_EQ(d.Current(), 3);
    EXPECT_FALSE(d.Playing()) << "skipping while paused ends the playback";
    d.OnPause();
    EXPECT_FALSE(d.Paused()) << "pause with nothing playing does nothing";
}

// Twelve new messages are at least ten, so every Minus button is enabled. Minus10 gives 12 - 9 =
// 3, and the counter label shows the negative offset.
TEST_F(Playback, MinusPlaysTheNewestAndTheOnesBefore) {
    auto& d = WithMessages(12, 2000);
    for (int k = 1; k <= 10; ++k) EXPECT_TRUE(Button(("Minus" + std::to_string(k)).c_str())->isEnabled()) << k;
    Click("Minus1");
    EXPECT_EQ(d.Current(), 12);
    EXPECT_EQ(Text("Counter"), "-1");
    Click("Minus10");
    EXPECT_EQ(d.Current(), 3);
    EXPECT_EQ(Text("Counter"), "-10");
    EXPECT_TRUE(d.Playing());
    Close();
    for (int n = 13; n <= 15; ++n) WriteMessage(n, 2000);
    // With Counter at 13, the reopened dialog takes 12 as its newest. The announce of 3 after 12
    // covers files 13 to 15, so Minus1 to Minus3 are enabled and Minus4 is not.
    WriteProfileInt(kOptions, "Counter", 13);
    Open();
    AnnounceWritten(12, 3);
    EXPECT_TRUE(Button("Minus3")->isEnabled());
    EXPECT_FALSE(Button("Minus4")->isEnabled()) << "as many buttons as new messages";
}

// Two messages are announced but only file 1 exists, so Minus1 aims at file 2, which is not yet
// written. The dialog records 2 as pending and waits.
TEST_F(Playback, MinusOneWhileTheNewestIsStillComingWaitsForIt) {
    WriteMessage(1, 1000);
    auto& d = Open();
    Announce(0, 2);  // two new, none written yet
    d.OnOpen();
    Click("Minus1");
    EXPECT_EQ(d.Pending(), 2);
    EXPECT_EQ(d.Current(), 2);
    EXPECT_FALSE(d.Playing());
    EXPECT_EQ(Text("Info"), "Waiting for message.");
    EXPECT_TRUE(Button("Play")->icon().pixmap(24).toImage() == QIcon(ButtonBitmap(138)).pixmap(24).toImage())
        << "waiting counts as playing";
    // A ready notice for another number leaves the wait as it is. Only the notice for file 2
    // starts playback and sets the pending number back to -1.
    d.OnMessageready(0, 1);
    EXPECT_FALSE(d.Playing()) << "message 1 is not the one waited for";
    WriteMessage(2, 1000);
    d.OnMessageready(0, 2);
    EXPECT_TRUE(d.Playing());
    EXPECT_EQ(d.Pending(), -1);
    EXPECT_NE(Text("Info").find("Voic0002.wav"), std::string::npos);
}

// No file is written when Minus1 is clicked, so the wait is certain. Pause then drops it without
// entering the paused state, and the later ready notice for file 1 finds nothing waiting.
TEST_F(Playback, PauseWhileWaitingCancelsTheWait) {
    auto& d = Open();
    Announce(0, 1);
    Click("Minus1");
    ASSERT_EQ(d.Pending(), 1);
    Click("Pause");
    EXPECT_EQ(d.Pending(), -1);
    EXPECT_FALSE(d.Paused());
    EXPECT_NE(Text("Info"), "Waiting for message.");
    WriteMessage(1, 1000);
    d.OnMessageready(0, 1);
    EXPECT_FALSE(d.Playing());
}

// Files 1 and 2 are written and file 3 is announced but not written, so Minus1 waits for 3.
// playmessage returns 0 for 0 and for 4, and the call with 0 also clears the wait. It returns 1
// for the existing file 2.
TEST_F(Playback, NumbersOutsideTheMessagesPlayNothingAndCancelAWait) {
    auto& d = WithMessages(2);
    Announce(2, 1);
    d.OnMinus(1);
    ASSERT_EQ(d.Pending(), 3);
    EXPECT_EQ(d.playmessage(0), 0);
    EXPECT_EQ(d.Pending(), -1);
    EXPECT_EQ(d.playmessage(4), 0);
    EXPECT_FALSE(d.Playing());
    EXPECT_EQ(d.playmessage(2), 1);
    EXPECT_TRUE(d.Playing());
}

// Each file fails in a different way, and every failure is silent: playmessage returns 0 and no
// box appears.
TEST_F(Playback, MissingShortOrUnplayableFilesLeaveTheDialogIdle) {
    auto& d = WithMessages(3);
    std::filesystem::remove(Wav(1));
    EXPECT_EQ(d.playmessage(1), 0);
    testkit::WriteFile(Wav(2), "RIFF");
    EXPECT_EQ(d.playmessage(2), 0) << "shorter than its header";
    std::string gsm = testkit::MessageWavMs(500);
    // Byte 20 of an otherwise valid header is overwritten, which makes the file one the dialog
    // does not play.
    gsm[20] = 0x31;
    testkit::WriteFile(Wav(3), gsm);
    EXPECT_EQ(d.playmessage(3), 0);
    EXPECT_FALSE(d.Playing());
    EXPECT_TRUE(Prompts().empty());
}

// What stands under a message file's name may be no message file: a folder
// (whose read once aborted the program), a link to an endless device, a FIFO
// no one writes (whose open once held the dialog), a file longer than the
// modem's memory could have held. None is played and none holds the dialog.
TEST_F(Playback, AFolderADeviceAFifoOrAnOversizedFileUnderTheNameIsNotPlayed) {
    auto& d = WithMessages(4);
    const std::string wav1 = Wav(1), wav2 = Wav(2), wav3 = Wav(3), wav4 = Wav(4);
    // The first three names are freed so that a folder, a symlink and a FIFO can take them. File 4
    // stays and is only made longer.
    for (const std::string& w : {wav1, wav2, wav3}) std::filesystem::remove(w);
    std::filesystem::create_directory(wav1);
    std::filesystem::create_symlink("/dev/zero", wav2);
    // Opening a FIFO for reading blocks until a writer comes, and none comes here. The two-second
    // bound on each call shows the dialog does not wait on it.
    ASSERT_EQ(mkfifo(wav3.c_str(), 0600), 0);
    // 21 million bytes: 11 minutes of sound, more than the whole memory.
    std::filesystem::resize_file(wav4, 21000000);
    for (int n = 1; n <= 4; ++n) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(d.playmessage(n), 0) << n;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << n;
    }
    EXPECT_FALSE(d.Playing());
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(Playback, WithoutASoundDeviceNothingPlaysAndNothingHangs) {
    // The environment points the sound device at one that is not there. OnPlay must return within
    // two seconds without playing or showing a box.
    testkit::ScopedEnv none("PELLOW_AUDIO_DEVICE", "hw:97");
    auto& d = WithMessages(2);
    QElapsedTimer t;
    t.start();
    d.OnPlay();
    EXPECT_FALSE(d.Playing());
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(Prompts().empty());
}

// Counter 41 makes file 40 the newest and current. Skip previous tries at most 31 numbers below
// the current one, which from 40 is 39 down to 9. With 8 to 39 missing it stays at 40, and once
// file 9 exists it lands there.
TEST_F(Playback, SkipGoesOverDeletedFilesAndSkipPreviousGivesUpAfter31) {
    for (int n : {1, 4, 5, 40}) WriteMessage(n, 2000);
    WriteProfileInt(kOptions, "Counter", 41);
    auto& d = Open();
    EXPECT_EQ(d.Current(), 40);
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 40) << "8 to 39 are missing: 32 numbers";
    WriteMessage(9, 2000);
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 9) << "the 31st number below";
    EXPECT_FALSE(d.Playing()) << "nothing played, so nothing starts";
    // From 9, the missing 8, 7 and 6 are passed over to reach 5.
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 5);
    d.OnPlay();
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 4);
    EXPECT_TRUE(d.Playing()) << "a playing skip plays the one skipped to";
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 1);
    // Nothing lies below 1, so the current file stays where it is.
    Click("SkipPrevious");
    EXPECT_EQ(d.Current(), 1);
    Click("SkipNext");
    EXPECT_EQ(d.Current(), 4);
    std::filesystem::remove(Wav(5));
    std::filesystem::remove(Wav(9));
    // With 5 and 9 gone, skip next passes 35 missing numbers from 4 to reach 40, more than the 31
    // that skip previous allows.
    Click("SkipNext");
    EXPECT_EQ(d.Current(), 40);
    Click("SkipNext");
    EXPECT_EQ(d.Current(), 40) << "nothing after the newest";
}

// The sizes follow 44 header bytes plus 16000 per second. 65000 ms gives 1040044 bytes, 65 s and
// 1040044 / 1024 = 1015 KB. 2500 ms shows as 2 s because the seconds round down. Files stamped at
// second 0 or 1 show their time as unknown.
TEST_F(Playback, TheInformationTextOfTheCurrentMessage) {
    WriteMessage(1, 5000, 0);
    WriteMessage(2, 2500, 1);
    WriteMessage(3, 65000, 42);
    WriteProfileInt(kOptions, "Counter", 4);
    auto& d = Open();
    EXPECT_EQ(d.GetMessageInfo(3), "Time:   10.12.2026,  09:05:42\nDuration:  65 s  ( 1015 KB )\n" + Wav(3));
    EXPECT_EQ(Text("Info"), d.GetMessageInfo(3));
    EXPECT_EQ(d.GetMessageInfo(1), "Time:  unknown\nDuration:  5 s  ( 78 KB )\n" + Wav(1));
    EXPECT_EQ(d.GetMessageInfo(2), "Time:  unknown\nDuration:  2 s  ( 39 KB )\n" + Wav(2));
    // File 4 does not exist, so its text is empty.
    EXPECT_EQ(d.GetMessageInfo(4), "");
    std::filesystem::create_directories(Wav(5));
    EXPECT_EQ(d.GetMessageInfo(5), "") << "a folder is no message";
    // The Path option is where the files are looked up. A 250-character folder name pushes the
    // full name of file 3 past the limit.
    WriteProfileString(kOptions, "Path", home.Path() + "/" + std::string(250, 'p'));
    EXPECT_EQ(d.GetMessageInfo(3), "") << "a path over 260 characters";
}

TEST_F(Playback, ALongPathLosesItsMiddleAndKeepsTheFileName) {
    auto& d = WithMessages(1);
    // The label's tooltip keeps the whole text, while the lines shown may be shortened.
    auto* info = d.findChild<QLabel*>("Info");
    EXPECT_EQ(info->toolTip(), info->text()) << "the whole text";
    const QFontMetrics fm(info->font());
    const QString path = "/home/anna/" + QString(60, 'x') + "/Voic0001.wav";
    const QString text = "Time:  unknown\nDuration:  3 s  ( 46 KB )\n" + path;
    // Twice the width of the duration line leaves the first two lines whole but not the
    // 60-character path. Only the third line is shortened, and it keeps its start and the file
    // name.
    const int width = fm.horizontalAdvance("Duration:  3 s  ( 46 KB )") * 2;
    const QStringList lines = FittedLines(text, fm, width);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "Time:  unknown");
    EXPECT_EQ(lines[1], "Duration:  3 s  ( 46 KB )");
    EXPECT_LE(fm.horizontalAdvance(lines[2]), width);
    EXPECT_TRUE(lines[2].startsWith("/home/anna/")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("/Voic0001.wav")) << lines[2].toStdString();
    // One pixel more than the path's own width is enough for it to stay unchanged.
    EXPECT_EQ(FittedLines(text, fm, fm.horizontalAdvance(path) + 1)[2], path) << "a line that fits stays whole";
}

// File 2 is removed before OnMinus(2), which goes to file 1, and then file 1 is removed too. The
// first Copy therefore has no file and leaves the clipboard's text as it was.
TEST_F(Playback, CopyPutsTheCurrentFileOnTheClipboard) {
    auto& d = WithMessages(2);
    QApplication::clipboard()->setText("before");
    std::filesystem::remove(Wav(2));
    d.OnMinus(2);
    std::filesystem::remove(Wav(1));
    Click("Copy");
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before") << "a missing file fails silently";
    WriteMessage(1, 1000);
    Click("Copy");
    // Once file 1 exists again, the clipboard carries it as a single local-file URL together with
    // the copied-files format.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), Wav(1));
    EXPECT_TRUE(data->hasFormat("x-special/gnome-copied-files"));
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(Playback, PressingOnTheWindowDragsThePathOfTheCurrentFile) {
    auto& d = WithMessages(2);
    d.OnOpen();
    std::vector<std::string> dragged;
    // The drag runner is swapped for a recorder that returns IgnoreAction, so no real drag starts.
    // The earlier runner is put back before the checks.
    auto previous = fileclip::SetDragRunner([&](QObject*, QMimeData* data, Qt::DropActions allowed) {
        dragged.push_back(data->text().toStdString());
        EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
        return Qt::IgnoreAction;
    });
    // Of the five presses, the left presses on the window and on the Status label drag, while the
    // Stop button and the right button do not. The last press drags even though file 1 was just
    // removed.
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mousePress(d.findChild<QLabel*>("Status"), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mousePress(Button("Stop"), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseRelease(Button("Stop"), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mousePress(&d, Qt::RightButton, {}, QPoint(3, 3));
    std::filesystem::remove(Wav(1));
    QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(3, 3));
    fileclip::SetDragRunner(previous);
    EXPECT_EQ(dragged, (std::vector<std::string>{Wav(1), Wav(1), Wav(1)}))
        << "the window and its texts drag, a button does not; the file need not exist";
}

TEST_F(Playback, SendOpensTheMailProgramWithTheFile) {
    // The fake composer is written into bin and PATH starts there, so Send finds it. The recorded
    // arguments show the subject, the body and the attachment, which is file 2 after OnMinus(2)
    // from the newest, file 3.
    testkit::WriteFakeComposer(bin, 0);
    testkit::ScopedEnv path("PATH", bin + ":/usr/bin:/bin");
    auto& d = WithMessages(3);
    d.OnMinus(2);
    Click("Send");
    const auto runs = testkit::ComposerRuns(bin);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"--utf8", "--subject", "Murmel", "--body", "Murmel in Attachment",
                                                 "--attach", Wav(2)}));
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(Playback, SendWithoutAMailRouteOrAFailingOneShowsTheMailBox) {
    testkit::ScopedEnv path("PATH", bin);
    // PATH holds only bin, where no composer exists yet, and the sendmail variable names a missing
    // file, so MapiAvailable reports 0. After the composer written with 4 appears it reports 1,
    // yet both sends end in the same error box.
    testkit::ScopedEnv noSendmail("PELLOW_SENDMAIL", home.Path() + "/nothing");
    EXPECT_EQ(MapiAvailable(), 0);
    WithMessages(1);
    Click("Send");
    testkit::WriteFakeComposer(bin, 4);
    EXPECT_EQ(MapiAvailable(), 1);
    Click("Send");
    const auto p = Prompts();
    ASSERT_EQ(p.size(), 2u);
    for (const auto& box : p) {
        EXPECT_EQ(box.kind, "error");
        EXPECT_EQ(box.caption, "Murmel");
        EXPECT_EQ(box.text, "Error sending file.\n\nSimple-Mapi Client required for sending messages.");
    }
}

// Announce(5, 0, 12, 3, 2) reports no new messages, 12 percent used, 3 voice messages and 2 faxes.
// The status line counts 3 + 2 = 5 messages.
TEST_F(Playback, TheStatusLineAndTheTrayFollowTheChecks) {
    auto& d = Open();
    EXPECT_EQ(Text("Status"), "Ready");
    Announce(5, 0, 12, 3, 2);
    EXPECT_EQ(Text("Status"), "No new Messages.   (12% modem-memory used: 5 Messages)");
    EXPECT_EQ(Tip(), "Murmel: no new messages");
    // The fax notice adds ", fax" to the tip and changes the tray icon.
    d.OnNewmessagesfax(0, 2);
    EXPECT_EQ(Tip(), "Murmel: no new messages, fax");
    EXPECT_EQ(d.TrayIconShown(), 137);
    // The deleting notice puts its part before the memory part of the same line.
    d.OnDeletingmemory(0, 0);
    EXPECT_EQ(Text("Status"), "No new Messages.   (Deleting modem-memory)   (12% modem-memory used: 5 Messages)");
}

}  // namespace
