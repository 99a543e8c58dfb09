/*
 * Builds and runs the main window: two tool bars with an overflow mark and a modem animation, a
 * four-column message list, and a status bar the modem layer writes to. FormCreate reads the
 * options, sets the language, opens the log, checks the arguments and shows the window unless
 * autostarting. UpdateControls derives every button's state from Busy, ModemConnected and the
 * modem's messages; menus copy the buttons. Closing saves column order and widths by tags kept in
 * the header. In autostart mode with AutoRelease, closing also releases new messages and ends the
 * process.
 */
#include "mainapp/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "mainapp/MainOverflow.h"
#include "mainapp/MainPictures.h"
#include "mainapp/MainRules.h"
#include "modem/CommClass.h"
#include "modem/Modem.h"
#include "modem/StatusSink.h"
#include "platform/App.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/TextFile.h"
#include "platform/UserDirs.h"
#include "platform/Ui.h"
#include "support/Language.h"
#include "support/QelStatusBar.h"
#include "support/RegSave.h"
#include "support/ToolButtons.h"
#include "support/WndProp.h"
#include "support/lumbraAutostart.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

using toolbuttons::Named;

// The average width of the 52 letters, as the original's font metrics are taken.
double AverageLetterWidth(const QFont& Font) {
    // The advance of the 52-letter string divided by 52 gives a fractional average, on which
    // ScaledColumnWidths bases the column widths.
    return QFontMetricsF(Font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
}

// "c:\Pellow.log" stands for the log in the folder the desktop keeps the
// programs' own files in.
std::string DefaultLogFileName() { return files::StateDataDir() + "/Pellow.log"; }

// The status bar of the window as the modem layer sees it.
class PanelSink : public TStatusSink {
public:
    explicit PanelSink(TQelStatusBar& Bar) : bar_(Bar) {}
    // The modem layer addresses panels by index: 0 is the gauge and 1 the text, as CreateStatusBar
    // adds them.
    void SetPanelText(int Index, const std::string& Text) override { bar_.Panels().Items(Index)->SetText(Text); }

private:
    // The bar must outlive the sink; the destructor puts back the previous sink, so the modem
    // layer stops using this one.
    TQelStatusBar& bar_;
};

}  // namespace

TFormMain::TFormMain(QWidget* Parent) : QMainWindow(Parent) {
    setObjectName("FormMain");
    // The placement component comes first, so that it goes before the
    // controls whose sizes it saves.
    WndPropMain = new TWndProp(this);
    WndPropMain->setObjectName("WndPropMain");
    WndPropMain->SetSection("Form");
    WndPropMain->SetOptions(wpAllProperties);
    CreateControls();
    // ConnectHandlers needs every control that CreateControls made.
    ConnectHandlers();
    // The autostart component with the properties of the window's resource:
    // this is what keeps the user's choice at every start. The start options
    // come first, so that a Run value rewritten on the way (kept, renamed or
    // moved to the machine's keys) keeps the switch that makes the next
    // log-on run unattended.
    LumbraAutostart = new TLumbraAutostart(this);
    LumbraAutostart->setObjectName("LumbraAutostart");
    LumbraAutostart->SetStartOptions("-AUTOSTART");
    LumbraAutostart->SetAppName("Pellow");
    LumbraAutostart->SetAutostart(false);
    LumbraAutostart->SetStartNextLogon(false);
    LumbraAutostart->SetGlobal(true);
    statusSink_ = std::make_unique<PanelSink>(*StatusBar);
    // The window's sink goes in last, once StatusBar exists; the previous sink is kept for the
    // destructor.
    previousSink_ = SetStatusSink(statusSink_.get());
}

TFormMain::~TFormMain() {
    // Undoes the application filter that CreateControls installs, so it no longer reaches a window
    // being destroyed.
    app::RemoveApplicationFilter(this);
    // Restores the sink from before the window, since statusSink_ refers to this window's status
    // bar.
    SetStatusSink(previousSink_);
    // The channels go with the window; the modem object outlives it to the
    // end of the process, as nothing may use it after the window is gone.
    if (CommObject && CommObject->parent() == this) CommObject = nullptr;
    // Cleared only while it points here, so a pointer set to another window is left alone.
    if (FormMain == this) FormMain = nullptr;
}

