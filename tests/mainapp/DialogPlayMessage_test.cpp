// The playing dialog: the 3Com family plays a voice mail on the simulator and
// the test drives the dialog's 100 ms timer itself, so no test waits for a
// message's real length.
#include "mainapp/DialogPlayMessage.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "support/WndProp.h"
#include "tests/mainapp/Sim3comForms.h"

using formstest::FormDialogs;
using formstest::Tick;
using formstest::TickUntilClosed;
using formstest::WhenShown;
using sim3comtest::Rig;

namespace {

// Three messages in the simulator's script, 65, 0 and 3 seconds long, played as numbers 1, 2 and
// 3.
const char* const kMessages = R"([message]
seconds = 65
[message]
seconds = 0
[message]
seconds = 3
)";

std::string Text(const QLabel* L) { return L->text().toStdString(); }

TEST(DialogPlayMessage, HasTheControlsAndTextsOfTheForm) {
    testkit::TempHome home;  // its placement is saved when it goes
    TFormPlayingMessage d;
    EXPECT_EQ(d.objectName(), "FormPlayingMessage");
    EXPECT_EQ(d.windowTitle(), "Playing Message");
    EXPECT_EQ(Text(d.findChild<QLabel*>("LabelMsgNo")), "Playing Msg# ");
    EXPECT_EQ(Text(d.findChild<QLabel*>("LabelTotalTime")), "Total Time:");
    EXPECT_EQ(Text(d.findChild<QLabel*>("LabelCurTime")), "Current Time:");
    ASSERT_NE(d.findChild<QLabel*>("LabelValueTotalTime"), nullptr);
    ASSERT_NE(d.findChild<QLabel*>("LabelValueCurTime"), nullptr);
    ASSERT_NE(d.findChild<QProgressBar*>("ProgressBarTime"), nullptr);
    EXPECT_EQ(d.findChild<QPushButton*>("ButtonAbbrechen")->text(), "&Stop");
    auto* timer = d.findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    // One tick every 100 ms, so a message of s seconds runs 10 * s ticks.
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_FALSE(timer->isActive());
    // The placement component comes first among the form's children, so it
    // saves while the controls still stand.
    auto* placement = d.findChild<TWndProp*>("WndPropPlayingMessage");
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(d.children().front(), placement);
    EXPECT_EQ(placement->Key(), "SOFTWARE\\Norvale\\Pellow\\Version 0.50\\PlayingMessage");
    EXPECT_EQ(placement->Section(), "Form");
    EXPECT_EQ(placement->Options(), wpAllProperties);
    // The bar counts ticks from 0, and each message sets its own maximum.
    EXPECT_EQ(d.ProgressBarTime->minimum(), 0);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(d.windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(DialogPlayMessage, RunsForTheMessagesLengthAndThenSendsAt) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    TFormPlayingMessage& d = dialogs.play;
    int ticks = 0;
    std::string atSixAndAHalf, total, msgNo;
    bool timerRan = false;
    int startPosition = -1;
    // The checks inside run while PlayMsg has the dialog open, and the checks after PlayMsg run
    // once it has closed.
    WhenShown([&] {
        timerRan = d.Timer1->isActive();
        startPosition = d.Position();
        total = Text(d.LabelValueTotalTime);
        msgNo = Text(d.LabelMsgNo);
        EXPECT_EQ(Text(d.LabelValueCurTime), "0");
        // Ticks are driven by hand, so the 65 seconds take no real time; 1000 lies above the 650
        // ticks expected.
        ticks = TickUntilClosed(d, 1000, [&](int t) {
            // Tick 65 is 6.5 seconds, which the current-time label shows cut down to 00:06.
            if (t == 65) atSixAndAHalf = Text(d.LabelValueCurTime);
        });
    });
    r.modem.PlayMsg(1);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(startPosition, 0);
    // 65 seconds at 10 ticks a second give a maximum of 650, and the dialog closes as the position
    // reaches it.
    EXPECT_EQ(d.ProgressBarTime->maximum(), 650);
    EXPECT_EQ(ticks, 650);
    EXPECT_EQ(d.Position(), 650);
    EXPECT_EQ(total, "01:05");
    EXPECT_EQ(msgNo, "Playing Message #1");
    EXPECT_EQ(atSixAndAHalf, "00:06");
    // Running to the end closes with mrOk, while the Stop button and closing the window give
    // mrCancel.
    EXPECT_EQ(dialogs.play.result(), mrOk);
    EXPECT_FALSE(d.Timer1->isActive());
    // Closing sends AT, which ends the playback; PlayMsg's own AT follows.
    const std::string log = r.log.Text();
    const auto closing = log.find("###Stop playing (3)");
    ASSERT_NE(closing, std::string::npos);
    EXPECT_NE(log.find("<- \"AT<13><10>\"", closing), std::string::npos);
    // There is no "(2)" line, which appears in the log only when Stop is clicked.
    EXPECT_EQ(log.find("###Stop playing (2)"), std::string::npos);
    EXPECT_NE(log.find("###Stop playing\r\n", closing), std::string::npos);
    EXPECT_TRUE(r.WaitReceived("playing stopped"));
}

TEST(DialogPlayMessage, AMessageOfNoLengthClosesAtTheFirstTick) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    int ticks = 0;
    WhenShown([&] { ticks = TickUntilClosed(dialogs.play, 10); });
    r.modem.PlayMsg(2);
    // A 0-second message sets the maximum to 0, yet the dialog closes only at its first tick.
    EXPECT_EQ(dialogs.play.ProgressBarTime->maximum(), 0);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(dialogs.play.result(), mrOk);
}

