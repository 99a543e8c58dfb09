/*
 * Shows the progress of a voice message the modem plays by counting 100 ms ticks up to a maximum;
 * it reads nothing back. The caller calls Prepare for the maximum, the texts and the channel, then
 * ShowModal, which centres the dialog and runs exec. The show and hide events start and stop the
 * tick. A run ends with mrOk when the count reaches the maximum, and with mrCancel from Stop,
 * Escape or the close box. done sends the closing AT once per run, tracked by running_, and Stop's
 * mouse release first sends a line end and hides the dialog.
 */
#include "mainapp/DialogPlayMessage.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <QHideEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "mainapp/Globals.h"
#include "platform/QtUi.h"
#include "modem/CommClass.h"
#include "modem/ModemDialogs.h"
#include "platform/App.h"
#include "platform/Checked.h"
#include "support/WndProp.h"

namespace {
// The label is a child of Parent, so Qt deletes it with the dialog.
QLabel* MakeLabel(QWidget* Parent, const char* Name, const char* Caption) {
    auto* label = new QLabel(Caption, Parent);
    label->setObjectName(Name);
    return label;
}
}  // namespace

TFormPlayingMessage::TFormPlayingMessage(QWidget* Owner) : QDialog(Owner) {
    // First, so that it saves the placement while the controls still stand.
    WndPropPlayingMessage = new TWndProp(this);
    WndPropPlayingMessage->setObjectName("WndPropPlayingMessage");
    WndPropPlayingMessage->SetSection("Form");
    WndPropPlayingMessage->SetOptions(wpAllProperties);
    setObjectName("FormPlayingMessage");
    setWindowTitle("Playing Message");
    // Only the system menu among the border icons.
    setWindowFlags(ui::DialogFrame(true));

    LabelMsgNo = MakeLabel(this, "LabelMsgNo", "Playing Msg# ");
    LabelTotalTime = MakeLabel(this, "LabelTotalTime", "Total Time:");
    LabelValueTotalTime = MakeLabel(this, "LabelValueTotalTime", "");
    LabelCurTime = MakeLabel(this, "LabelCurTime", "Current Time:");
    LabelValueCurTime = MakeLabel(this, "LabelValueCurTime", "");
    ProgressBarTime = new QProgressBar(this);
    ProgressBarTime->setObjectName("ProgressBarTime");
    ProgressBarTime->setTextVisible(false);
    // A range of 0 to 0 makes Qt draw a busy indicator; SetMax, called from Prepare, gives the
    // real range.
    ProgressBarTime->setRange(0, 0);
    ButtonAbbrechen = new QPushButton("&Stop", this);
    ButtonAbbrechen->setObjectName("ButtonAbbrechen");
    // The dialog filters the button's events, so eventFilter sees the mouse release before the
    // button turns it into clicked.
    ButtonAbbrechen->installEventFilter(this);
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // At 100 ms per tick the count is in tenths of a second, which Timer1Timer divides by 10 for
    // the shown time.
    Timer1->setInterval(TimerInterval);

    auto* grid = new QGridLayout(this);
    grid->addWidget(LabelMsgNo, 0, 0, 1, 2);
    grid->addWidget(LabelTotalTime, 1, 0);
    grid->addWidget(LabelValueTotalTime, 1, 1);
    grid->addWidget(LabelCurTime, 2, 0);
    grid->addWidget(LabelValueCurTime, 2, 1);
    grid->addWidget(ProgressBarTime, 3, 0, 1, 2);
    grid->addWidget(ButtonAbbrechen, 4, 0, 1, 2, Qt::AlignHCenter);
    resize(280, 160);

    connect(ButtonAbbrechen, &QPushButton::clicked, this, [this] { app::Guarded([this] { ButtonAbbrechenClick(); }); });
    connect(Timer1, &QTimer::timeout, this, [this] { app::Guarded([this] { Timer1Timer(); }); });
    // Runs last, once WndPropPlayingMessage exists, to give it its registry key.
    FormCreate();
}

void TFormPlayingMessage::FormCreate() {
    // The placement is kept under the subkey PlayingMessage of PellowKey.
    WndPropPlayingMessage->SetKey(std::string(PellowKey) + "\\PlayingMessage");
}