void TFormMain::CreateControls() {
    setWindowIcon(pictures::ProgramIcon());
    auto* central = Named(new QWidget(this), "PanelMain");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    // Image lists come first, as CreateToolBars shows the first animation frame; menus come before
    // tool bars, as the menu buttons open them.
    CreateImageLists();
    CreateMenus();
    CreateToolBars();
    layout->addWidget(CoolBar1);
    CreateList();
    // Stretch 1 gives the list all spare height between the bars and the status bar.
    layout->addWidget(ExtListView1, 1);
    CreateStatusBar();
    layout->addWidget(StatusBar);

    TimerAnimation = Named(new QTimer(this), "TimerAnimation");
    // The animation advances a frame every 400 ms.
    TimerAnimation->setInterval(400);
    SetAlign(CoolBar1, TAlign::alTop);
    SetAlign(ExtListView1, TAlign::alClient);
    SetAlign(StatusBar, TAlign::alBottom);
    // The filter sees key events of every widget before they do; eventFilter keeps to this
    // window's.
    app::AddApplicationFilter(this);
    // The placement stored by an earlier run replaces this at the first show.
    resize(DesignedWidth(), 320);
}

int TFormMain::DesignedWidth() {
    // The style's margins and the fonts count only once the controls are polished.
    ensurePolished();
    QToolButton* menus[] = {ToolButtonMenuFile, ToolButtonEdit, ToolButtonSettings, ToolButtonHelp};
    QString shown[4];
    // The shown captions are saved, to be put back after measuring.
    for (int i = 0; i < 4; ++i) shown[i] = menus[i]->text();
    int bands = 0;
    // Each language's captions are set in turn and the bars' full width measured, so the window
    // fits the widest language, not only the current one.
    for (int id : {LangEnglish, LangGerman, LangSpanish, LangFrench, LangItalian, LangPortuguese}) {
        // A local LanguageClass, so the global Lang is not changed.
        LanguageClass l;
        l.SetLanguage(id);
        const std::string texts[] = {l.MainToolButtonMenuFile, l.MainToolButtonEdit, l.MainToolButtonSettings,
                                     l.MainToolButtonHelp};
        for (int i = 0; i < 4; ++i) menus[i]->setText(Q(texts[i]));
        bands = std::max(bands, ToolBarOverflow->FullWidth());
    }
    for (int i = 0; i < 4; ++i) menus[i]->setText(shown[i]);
    // Tells the overflow the captions changed back, so its state matches the shown texts.
    ToolBarOverflow->TextsChanged();
    // The list needs its frame on both sides, a vertical scroll bar and the default widths of the
    // four columns.
    int columns = 2 * ExtListView1->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int32_t w : DefaultColumnWidths()) columns += w;
    // The wider of the bars and the list sets the width.
    return std::max(bands, columns);
}

std::array<int32_t, 4> TFormMain::DefaultColumnWidths() const {
    std::array<int32_t, 4> widths = mainrules::ScaledColumnWidths(AverageLetterWidth(ExtListView1->font()));
    // The user's date and time formats may be longer than the original's
    // (a year of four digits, an AM/PM mark), so the Date column is also as
    // wide as a late evening's date cell, with the cell's margins.
    const QFontMetrics fm(ExtListView1->font());
    // The cell margin: twice the style's focus frame margin plus 1.
    const int margins = 2 * (ExtListView1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ExtListView1) + 1);
    int date = 0;
    // Hours 10 and 22 cover a 12-hour clock's morning and evening forms, and the wider text
    // counts.
    for (int hour : {10, 22}) {
        const std::string text = mainrules::DateCellText(EncodeDate(2026, 12, 28) + EncodeTime(hour, 58, 0, 0));
        // Each text's advance, plus the cell margins and 2 px more.
        date = std::max(date, fm.horizontalAdvance(Q(text)) + margins + 2);
    }
    // The Date column keeps its scaled width unless the measured date is wider.
    widths[2] = std::max(widths[2], date);
    return widths;
}

void TFormMain::CreateImageLists() {
    using pictures::Animation;
    auto list = [this](const char* name, QList<QPixmap> images) {
        // Each list is a child of the window, named after its field.
        return new TImageList(QLatin1String(name), std::move(images), this);
    };
    ImageListListView = list("ImageListListView", pictures::ListImages());
    ImageListModemNotConnected = list("ImageListModemNotConnected", pictures::AnimationFrames(Animation::NotConnected));
    ImageListModemSearch = list("ImageListModemSearch", pictures::AnimationFrames(Animation::Search));
    ImageListModemDownload = list("ImageListModemDownload", pictures::AnimationFrames(Animation::Download));
    ImageListModemUpload = list("ImageListModemUpload", pictures::AnimationFrames(Animation::Upload));
    ImageListModemPlay = list("ImageListModemPlay", pictures::AnimationFrames(Animation::Play));
    ImageListModemBlink = list("ImageListModemBlink", pictures::AnimationFrames(Animation::Blink));
    ImageListModemStill = list("ImageListModemStill", pictures::AnimationFrames(Animation::Still));
    // The animation starts with the not-connected frames.
    ImageListAnimation = ImageListModemNotConnected;
}

