/*
 * Builds the shared info dialog: a tab control whose General page holds label pairs in a scroll
 * area, and a bottom panel without layout. The event filter and CentredLeft centre the panel's OK
 * button on every resize. Subclasses add read-only memo pages with AddMemoPage in their
 * constructors and extend FormShow. Each programmatic show fills the pages from the modem's
 * replies inside Guard and Exchange. FitMemoText then widens the form towards the longest memo
 * line, as far as the screen allows.
 */
#include "mainapp/InfoForm.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "mainapp/DialogKit.h"
#include "mainapp/Globals.h"
#include "modem/CommClass.h"
#include "modem/ModemDialogs.h"
#include "platform/StrUtils.h"
#include "support/WndProp.h"

using dialogkit::Named;

namespace {
// What the window manager's frame may take at each side of the window.
constexpr int kFrameAllowance = 16;
}  // namespace

// C++ division truncates toward zero, so an odd difference is settled by parity: 100 and 75 give
// 25, half 12, which is even and kept; 102 and 75 give 27, half 13, so 14 is taken; 50 and 75 give
// -25, half -12, kept.
int CentredLeft(int PanelWidth, int Width) {
    // The difference is taken in long long, so subtracting two extreme ints cannot overflow it.
    const long long twice = static_cast<long long>(PanelWidth) - Width;
    long long half = twice / 2;
    if (twice % 2 != 0) {
        // Between half and its neighbour away from zero lies the exact half.
        const long long other = twice > 0 ? half + 1 : half - 1;
        half = half % 2 == 0 ? half : other;
    }
    return static_cast<int>(half);
}