void TFormPlayingMessage::SetMax(int32_t Max) {
    // A negative maximum counts as 0, and the position is clamped again, so a count of 50 under a
    // new maximum of 30 becomes 30.
    max_ = std::max<int32_t>(0, Max);
    ProgressBarTime->setMaximum(max_);
    SetPosition(position_);
}

// The bar holds its position between 0 and the maximum, as a progress bar does.
void TFormPlayingMessage::SetPosition(int32_t Value) {
    // With a maximum of 0, every value gives 0.
    position_ = std::clamp<int32_t>(Value, 0, max_);
    ProgressBarTime->setValue(position_);
}

void TFormPlayingMessage::Prepare(int32_t MaxSteps, const std::string& TotalTime, const std::string& MsgNo,
                                  TCommClass* AComm) {
    // Comm may stay null; then the stop commands are skipped and only the count runs.
    SetMax(MaxSteps);
    LabelValueTotalTime->setText(QString::fromStdString(TotalTime));
    LabelMsgNo->setText(QString::fromStdString(MsgNo));
    Comm = AComm;
}

int TFormPlayingMessage::ShowModal() {
    // The result starts at mrNone and running_ marks the run, so only the first of done and the
    // check after exec sends the closing AT.
    setResult(mrNone);
    running_ = true;
    // In the screen centre, as the form is placed.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    const int result = exec();
    // A run that ended without a modal result still ends the playback.
    if (running_) {
        running_ = false;
        app::Guarded([this] { FormClose(); });
    }
    return result;
}

// Each programmatic show starts from zero, so a reused dialog does not carry the last run's count.
void TFormPlayingMessage::FormShow() {
    Timer1->start();
    SetPosition(0);
    LabelValueCurTime->setText("0");
}

// Stops the tick whenever the dialog hides, done included.
void TFormPlayingMessage::FormHide() { Timer1->stop(); }

void TFormPlayingMessage::Timer1Timer() {
    // The clamp in SetPosition holds the count at max_ once it gets there.
    SetPosition(CheckedAdd<int32_t>(position_, 1));
    // Integer division gives whole seconds: a count of 25 shows the text for 2.
    LabelValueCurTime->setText(QString::fromStdString(PlayTimeText(position_ / 10)));
    // With a maximum of 0, the first tick already ends the run, after 100 ms.
    if (position_ >= max_) done(mrOk);
}

void TFormPlayingMessage::ButtonAbbrechenMouseUp() {
    // The line end goes first, to break the playing; hiding then stops the tick through hideEvent.
    if (Comm) Comm->SendCommand("\r\n", "Stop playing (2)");
    hide();
}

void TFormPlayingMessage::ButtonAbbrechenClick() { done(mrCancel); }

void TFormPlayingMessage::FormClose() {
    // Sends AT only when a channel was given.
    if (Comm) Comm->SendCommand("AT\r\n", "Stop playing (3)");
}

void TFormPlayingMessage::done(int Result) {
    // Clearing running_ before FormClose keeps a second done, or the check after exec, from
    // sending AT again.
    if (running_) {
        running_ = false;
        app::Guarded([this] { FormClose(); });
    }
    QDialog::done(Result);
}

// Escape and the close box come here and count as a stop, with the closing AT.
void TFormPlayingMessage::reject() { done(mrCancel); }

void TFormPlayingMessage::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous shows come from the window system, such as a restore after minimising, and leave
    // the count running.
    if (!Event->spontaneous()) FormShow();
}

void TFormPlayingMessage::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    if (!Event->spontaneous()) FormHide();
}

bool TFormPlayingMessage::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == ButtonAbbrechen && Event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        // A release outside the button, where it would not click, sends nothing.
        if (ButtonAbbrechen->rect().contains(mouse->position().toPoint())) {
            app::Guarded([this] { ButtonAbbrechenMouseUp(); });
            // Only the left button clicks; after any other the dialog, hidden
            // already, would wait for a click that never comes.
            if (mouse->button() != Qt::LeftButton) app::Guarded([this] { ButtonAbbrechenClick(); });
        }
    }
    // The event is not eaten, so the button still emits clicked.
    return QDialog::eventFilter(Watched, Event);
}