void TFormMain::CreateMenus() {
    // Items are made without text; ApplyLanguage gives them their captions.
    auto item = [](QMenu* menu, const char* name) { return Named(menu->addAction(QString()), name); };
    MenuFile = Named(new QMenu(this), "MenuFile");
    MenuFileSaveAs = item(MenuFile, "MenuFileSaveAs");
    MenuFile->addSeparator();
    MenuFileExit = item(MenuFile, "MenuFileExit");

    MenuEdit = Named(new QMenu(this), "MenuEdit");
    MenuEditPlayNew = item(MenuEdit, "MenuEditPlayNew");
    MenuEditPlayView = item(MenuEdit, "MenuEditPlayView");
    MenuEditReleaseall = item(MenuEdit, "MenuEditReleaseall");
    MenuEdit->addSeparator();
    MenuEditReload = item(MenuEdit, "MenuEditReload");
    // F5 reloads and Delete erases all; a disabled action's shortcut does not fire, and
    // UpdateControls enables these from the buttons.
    MenuEditReload->setShortcut(QKeySequence(Qt::Key_F5));
    MenuEdit->addSeparator();
    MenuEditEraseall = item(MenuEdit, "MenuEditEraseall");
    MenuEditEraseall->setShortcut(QKeySequence(Qt::Key_Delete));

    MenuSettings = Named(new QMenu(this), "MenuSettings");
    MenuSettingsModem = item(MenuSettings, "MenuSettingsModem");
    MenuSettingsPellow = item(MenuSettings, "MenuSettingsPellow");

    MenuHelp = Named(new QMenu(this), "MenuHelp");
    MenuHelpAboutPellow = item(MenuHelp, "MenuHelpAboutPellow");
    MenuHelpAboutModem = item(MenuHelp, "MenuHelpAboutModem");

    // The menu's shortcuts work from anywhere in the window, before the
    // controls see the key.
    for (QAction* a : {MenuEditReload, MenuEditEraseall}) {
        a->setShortcutContext(Qt::WindowShortcut);
        // An action only in a closed menu has no working shortcut, so the window holds it too.
        addAction(a);
    }

    PopupMenu = Named(new QMenu(this), "PopupMenu");
    PopUpPlayView = item(PopupMenu, "PopUpPlayView");
    PopUpSave = item(PopupMenu, "PopUpSave");
    PopUpRelease = item(PopupMenu, "PopUpRelease");
    PopUpErase = item(PopupMenu, "PopUpErase");
    PopupMenu->addSeparator();
    PopUpReload = item(PopupMenu, "PopUpReload");
}

void TFormMain::CreateToolBars() {
    CoolBar1 = Named(new QWidget(this), "CoolBar1");
    auto* bands = new QHBoxLayout(CoolBar1);
    bands->setContentsMargins(2, 2, 2, 2);

    ToolBarMenu = Named(new QToolBar(CoolBar1), "ToolBarMenu");
    // The bars keep their full extent; what does not fit goes behind the
    // overflow mark, which knows how to open it.
    ToolBarMenu->setMovable(false);
    // A fixed horizontal policy keeps each bar at its size hint, so the layout never squeezes it.
    ToolBarMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    using toolbuttons::AddMenuButton;
    ToolButtonMenuFile = AddMenuButton(ToolBarMenu, "ToolButtonMenuFile", MenuFile);
    ToolButtonEdit = AddMenuButton(ToolBarMenu, "ToolButtonEdit", MenuEdit);
    ToolButtonSettings = AddMenuButton(ToolBarMenu, "ToolButtonSettings", MenuSettings);
    ToolButtonHelp = AddMenuButton(ToolBarMenu, "ToolButtonHelp", MenuHelp);

    ToolBarButtons = Named(new QToolBar(CoolBar1), "ToolBarButtons");
    ToolBarButtons->setMovable(false);
    ToolBarButtons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ToolBarButtons->setIconSize(QSize(pictures::ToolImageSize, pictures::ToolImageSize));
    auto action = [this](const char* name, pictures::Tool picture) {
        return toolbuttons::AddPictureButton(ToolBarButtons, name, pictures::ToolPicture(picture));
    };
    using pictures::Tool;
    ToolButtonReload = action("ToolButtonReload", Tool::Reload);
    ToolBarButtons->addSeparator();
    ToolButtonPlayNew = action("ToolButtonPlayNew", Tool::PlayNew);
    ToolButtonPlay = action("ToolButtonPlay", Tool::Play);
    ToolButtonRelease = action("ToolButtonRelease", Tool::Release);
    ToolButtonErase = action("ToolButtonErase", Tool::Erase);
    ToolBarButtons->addSeparator();
    ToolButtonModemSettings = action("ToolButtonModemSettings", Tool::ModemSettings);
    ToolButtonAbout = action("ToolButtonAbout", Tool::About);

    ImageAnimation = Named(new QLabel(CoolBar1), "ImageAnimation");
    ImageAnimation->setFixedSize(pictures::AnimationWidth, pictures::AnimationHeight);
    // Shows the first frame of the current list, the not-connected one, before the timer starts.
    ImageAnimation->setPixmap(ImageListAnimation->Image(0));

    ToolButtonOverflow = Named(new QToolButton(CoolBar1), "ToolButtonOverflow");
    ToolButtonOverflow->setText(QString::fromUtf8("\u00BB"));
    ToolButtonOverflow->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolButtonOverflow->setAutoRaise(true);

    bands->addWidget(ToolBarMenu);
    bands->addWidget(ToolBarButtons);
    bands->addWidget(ToolButtonOverflow);
    // The stretch pushes the animation to the right edge.
    bands->addStretch(1);
    bands->addWidget(ImageAnimation);
    // The overflow gets the two bars it measures and the mark that opens what they cannot show.
    ToolBarOverflow = new TToolBarOverflow(CoolBar1, {ToolBarMenu, ToolBarButtons}, ToolButtonOverflow, this);
    // The window may get narrower than the bars: the mark and the animation stay.
    const QMargins m = bands->contentsMargins();
    // E.g. margins of 2 and 2, a mark 20 px wide and spacing of 6 give the animation's width plus
    // 30.
    CoolBar1->setMinimumWidth(m.left() + m.right() + ToolButtonOverflow->sizeHint().width() + bands->spacing() +
                              pictures::AnimationWidth);
}

