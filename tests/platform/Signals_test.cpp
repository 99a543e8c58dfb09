#include "platform/Signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "platform/Ui.h"

#include "tests/testkit/App.h"

namespace {

// One application object for the tests, gone before the process ends.
const bool kApp = testkit::AppForEveryTest();

// A dialog that its Escape and frame do not end: only its own work may.
class TNotice : public QDialog {
public:
    void reject() override {}
};

int PumpUntil(const int& Calls, int Want) {
    QElapsedTimer t;
    t.start();
    while (Calls < Want && t.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return Calls;
}

TEST(SignalsTest, TerminationSignalsReachTheHandlerOnTheLoopNotInTheSignal) {
    int calls = 0;
    termsignals::OnTerminate([&] { ++calls; });
    const int before = termsignals::TerminateCount();
    ASSERT_EQ(raise(SIGTERM), 0);
    // Nothing runs inside the signal handler itself: only the loop calls it.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(PumpUntil(calls, 1), 1);
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(PumpUntil(calls, 2), 2);
    EXPECT_EQ(termsignals::TerminateCount(), before + 2);
    // A new handler replaces the old one.
    int other = 0;
    termsignals::OnTerminate([&] { ++other; });
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(PumpUntil(other, 1), 1);
    EXPECT_EQ(calls, 2);
    termsignals::RestoreDefaults();
    struct sigaction now {};
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(SignalsTest, WhatIsOpenWhenTheSignalComesEndsFirstThenTheHandlerAndWhatOpensLaterEndsAtOnce) {
    const auto qt = ui::MakeQtUi();
    std::vector<std::string> heard;
    // The program's own window is a dialog, as Murmel's and Echolet's are:
    // it is left to the handler.
    TNotice program;
    termsignals::OnTerminate(
        [&] {
            heard.push_back(QApplication::activeModalWidget() == &program ? "handler, only the program's window open"
                                                                         : "handler, something else open");
            program.done(QDialog::Accepted);
        },
        &program);
    EXPECT_FALSE(termsignals::Terminating());
    // Over it a dialog that refuses Escape, and over that a box; the signal
    // comes while all three are open.
    QTimer::singleShot(0, &program, [&] {
        TNotice notice;
        QTimer::singleShot(0, &notice, [&] {
            QTimer::singleShot(50, [] { raise(SIGTERM); });
            heard.push_back("box answered " + std::to_string(qt->MessageBox({"Erase all?", "Murmel", ui::MbYesNo,
                                                                              ui::IconQuestion, 0})));
        });
        heard.push_back("dialog ended " + std::to_string(notice.exec()));
    });
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(program.exec(), QDialog::Accepted);
    EXPECT_LT(took.elapsed(), 3000);
    // The box and the dialog ended as their frames end them, and what asked
    // for them went on; then the handler closed the program's window.
    EXPECT_EQ(heard, (std::vector<std::string>{"box answered " + std::to_string(ui::IdNo), "dialog ended 0",
                                               "handler, only the program's window open"}));
    EXPECT_TRUE(termsignals::Terminating());
    // From now on nothing holds the program up: the seam shows no box or file
    // dialog, and a dialog's or a menu's own loop returns at once.
    took.restart();
    EXPECT_EQ(qt->MessageBox({"Saved.", "Echolet", ui::MbOk, ui::IconInformation, 0}), ui::IdOk);
    EXPECT_EQ(qt->MessageBox({"Retry?", "Pellow", ui::MbRetryCancel, ui::IconError, 0}), ui::IdCancel);
    EXPECT_FALSE(qt->OpenFile({}).has_value());
    EXPECT_FALSE(qt->SaveFile({}).has_value());
    EXPECT_FALSE(qt->BrowseFolder("Folder", "/").has_value());
    TNotice later;
    EXPECT_EQ(later.exec(), QDialog::Rejected);
    QMenu menu;
    menu.addAction("Close");
    EXPECT_EQ(menu.exec(QPoint(10, 10)), nullptr);
    EXPECT_LT(took.elapsed(), 3000);
    // Back to normal.
    termsignals::RestoreDefaults();
    EXPECT_FALSE(termsignals::Terminating());
    TNotice normal;
    QTimer::singleShot(100, &normal, [&] { normal.done(QDialog::Accepted); });
    EXPECT_EQ(normal.exec(), QDialog::Accepted);
}

TEST(SignalsTest, WithNothingOpenTheHandlerRunsAtOnce) {
    int calls = 0;
    QWidget main;
    main.show();
    termsignals::OnTerminate([&] {
        ++calls;
        main.close();
    });
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(PumpUntil(calls, 1), 1);
    EXPECT_FALSE(main.isVisible());
    termsignals::RestoreDefaults();
}

}  // namespace