TEST(DialogPlayMessage, StopSendsALineEndThenAtAndEndsWithCancel) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    TFormPlayingMessage& d = dialogs.play;
    WhenShown([&] {
        Tick(d, 20);
        QTest::mouseClick(d.ButtonAbbrechen, Qt::LeftButton);
    });
    r.modem.PlayMsg(1);
    EXPECT_EQ(dialogs.play.result(), mrCancel);
    // The position stays where the click came, after 20 ticks.
    EXPECT_EQ(d.Position(), 20);
    EXPECT_FALSE(d.isVisible());
    const std::string log = r.log.Text();
    const auto stop = log.find("###Stop playing (2)");
    ASSERT_NE(stop, std::string::npos);
    // The line end is searched for after the "(2)" marker, and it must come before the "(3)"
    // closing step.
    const auto lineEnd = log.find("<- \"<13><10>\"", stop);
    const auto closing = log.find("###Stop playing (3)", stop);
    ASSERT_NE(lineEnd, std::string::npos);
    ASSERT_NE(closing, std::string::npos);
    EXPECT_LT(lineEnd, closing);
    EXPECT_NE(log.find("<- \"AT<13><10>\"", closing), std::string::npos);
    // Once: the closing command is not sent again for the click after the hide.
    EXPECT_EQ(log.find("###Stop playing (3)", closing + 1), std::string::npos);
    EXPECT_TRUE(r.WaitReceived("playing stopped"));
}

TEST(DialogPlayMessage, ARightButtonReleaseOnStopStillEndsTheRun) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    // No tick comes before the click, so the run ends at once for message 3.
    WhenShown([&] { QTest::mouseClick(dialogs.play.ButtonAbbrechen, Qt::RightButton); });
    r.modem.PlayMsg(3);
    EXPECT_EQ(dialogs.play.result(), mrCancel);
    const std::string log = r.log.Text();
    EXPECT_NE(log.find("###Stop playing (2)"), std::string::npos);
    EXPECT_NE(log.find("###Stop playing (3)"), std::string::npos);
}

TEST(DialogPlayMessage, ClosingTheWindowCancelsAndSendsAt) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    // close() takes the same way as Stop, both for the result and for the closing AT.
    WhenShown([&] { dialogs.play.close(); });
    r.modem.PlayMsg(3);
    EXPECT_EQ(dialogs.play.result(), mrCancel);
    EXPECT_NE(r.log.Text().find("###Stop playing (3)"), std::string::npos);
}

TEST(DialogPlayMessage, EveryShowingStartsAgainAtZero) {
    Rig r(kMessages);
    r.modem.Refresh();
    FormDialogs dialogs;
    WhenShown([&] {
        // Five ticks move the position to 5, and it is still 5 after the dialog closes.
        Tick(dialogs.play, 5);
        dialogs.play.close();
    });
    r.modem.PlayMsg(3);
    EXPECT_EQ(dialogs.play.Position(), 5);
    int first = -1;
    WhenShown([&] {
        // This is read as soon as the second showing begins, and the five ticks from before are
        // gone.
        first = dialogs.play.Position();
        dialogs.play.close();
    });
    r.modem.PlayMsg(3);
    EXPECT_EQ(first, 0);
}

TEST(DialogPlayMessage, TheTimeShowsMinutesAndSecondsOfTheTimeText) {
    // Seconds are split into minutes and seconds, so 65 is 01:05 and 3599 is 59:59.
    EXPECT_EQ(PlayTimeText(0), "00:00");
    EXPECT_EQ(PlayTimeText(65), "01:05");
    EXPECT_EQ(PlayTimeText(3599), "59:59");
}

}  // namespace

// The shared helper checks that the play dialog keeps its placement under PlayingMessage, using
// LabelMsgNo.
TEST(DialogPlayMessage, KeepsItsPlacementUnderItsKey) {
    formstest::ExpectPlacementKept<TFormPlayingMessage>("SOFTWARE\\Norvale\\Pellow\\Version 0.50\\PlayingMessage",
                                               "LabelMsgNo");
}