void TFormMain::CreateList() {
    ExtListView1 = Named(new QTreeWidget(this), "ExtListView1");
    // Four columns, captioned type, caller ID, date and size by ApplyLanguage.
    ExtListView1->setColumnCount(4);
    ExtListView1->setRootIsDecorated(false);
    ExtListView1->setItemsExpandable(false);
    ExtListView1->setUniformRowHeights(true);
    // Several rows can be selected, each as a whole.
    ExtListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ExtListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ExtListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ExtListView1->setIconSize(QSize(pictures::ListImageSize, pictures::ListImageSize));
    // Right-clicks only emit customContextMenuRequested, which ConnectHandlers turns into
    // PopupMenu.
    ExtListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Columns can be dragged; FormClose saves their order.
    ExtListView1->header()->setSectionsMovable(true);
    ExtListView1->header()->setStretchLastSection(false);
}

void TFormMain::CreateStatusBar() {
    StatusBar = new TQelStatusBar(this);
    StatusBar->setObjectName("StatusBar");
    // Panel 0 is the gauge and panel 1 the text that SetStatusText writes.
    TQelStatusPanel* gauge = StatusBar->Panels().Add();
    gauge->SetPanelType(sptGauge);
    gauge->SetWidth(80);
    gauge->SetAlignment(taCenter);
    TQelStatusPanel* text = StatusBar->Panels().Add();
    text->SetWidth(50);
}

void TFormMain::ConnectHandlers() {
    // Each handler is copied into its connection and run under app::Guarded.
    auto on = [this](auto* sender, auto signal, std::function<void()> handler) {
        connect(sender, signal, this, [handler] { app::Guarded(handler); });
    };
    on(TimerAnimation, &QTimer::timeout, [this] { TimerAnimationTimer(); });
    on(ToolButtonReload, &QToolButton::clicked, [this] { ToolButtonReloadClick(ToolButtonReload); });
    on(ToolButtonPlayNew, &QToolButton::clicked, [this] { ToolButtonPlayClickNew(); });
    on(ToolButtonPlay, &QToolButton::clicked, [this] { ToolButtonPlayClick(); });
    on(ToolButtonRelease, &QToolButton::clicked, [this] { ToolButtonReleaseClick(); });
    on(ToolButtonErase, &QToolButton::clicked, [this] { ToolButtonEraseClick(); });
    on(ToolButtonModemSettings, &QToolButton::clicked, [this] { ToolButtonModemSettingsClick(); });
    on(ToolButtonAbout, &QToolButton::clicked, [this] { ToolButtonAboutClick(); });

    on(MenuFileSaveAs, &QAction::triggered, [this] { MenuFileSaveAsClick(); });
    on(MenuFileExit, &QAction::triggered, [this] { MenuFileExitClick(); });
    on(MenuEditPlayNew, &QAction::triggered, [this] { MenuEditPlayNewClick(); });
    on(MenuEditPlayView, &QAction::triggered, [this] { MenuEditPlayViewClick(); });
    on(MenuEditReleaseall, &QAction::triggered, [this] { MenuEditReleaseallClick(); });
    on(MenuEditReload, &QAction::triggered, [this] { MenuEditReloadClick(); });
    on(MenuEditEraseall, &QAction::triggered, [this] { MenuEditEraseallClick(); });
    on(MenuSettingsModem, &QAction::triggered, [this] { MenuSettingsModemClick(); });
    on(MenuSettingsPellow, &QAction::triggered, [this] { MenuSettingsPellowClick(); });
    on(MenuHelpAboutPellow, &QAction::triggered, [this] { MenuHelpAboutPellowClick(); });
    on(MenuHelpAboutModem, &QAction::triggered, [this] { MenuHelpAboutModemClick(); });

    on(PopUpPlayView, &QAction::triggered, [this] { PopUpPlayViewClick(); });
    on(PopUpSave, &QAction::triggered, [this] { PopUpSaveClick(); });
    on(PopUpRelease, &QAction::triggered, [this] { PopUpReleaseClick(); });
    on(PopUpErase, &QAction::triggered, [this] { PopUpEraseClick(); });
    on(PopUpReload, &QAction::triggered, [this] { PopUpReloadClick(); });
    // The popup items are enabled from the buttons each time, just before the popup shows.
    on(PopupMenu, &QMenu::aboutToShow, [this] { PopupMenuPopup(); });
    connect(ExtListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ExtListView1->viewport()->mapToGlobal(at)); });
    on(ExtListView1, &QTreeWidget::itemDoubleClicked, [this] { ExtListView1DblClick(); });
}

