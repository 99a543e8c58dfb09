/*
 * Waits for the modem's end line while the dialog is shown. Showing the dialog starts a 1400 ms
 * timer, and each tick reads at most one line from the modem's port. "OK" ends the dialog with
 * mrOk. Any other non-empty line is shown in an error box and ends it with mrAbort, as Stop does.
 * Hiding the dialog stops the timer.
 */
#include "mainapp/WorkingForm.h"

#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "mainapp/Globals.h"
#include "platform/QtUi.h"
#include "modem/CommClass.h"
#include "modem/Modem.h"
#include "modem/ModemDialogs.h"
#include "platform/App.h"
#include "platform/Ui.h"
#include "support/WndProp.h"

TFormWork::TFormWork(QWidget* Owner) : QDialog(Owner) {
    // First, so that it saves the placement while the controls still stand.
    WndPropWorkingForm = new TWndProp(this);
    WndPropWorkingForm->setObjectName("WndPropWorkingForm");
    WndPropWorkingForm->SetSection("Form");
    WndPropWorkingForm->SetOptions(wpAllProperties);
    setObjectName("FormWork");
    setWindowTitle("Notice");
    // No border icons: the notice cannot be closed from its frame.
    setWindowFlags(ui::DialogFrame(false));

    LabelAction = new QLabel("Working ...", this);
    LabelAction->setObjectName("LabelAction");
    LabelAction->setAlignment(Qt::AlignCenter);
    ButtonStop = new QPushButton("&Stop", this);
    ButtonStop->setObjectName("ButtonStop");
    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(TimerInterval);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LabelAction);
    layout->addWidget(ButtonStop, 0, Qt::AlignHCenter);
    resize(250, 110);

    connect(ButtonStop, &QPushButton::clicked, this, [this] { done(mrAbort); });
    connect(Timer1, &QTimer::timeout, this, [this] { app::Guarded([this] { Timer1Timer(); }); });
    FormCreate();
}

void TFormWork::FormCreate() {
    WndPropWorkingForm->SetKey(std::string(PellowKey) + "\\WorkingForm");
}

int TFormWork::ShowModal() {
    // Clears any result left from an earlier showing before the modal loop starts.
    setResult(mrNone);
    return exec();
}

void TFormWork::FormShow() { Timer1->start(); }

void TFormWork::FormHide() {
    // Stopping the timer here means no tick reads the port once the notice has closed.
    ButtonStop->setVisible(true);
    Timer1->stop();
}

void TFormWork::Timer1Timer() {
    // The read pumps messages and the error box runs its own loop: a tick
    // that comes meanwhile must not read the line a second time.
    if (ticking_) return;
    ticking_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{ticking_};

    if (!ModemObject || !ModemObject->Comm) throw Exception("No modem to wait for");
    std::string line;
    ModemObject->Comm->ReadLine(ReadSeconds, line);
    // An empty line means nothing came within ReadSeconds, so the notice waits for the next tick.
    if (line == "OK") {
        done(mrOk);
    } else if (!line.empty()) {
        // The timer stops before the error box runs its loop, so no more ticks fire once the error
        // has been shown.
        Timer1->stop();
        ui::MessageBox({"ERROR: " + line + "!", app::Title(), ui::MbOk, ui::IconError, 0});
        done(mrAbort);
    }
}

void TFormWork::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, such as minimising, so only the dialog's own
    // show and hide start or stop the timer.
    if (!Event->spontaneous()) FormShow();
}

void TFormWork::hideEvent(QHideEvent* Event) {
    QDialog::hideEvent(Event);
    if (!Event->spontaneous()) FormHide();
}