// Name gives the object name and the placement's name, WndProp plus Name; Key is kept for
// FormCreate.
TInfoForm::TInfoForm(QWidget* Owner, const char* Name, const char* Key) : TModemForm(Owner), key_(Key) {
    WndPropInfoForm = dialogkit::MakePlacement(this, (std::string("WndProp") + Name).c_str());
    setObjectName(QString::fromLatin1(Name));
    setWindowTitle("Info");

    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    // Every page's tab shows whole, the form grows to hold them.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->setElideMode(Qt::ElideNone);
    TabSheetGeneral = Named(new QWidget, "TabSheetGeneral");
    PageControl1->addTab(TabSheetGeneral, "General");
    ScrollBoxGeneral = Named(new QScrollArea(TabSheetGeneral), "ScrollBoxGeneral");
    // The label box follows the scroll area's size and scrolls only when the area is smaller than
    // the box's minimum.
    ScrollBoxGeneral->setWidgetResizable(true);
    ScrollBoxGeneral->setFrameShape(QFrame::NoFrame);
    auto* box = new QWidget;
    auto label = [box](const char* name, const char* text) {
        auto* l = Named(new QLabel(text, box), name);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    };
    LabelModem = label("LabelModem", "Modem:");
    LabelVersion = label("LabelVersion", "Version:");
    LabelComPort = label("LabelComPort", "COM-Port:");
    ModemId = label("ModemId", "modem");
    LabelModemVersion = label("LabelModemVersion", "version");
    LabelPort = label("LabelPort", "port");
    // The three reply labels can be selected with the mouse, so the modem's texts can be copied.
    for (QLabel* l : {ModemId, LabelModemVersion, LabelPort}) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* grid = new QGridLayout(box);
    grid->addWidget(LabelModem, 0, 0);
    grid->addWidget(ModemId, 0, 1);
    grid->addWidget(LabelVersion, 1, 0);
    grid->addWidget(LabelModemVersion, 1, 1);
    grid->addWidget(LabelComPort, 2, 0);
    grid->addWidget(LabelPort, 2, 1);
    // Column 1 takes spare width and the empty row 3 takes spare height, keeping the pairs at the
    // top left.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    ScrollBoxGeneral->setWidget(box);
    (new QVBoxLayout(TabSheetGeneral))->addWidget(ScrollBoxGeneral);

    PanelOK = Named(new QWidget(this), "PanelOK");
    ButtonOK = Named(new QPushButton("&OK", PanelOK), "ButtonOK");
    ButtonOK->setDefault(true);
    // The button is at least 75 px wide, and the panel leaves 6 px above and below it.
    ButtonOK->resize(ButtonOK->sizeHint().expandedTo(QSize(75, 0)));
    PanelOK->setFixedHeight(ButtonOK->height() + 12);
    PanelOK->setMinimumWidth(ButtonOK->width());
    // PanelOK has no layout; the event filter re-centres the button whenever the panel resizes.
    PanelOK->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(PanelOK);
    SetAlign(PageControl1, TAlign::alClient);
    SetAlign(PanelOK, TAlign::alBottom);
    resize(360, 260);
    connect(ButtonOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    FormCreate();
}

// The placement is stored under the subkey key_ of PellowKey, e.g. InfoForm3com.
void TInfoForm::FormCreate() { WndPropInfoForm->SetKey(std::string(PellowKey) + "\\" + key_); }

// Pages are appended after the existing tabs, so the order of calls is the order of the tabs; the
// caller fills the returned memo.
QPlainTextEdit* TInfoForm::AddMemoPage(const char* Page, const char* Caption, const char* Memo) {
    auto* page = Named(new QWidget, Page);
    auto* memo = Named(new QPlainTextEdit(page), Memo);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The bars are always on, so the vertical bar's width that FitMemoText counts is really taken.
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With the TypeWriter hint, a fixed-pitch face stands in when Courier New is missing.
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    memo->setFont(font);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(memo);
    PageControl1->addTab(page, Caption);
    return memo;
}

std::string TInfoForm::Reply(const std::string& Command, const std::string& Description) {
    // The text starts empty, so a query that adds nothing gives an empty reply.
    std::string text;
    Comm().QueryLines(Command + "\r\n", Description, text);
    return text;
}

void TInfoForm::FormShow() {
    ModemId->setText(dialogkit::Lines(Reply("AT#MDL?", "Get Modem ID")));
    LabelModemVersion->setText(dialogkit::Lines(Reply("AT#REV?", "Get Firmware revision")));
    // The port shown is the channel's, as a decimal number.
    LabelPort->setText(dialogkit::Q(IntToStr(Comm().GetPortNumber())));
}

void TInfoForm::PanelGeneralResize() {
    // Vertical centring truncates: a panel 35 px high with a 23 px button puts the button at 6.
    ButtonOK->move(CentredLeft(PanelOK->width(), ButtonOK->width()), (PanelOK->height() - ButtonOK->height()) / 2);
}

void TInfoForm::showEvent(QShowEvent* Event) {
    TModemForm::showEvent(Event);
    if (Event->spontaneous()) return;
    // The dialog opens also when a query fails; the error is shown then.
    dialogkit::Guard([this] { Exchange([this] { FormShow(); }); });
    // Measured after the queries, so the memos already hold the replies.
    FitMemoText();
}

void TInfoForm::FitMemoText() {
    // Activating the layout first gives the tab page its current width.
    if (layout()) layout()->activate();
    // Every page has the room of the page shown first.
    const int room = PageControl1->currentWidget()->width();
    int wanted = 0;
    // Every memo counts, also those on pages not shown.
    for (QPlainTextEdit* memo : findChildren<QPlainTextEdit*>()) {
        const QFontMetrics metrics(memo->font());
        int widest = 0;
        for (const QString& line : memo->toPlainText().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        const int around = 2 * memo->frameWidth() + memo->verticalScrollBar()->sizeHint().width() +
                           2 * static_cast<int>(std::ceil(memo->document()->documentMargin())) + memo->cursorWidth();
        // E.g. a widest line of 400 px with 30 px around it on a 380 px page wants 50 px more.
        wanted = std::max(wanted, widest + around - room);
    }
    if (wanted <= 0) return;
    // The window frame is the window manager's; a generous allowance keeps it on the screen.
    const int most = screen()->availableGeometry().width() - 2 * kFrameAllowance;
    // A form already at or past the limit keeps its width; otherwise it grows, to at most most: on
    // a 1280 px screen, 1248 px.
    if (width() < most) resize(std::min(width() + wanted, most), height());
}

bool TInfoForm::eventFilter(QObject* Watched, QEvent* Event) {
    // Resizes of PanelOK re-centre the OK button; the event then goes on to the base filter.
    if (Watched == PanelOK && Event->type() == QEvent::Resize) PanelGeneralResize();
    return TModemForm::eventFilter(Watched, Event);
}