// ---------------------------------------------------------------- start-up

void TFormMain::FormCreate(const std::vector<std::string>& Arguments) {
    // The state flags start false before the first UpdateControls.
    AutoSaveDone = AutoPlayDone = ModemReady = Busy = false;
    UpdateControls();
    WndPropMain->SetKey(std::string(PellowKey) + "\\Main");
    UpdateControls();
    ReadOptions();
    // With LanguageAuto, the locale's language read in ReadOptions wins over the stored
    // LanguageID.
    Lang->SetLanguage(PellowOptions.LanguageAuto ? PellowOptions.StartLanguageID : PellowOptions.LanguageID);
    // Lang must be set first, as ApplyLanguage takes every caption from it.
    ApplyLanguage();
    // The log is opened only when the option is on; a failed open switches LogFileOn off.
    if (PellowOptions.LogFile) OpenLogFile();
    SetAnimation(ImageListModemNotConnected);
    // The animation runs from here on, also while the window stays hidden.
    TimerAnimation->start();
    // After an unknown argument EndProcess has been called, and nothing more is done here.
    if (!ExamineCommandLine(Arguments)) return;
    // An autostart run stays hidden.
    if (!AutostartMode) ShowDrawn();
}

// The start-up goes on to the first Reload, which holds the thread to its
// end: its reads let window messages through only once one of them has
// waited a while, so a window not yet on screen when it begins could stay an
// empty frame until the list is read. The window is drawn as soon as it is on
// screen; what it shows afterwards comes with the reads' message pumping.
void TFormMain::ShowDrawn() {
    show();
    QWindow* const window = windowHandle();
    // There is nothing to wait for without a native window, or when it is already exposed.
    if (!window || window->isExposed()) return;
    // Mapping a window takes the window manager a few tens of milliseconds;
    // one it does not show at all holds the start-up no longer than this.
    constexpr int kWaitMs = 1000;
    QEventLoop wait;
    QElapsedTimer since;
    since.start();
    QTimer poll;
    connect(&poll, &QTimer::timeout, &wait, [&] {
        if (window->isExposed() || since.elapsed() >= kWaitMs) wait.quit();
    });
    poll.start(5);
    // The local loop polls every 5 ms until the window is exposed or 1000 ms have passed; user
    // input is held back meanwhile, so no handler runs before start-up goes on.
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void TFormMain::ReadOptions() {
    auto& o = PellowOptions;
    // CommPortAuto, on by default, gives -1 for the search; otherwise the stored port is used,
    // also -1 when none is stored.
    o.CommPort = RegReadBool("CommPortAuto", PellowKey, true) ? -1 : RegReadInteger("CommPort", PellowKey, -1);
    // Reset here; ExamineCommandLine sets it for the autostart switch.
    AutostartMode = false;
    o.AutoRelease = RegReadBool("AutoRelease", PellowKey, false);
    o.AutoReleaseQuickClose = RegReadBool("AutoReleaseQuickClose", PellowKey, false);
    o.AutoExit = RegReadBool("AutoExit", PellowKey, false);
    o.LogFile = RegReadBool("LogFile", PellowKey, true);
    // LogFileOn starts as the option, and OpenLogFile clears it when the file cannot be opened.
    LogFileOn = o.LogFile;
    // Without a stored name, the log goes to the state folder.
    RegReadString("LogFileName", PellowKey, DefaultLogFileName(), o.LogFileName);
    o.LanguageAuto = RegReadBool("LanguageAuto", PellowKey, true);
    o.TypeShowText = RegReadBool("TypeShowText", PellowKey, false);
    o.LanguageID = RegReadInteger("LanguageID", PellowKey, 2);
    o.AutoSaveNewFax = RegReadBool("AutoSaveNewFax", PellowKey, false);
    o.AutoPlayNewVoice = RegReadBool("AutoPlayNewVoice", PellowKey, false);
    // Saved faxes go to the desktop folder by default.
    RegReadString("FaxAutoSaveDir", PellowKey, userdirs::DesktopFolder(), o.FaxAutoSaveDir);
    // Only the low ten bits of the id are kept; 0 falls back to 9, the same as the field's
    // default.
    const int id = app::PrimaryLanguageId() & 0x3FF;
    o.StartLanguageID = id == 0 ? 9 : id;
}

void TFormMain::ApplyLanguage() {
    const LanguageClass& l = *Lang;
    setWindowTitle("Pellow (Version 0.50)");
    ToolButtonMenuFile->setText(Q(l.MainToolButtonMenuFile));
    ToolButtonEdit->setText(Q(l.MainToolButtonEdit));
    ToolButtonSettings->setText(Q(l.MainToolButtonSettings));
    ToolButtonHelp->setText(Q(l.MainToolButtonHelp));
    // The overflow re-measures the bars after the new captions.
    ToolBarOverflow->TextsChanged();

    MenuFileSaveAs->setText(Q(l.MainMenuFileSaveAs));
    MenuFileExit->setText(Q(l.MainMenuFileExit));
    MenuEditPlayNew->setText(Q(l.MainMenuEditPlayNew));
    MenuEditPlayView->setText(Q(l.MainMenuEditPlayView));
    MenuEditReleaseall->setText(Q(l.MainMenuEditReleaseall));
    MenuEditReload->setText(Q(l.MainMenuEditReload));
    MenuEditEraseall->setText(Q(l.MainMenuEditEraseall));
    MenuSettingsModem->setText(Q(l.MainMenuSettingsModem));
    MenuSettingsPellow->setText(Q(l.MainMenuSettingsPellow));
    MenuHelpAboutPellow->setText(Q(l.MainMenuHelpAboutPellow));
    MenuHelpAboutModem->setText(Q(l.MainMenuHelpAboutModem));
    // The popup reuses the menu texts.
    PopUpSave->setText(Q(l.MainMenuFileSaveAs));
    PopUpPlayView->setText(Q(l.MainMenuEditPlayView));
    PopUpErase->setText(Q(l.MainMenuEditEraseall));
    PopUpReload->setText(Q(l.MainMenuEditReload));
    PopUpRelease->setText(Q(l.MainMenuEditReleaseall));

    ToolButtonReload->setToolTip(Q(l.MainToolButtonReloadHint));
    ToolButtonPlayNew->setToolTip(Q(l.MainToolButtonPlayNewHint));
    ToolButtonPlay->setToolTip(Q(l.MainToolButtonPlayHint));
    ToolButtonRelease->setToolTip(Q(l.MainToolButtonReleaseHint));
    ToolButtonErase->setToolTip(Q(l.MainToolButtonEraseHint));
    ToolButtonModemSettings->setToolTip(Q(l.MainToolButtonModemSettingsHint));
    ToolButtonAbout->setToolTip(Q(l.MainToolButtonAboutHint));

    // A width the user gave a column is stored in pixels and used as stored.
    const std::array<int32_t, 4> defaults = DefaultColumnWidths();
    mainrules::ColumnLayout stored;
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        // The defaults are position k and the width from DefaultColumnWidths; Sanitized then gets
        // the stored set along with the defaults.
        stored.Position[i] = RegReadInteger(mainrules::ColumnPositionName(k), PellowKey, k);
        stored.Width[i] = RegReadInteger(mainrules::ColumnWidthName(k), PellowKey, defaults[i]);
    }
    const mainrules::ColumnLayout layout = mainrules::Sanitized(stored, defaults);
    const std::string captions[4] = {l.MainColumnType, l.MainColumnCallerId, l.MainColumnDate, l.MainColumnSize};
    QTreeWidgetItem* header = ExtListView1->headerItem();
    QHeaderView* view = ExtListView1->header();
    for (int k = 0; k < 4; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const int column = layout.Position[i];
        // Column Position[k] gets caption k: stored positions {1,0,2,3} put the type caption in
        // column 1 and caller ID in column 0.
        header->setText(column, Q(captions[i]));
        header->setData(column, Qt::UserRole, k);  // the tag
        ExtListView1->setColumnWidth(column, layout.Width[i]);
    }
    // A new layout starts from the columns in their own order; the user's
    // dragging moves them from there.
    for (int c = 0; c < 4; ++c) view->moveSection(view->visualIndex(c), c);
}

void TFormMain::OpenLogFile() {
    // The desktop's state folder is made by the first program that keeps a
    // file there, private to the user; a folder the user named must exist.
    if (files::FolderOfFile(PellowOptions.LogFileName) == files::StateDataDir())
        files::ForceDirectories(files::StateDataDir(), 0700);
    const long long size = files::FileSize(PellowOptions.LogFileName);
    // Whether the log starts empty depends only on its present size.
    const bool afresh = mainrules::LogStartsAfresh(size);
    LogTextFile = textfile::Open(PellowOptions.LogFileName, afresh);
    if (!LogTextFile) {
        // Without a log the program goes on; only the warning is shown.
        LogFileOn = false;
        ui::MessageSpec box;
        box.text = Lang->MainMsgLogFileOpenFailed;
        box.caption = "Warning";
        box.buttons = ui::MbOk;
        box.icon = ui::IconWarning;
        ui::MessageBox(box);
        return;
    }
    // Each run writes two heading lines to the log.
    textfile::WriteLine(LogTextFile, mainrules::LogFirstLine());
    textfile::WriteLine(LogTextFile, mainrules::LogSystemLine());
}

bool TFormMain::ExamineCommandLine(const std::vector<std::string>& Arguments) {
    for (const std::string& arg : Arguments) {
        // The autostart switch may come any number of times; any other argument stops the loop at
        // the first one.
        if (mainrules::IsAutostartSwitch(arg)) {
            AutostartMode = true;
            continue;
        }
        ui::MessageSpec box;
        box.text = mainrules::UnknownParameterText(arg);
        box.caption = app::Title();
        box.icon = ui::IconError;
        ui::MessageBox(box);
        // The process ends with code 0 after the error box.
        EndProcess(0);
        return false;
    }
    return true;
}

void TFormMain::EndProcess(int Code) { process::Halt(Code); }

void TFormMain::TimerAnimationTimer() {
    const int count = ImageListAnimation->Count();
    if (count > 0) {
        // Frames wrap: with 4 frames, frame 3 goes to 0; a list with no frames leaves the picture
        // as it is.
        AnimationFrame = (AnimationFrame + 1) % count;
        ImageAnimation->setPixmap(ImageListAnimation->Image(AnimationFrame));
        // repaint draws at once rather than queuing an update.
        ImageAnimation->repaint();
    }
    if (TransferRunning && ModemObject) {
        const int32_t p = ModemObject->GetProgress();
        // Progress shows only during a transfer and once the modem reports more than 0, with the
        // time elapsed since TransferStart.
        if (p > 0) SetStatusText(mainrules::ProgressText(Lang->MainStatusLoadingFax, p, TransferStart, Now()));
    }
}

void TFormMain::SetAnimation(TImageList* List) {
    ImageListAnimation = List;
    // A frame beyond the new list restarts it: frame 5 with a 3-frame list becomes 0.
    if (AnimationFrame >= List->Count()) AnimationFrame = 0;
}

void TFormMain::SetStatusText(const std::string& Text) { StatusBar->Panels().Items(1)->SetText(Text); }

std::string TFormMain::StatusText() const { return StatusBar->Panels().Items(1)->Text(); }

// ------------------------------------------------------------ the controls

void TFormMain::UpdateControls() {
    // Every call starts with the menu bar on; only Busy turns it off.
    ToolBarMenu->setEnabled(true);
    QToolButton* actions[] = {ToolButtonRelease,       ToolButtonPlayNew, ToolButtonPlay, ToolButtonModemSettings,
                              ToolButtonAbout,         ToolButtonErase,   ToolButtonReload};
    // Busy disables every button, Save As and the menu buttons.
    if (Busy) {
        ToolBarMenu->setEnabled(false);
        MenuFileSaveAs->setEnabled(false);
        for (QToolButton* b : actions) b->setEnabled(false);
    } else if (ModemConnected) {
        ToolButtonReload->setEnabled(true);
        StatusBar->Panels().Items(0)->SetEnabled(true);
        ToolButtonPlay->setEnabled(true);
        MenuFileSaveAs->setEnabled(true);
        ToolButtonModemSettings->setEnabled(true);
        ToolButtonAbout->setEnabled(true);
        ToolButtonErase->setEnabled(true);
        const bool news = ModemObject && ModemObject->HasNewMsgs();
        // Release and Play New need new messages.
        ToolButtonRelease->setEnabled(news);
        ToolButtonPlayNew->setEnabled(news);
    } else {
        // Without a modem connection, only Reload stays on.
        for (QToolButton* b : actions) b->setEnabled(b == ToolButtonReload);
    }
    // Connected with no messages, or without a modem object, only Reload, the settings and About
    // stay on.
    if (ModemConnected && (!ModemObject || ModemObject->GetMsgCount() == 0)) {
        for (QToolButton* b : {ToolButtonRelease, ToolButtonPlayNew, ToolButtonPlay, ToolButtonErase})
            b->setEnabled(false);
    }
    // The Edit, Settings and Help items follow the buttons, so their shortcuts obey the same
    // state.
    MenuEditPlayNew->setEnabled(ToolButtonPlayNew->isEnabled());
    MenuEditPlayView->setEnabled(ToolButtonPlay->isEnabled());
    MenuEditReleaseall->setEnabled(ToolButtonRelease->isEnabled());
    MenuEditReload->setEnabled(ToolButtonReload->isEnabled());
    MenuEditEraseall->setEnabled(ToolButtonErase->isEnabled());
    MenuSettingsModem->setEnabled(ToolButtonModemSettings->isEnabled());
    MenuHelpAboutModem->setEnabled(ToolButtonAbout->isEnabled());
}

void TFormMain::PopupMenuPopup() {
    PopUpPlayView->setEnabled(ToolButtonPlay->isEnabled());
    PopUpSave->setEnabled(MenuFileSaveAs->isEnabled());
    PopUpReload->setEnabled(ToolButtonReload->isEnabled());
    PopUpRelease->setEnabled(ToolButtonRelease->isEnabled());
    PopUpErase->setEnabled(ToolButtonErase->isEnabled());
}

// ------------------------------------------------------- keys and closing

bool TFormMain::FormKeyUp(QKeyEvent* Event) {
    // Only during a transfer are key releases taken, so no key release reaches the window's
    // controls then.
    if (!TransferRunning) return false;
    Event->accept();
    return true;
}

bool TFormMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::KeyRelease) {
        auto* w = qobject_cast<QWidget*>(Watched);
        // Only widgets of this window count, as the filter is application-wide.
        if (w && w->window() == this && FormKeyUp(static_cast<QKeyEvent*>(Event))) return true;
    }
    if (Watched == ExtListView1 && Event->type() == QEvent::KeyPress) {
        bool taken = false;
        // Keys that the list handler does not take go on to the list.
        app::Guarded([&] { taken = ExtListView1KeyDown(static_cast<QKeyEvent*>(Event)->key()); });
        if (taken) return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TFormMain::closeEvent(QCloseEvent* Event) {
    if (Busy) {
        // A close asked for while an operation waits on the modem comes when
        // the operation has ended, so the port is not used by two at once;
        // the operation's waits end for it.
        closeRequested_ = true;
        EndWaitsForClose();
        Event->ignore();
        return;
    }
    // FormClose runs before the event is accepted, so the columns are saved before Closed is
    // emitted.
    app::Guarded([this] { FormClose(); });
    Event->accept();
    emit Closed();
}

void TFormMain::FormClose() {
    QHeaderView* view = ExtListView1->header();
    // For each visual position i, the logical column's tag k names the stored values: with Date
    // dragged first, i 0 maps to Date's tag 2, stored as position 0.
    for (int i = 0; i < 4; ++i) {
        const int column = view->logicalIndex(i);
        const int k = LogicalColumnAt(column);
        RegWriteInteger(i, mainrules::ColumnPositionName(k), PellowKey);
        RegWriteInteger(ExtListView1->columnWidth(column), mainrules::ColumnWidthName(k), PellowKey);
    }
    // Only an autostart run with AutoRelease releases the new messages on closing; other runs just
    // save the columns.
    if (PellowOptions.AutoRelease && AutostartMode) {
        // Busy disables the controls while the release runs.
        Busy = true;
        UpdateControls();
        SetStatusText(Lang->MainStatusReleasingAll);
        SetAnimation(ImageListModemDownload);
        ui::SetWaitCursor(true);
        // With QuickClose the window disappears before the release.
        if (PellowOptions.AutoReleaseQuickClose) hide();
        // A release that fails (the modem gone) has told why; the program
        // ends all the same, as the user closed it.
        if (ModemObject && ModemObject->HasNewMsgs()) app::Guarded([] { ModemObject->ReleaseNewMsgs(); });
        // Then the process ends with code 0.
        EndProcess(0);
    }
}

int TFormMain::LogicalColumnAt(int Column) const {
    // The tag that ApplyLanguage stored; a column without one gives 0.
    return ExtListView1->headerItem()->data(Column, Qt::UserRole).toInt();
}

void TFormMain::MenuFileExitClick() {
    // close goes through closeEvent, which saves the columns unless Busy; the process is ended
    // with code 0 in either case.
    close();
    EndProcess(0);
}
