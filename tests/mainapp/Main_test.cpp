// The main window's start: its controls, language, columns, log file and
// command line.
#include <sys/stat.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include "mainapp/MainPictures.h"
#include "mainapp/MainRules.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "support/QelStatusBar.h"
#include "support/lumbraAutostart.h"
#include "tests/mainapp/MainTestKit.h"

using namespace maintest;

namespace {

// Fixture for the start-up tests. It adds nothing to MainWindowTest, so each test sets any stored
// options through SetOption first and then builds the window itself with Create.
class MainStartTest : public MainWindowTest {};

TEST_F(MainStartTest, EveryNamedControlIsThere) {
    TFormMain& f = Create();
    const char* widgets[] = {"CoolBar1",        "ToolBarMenu",     "ToolButtonMenuFile",      "ToolButtonEdit",
                             "ToolButtonSettings", "ToolButtonHelp", "ToolBarButtons",          "ToolButtonReload",
                             "ToolButtonPlayNew", "ToolButtonPlay",  "ToolButtonRelease",       "ToolButtonErase",
                             "ToolButtonModemSettings", "ToolButtonAbout", "ImageAnimation",    "ExtListView1",
                             "StatusBar",       "PopupMenu",       "MenuFile",                "MenuEdit",
                             "MenuSettings",    "MenuHelp"};
    // Each lookup is by object name, so a renamed or missing control fails with its name in the
    // message. Timers and image lists are looked up as plain QObject, the broadest type, so the
    // check holds whatever class they have.
    for (const char* name : widgets) EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;
    const char* actions[] = {"MenuFileSaveAs",     "MenuFileExit",       "MenuEditPlayNew",   "MenuEditPlayView",
                             "MenuEditReleaseall", "MenuEditReload",     "MenuEditEraseall",  "MenuSettingsModem",
                             "MenuSettingsPellow", "MenuHelpAboutPellow", "MenuHelpAboutModem", "PopUpPlayView",
                             "PopUpSave",          "PopUpRelease",       "PopUpErase",        "PopUpReload"};
    for (const char* name : actions) EXPECT_NE(f.findChild<QAction*>(name), nullptr) << name;
    const char* others[] = {"TimerAnimation",         "WndPropMain",           "ImageListListView",
                            "ImageListModemNotConnected", "ImageListModemSearch", "ImageListModemDownload",
                            "ImageListModemUpload",   "ImageListModemPlay",    "ImageListModemBlink",
                            "ImageListModemStill"};
    for (const char* name : others) EXPECT_NE(f.findChild<QObject*>(name), nullptr) << name;
    // Beyond existence, the wiring is checked: the File tool button opens the File menu, F5
    // reloads and Delete erases all.
    EXPECT_EQ(f.ToolButtonMenuFile->menu(), f.MenuFile);
    EXPECT_EQ(f.MenuEditReload->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(f.MenuEditEraseall->shortcut(), QKeySequence(Qt::Key_Delete));
    // Movable header sections let the user drag columns; ClosingSavesTheColumnLayoutAsDragged
    // relies on this when it moves a section.
    EXPECT_TRUE(f.ExtListView1->header()->sectionsMovable());
    EXPECT_EQ(f.ExtListView1->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Exactly two status panels: a gauge of width 80 first, then a panel of width 50.
    EXPECT_EQ(f.StatusBar->Panels().Count(), 2);
    EXPECT_EQ(f.StatusBar->Panels().Items(0)->PanelType(), sptGauge);
    EXPECT_EQ(f.StatusBar->Panels().Items(0)->Width(), 80);
    EXPECT_EQ(f.StatusBar->Panels().Items(1)->Width(), 50);
}

TEST_F(MainStartTest, PicturesAreDistinctAndOfTheirSizes) {
    TFormMain& f = Create();
    // ASSERT rather than EXPECT, because the loop below indexes 0 to 7 and a shorter list would
    // throw ERangeError instead of failing cleanly.
    ASSERT_EQ(f.ImageListListView->Count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f.ImageListListView->Image(i).size(), QSize(16, 16));
        // Compares every pair with j < i once, which is 28 comparisons for 8 images. QPixmap has
        // no equality operator, so the pixels are compared as QImage.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(f.ImageListListView->Image(i).toImage(), f.ImageListListView->Image(j).toImage()) << i << j;
    }
    TImageList* lists[] = {f.ImageListModemNotConnected, f.ImageListModemSearch, f.ImageListModemDownload,
                           f.ImageListModemUpload,       f.ImageListModemPlay,   f.ImageListModemBlink,
                           f.ImageListModemStill};
    for (TImageList* l : lists) {
        ASSERT_GE(l->Count(), 1) << l->objectName().toStdString();
        for (int i = 0; i < l->Count(); ++i) EXPECT_EQ(l->Image(i).size(), QSize(40, 28));
        // Every animation list except the still one must have at least two frames, and its first
        // two must differ, so that the animation visibly moves.
        if (l != f.ImageListModemStill) {
            EXPECT_GE(l->Count(), 2) << l->objectName().toStdString();
            EXPECT_NE(l->Image(0).toImage(), l->Image(1).toImage()) << l->objectName().toStdString();
        }
    }
    // Both ends out of range throw: 8 is one past the last index and -1 is one before the first.
    EXPECT_THROW(f.ImageListListView->Image(8), ERangeError);
    EXPECT_THROW(f.ImageListListView->Image(-1), ERangeError);
}

TEST_F(MainStartTest, CreationShowsTheWindowTranslatedWithTheNotConnectedAnimation) {
    TFormMain& f = Create();
    EXPECT_TRUE(f.isVisible());
    // The texts are checked in English, as they come out of the fixture's default options.
    EXPECT_EQ(f.windowTitle().toStdString(), "Pellow (Version 0.50)");
    EXPECT_EQ(f.ToolButtonMenuFile->text().toStdString(), "&File");
    EXPECT_EQ(f.MenuEditPlayNew->text().toStdString(), "Play &New");
    EXPECT_EQ(f.PopUpErase->text().toStdString(), "Erase");
    EXPECT_EQ(f.ToolButtonAbout->toolTip().toStdString(), "Info about Modem");
    // Start-up selects the not-connected list as the current animation and runs its timer every
    // 400 ms, with Busy cleared and NeedOpenPort set.
    EXPECT_EQ(f.ImageListAnimation, f.ImageListModemNotConnected);
    EXPECT_TRUE(f.TimerAnimation->isActive());
    EXPECT_EQ(f.TimerAnimation->interval(), 400);
    EXPECT_FALSE(f.Busy);
    EXPECT_TRUE(f.NeedOpenPort);
    // A clean start raises no dialog at all.
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(MainStartTest, AnimationStepsThroughTheShownList) {
    TFormMain& f = Create();
    // AnimationFrame is reset after SetAnimation, so the loop's starting frame does not depend on
    // what SetAnimation leaves there.
    f.SetAnimation(f.ImageListModemSearch);
    const int count = f.ImageListModemSearch->Count();
    f.AnimationFrame = 0;
    // Runs count + 1 ticks so the frame wraps once. With 3 frames, ticks 1, 2, 3, 4 give frames 1,
    // 2, 0, 1, and the shown pixmap follows each one.
    for (int tick = 1; tick <= count + 1; ++tick) {
        f.TimerAnimationTimer();
        EXPECT_EQ(f.AnimationFrame, tick % count);
        EXPECT_EQ(f.ImageAnimation->pixmap().toImage(), f.ImageListModemSearch->Image(tick % count).toImage());
    }
    // One tick on the still list leaves the frame at 0, as a single-frame list gives for tick %
    // count with count 1.
    f.SetAnimation(f.ImageListModemStill);
    f.TimerAnimationTimer();
    EXPECT_EQ(f.AnimationFrame, 0);
}

TEST_F(MainStartTest, LanguageChosenBySettingOrLocale) {
    // One fresh start per case. With automatic on, the language comes from LANG. With it off, the
    // stored id is used as it stands, even one that is not in the table.
    struct Case {
        bool automatic;
        int id;
        const char* lang;
        int expected;
    };
    // LanguageID 2 is no language of the table: English texts.
    const Case cases[] = {{false, 2, "de_DE.UTF-8", 2}, {false, 10, "de_DE.UTF-8", LangSpanish},
                          {true, 2, "de_DE.UTF-8", LangGerman},   {true, 10, "fr_FR.UTF-8", LangFrench},
                          {true, 7, "C", LangEnglish}};
    // Worked cases: automatic with LANG de_DE.UTF-8 gives German despite stored id 2; automatic
    // with LANG C gives English and ignores the stored 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        SetOption("LanguageAuto", c.automatic);
        SetOption("LanguageID", c.id);
        // LC_ALL and LC_MESSAGES are unset because either one overrides LANG in the locale lookup;
        // unsetting them leaves LANG as the only input.
        const testkit::ScopedEnv lang("LANG", c.lang), all("LC_ALL", nullptr), messages("LC_MESSAGES", nullptr);
        TFormMain& f = Create();
        // The expected texts come from a second LanguageClass set to the same id, so the case
        // checks against the tables rather than hard-coded strings.
        LanguageClass expected;
        expected.SetLanguage(c.expected);
        EXPECT_EQ(Lang->LangID, c.expected);
        EXPECT_EQ(f.ToolButtonMenuFile->text().toStdString(), expected.MainToolButtonMenuFile);
        EXPECT_EQ(f.MenuHelpAboutPellow->text().toStdString(), expected.MainMenuHelpAboutPellow);
        EXPECT_EQ(HeaderAt(0), expected.MainColumnType);
        if (c.expected == 2) {
            EXPECT_EQ(f.ToolButtonMenuFile->text().toStdString(), "&File");
        }
        // The form is destroyed before the next case, so each Create runs a complete start with
        // that case's options.
        form.reset();
    }
}

// The widths 35, 120, 90, 60 of the original's font in the list's own font.
std::array<int32_t, 4> ScaledDefaults(const QWidget* List) {
    // The average advance of one letter: 26 capitals and 26 small letters divided by 52.
    // QFontMetricsF returns qreal, so the division keeps the fraction.
    const double letters =
        QFontMetricsF(List->font()).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52;
    return mainrules::ScaledColumnWidths(letters);
}

TEST_F(MainStartTest, DefaultColumns) {
    Create();
    const char* captions[] = {"Type", "Caller ID", "Date", "Size"};
    // The expected widths come from the list's actual font, so the test holds under whatever font
    // the platform picks.
    const auto widths = ScaledDefaults(form->ExtListView1);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(HeaderAt(p), captions[p]);
        // The Date column may be wider still, for the user's date format (below).
        if (p == 2) EXPECT_GE(form->ExtListView1->columnWidth(ColumnAt(p)), widths[2]);
        else EXPECT_EQ(form->ExtListView1->columnWidth(ColumnAt(p)), widths[static_cast<std::size_t>(p)]);
    }
}

TEST_F(MainStartTest, DefaultColumnsShowAWholeDateAndTimeAndCallerIdInTheListsFont) {
    Create();
    QTreeWidget* list = form->ExtListView1;
    const QFontMetrics fm(list->font());
    // The list elides a text that leaves less than the item margin on either side.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    // Hours 0, 9, 12 and 23 cover one- and two-digit hours and both halves of the day for formats
    // with AM/PM. Day 30 and minute 59 keep the other fields at two digits.
    for (int hour : {0, 9, 12, 23}) {
        const QString d = QString::fromStdString(mainrules::DateCellText(EncodeDate(2026, 11, 30) + EncodeTime(hour, 59, 0, 0)));
        EXPECT_GE(list->columnWidth(ColumnAt(2)), fm.horizontalAdvance(d) + margins) << d.toStdString();
    }
    EXPECT_GE(list->columnWidth(ColumnAt(1)), fm.horizontalAdvance("+49 40 5550123-456") + margins);
    // The other columns are the original's numbers in this font.
    EXPECT_EQ(list->columnWidth(ColumnAt(1)), ScaledDefaults(list)[1]);
    // The Size column is held exactly to its scaled default, like Caller ID.
    EXPECT_EQ(list->columnWidth(ColumnAt(3)), ScaledDefaults(list)[3]);
}

TEST_F(MainStartTest, StoredColumnPositionsAndWidthsAreApplied) {
    // Type at position 2, Date at position 0; Size wider.
    SetOption("cColumn0", 2);
    // cColumnN holds the visual position of column N. The values 2, 1, 0 put Type third and Date
    // first; column 3 has no stored position and stays fourth.
    SetOption("cColumn1", 1);
    SetOption("cColumn2", 0);
    SetOption("cColumnW3", 200);
    Create();
    EXPECT_EQ(HeaderAt(0), "Date");
    EXPECT_EQ(HeaderAt(1), "Caller ID");
    EXPECT_EQ(HeaderAt(2), "Type");
    EXPECT_EQ(HeaderAt(3), "Size");
    // The moved Type column keeps its own default width at its new place: a width belongs to the
    // column, not to the position.
    EXPECT_EQ(form->ExtListView1->columnWidth(ColumnAt(2)), ScaledDefaults(form->ExtListView1)[0]);
    EXPECT_EQ(form->ExtListView1->columnWidth(ColumnAt(3)), 200);
}

TEST_F(MainStartTest, BrokenColumnPositionsGiveTheDefaultOrder) {
    // Two columns claiming position 1 is not a valid order, so the start falls back to the whole
    // default order instead of applying part of the stored one.
    SetOption("cColumn0", 1);
    SetOption("cColumn1", 1);
    Create();
    EXPECT_EQ(HeaderAt(0), "Type");
    EXPECT_EQ(HeaderAt(1), "Caller ID");
}

TEST_F(MainStartTest, ClosingSavesTheColumnLayoutAsDragged) {
    TFormMain& f = Create();
    QHeaderView* header = f.ExtListView1->header();
    // moveSection(0, 2) moves Type from visual place 0 to place 2, so Caller ID and Date shift to
    // 0 and 1. Hence the stored positions 2, 0, 1, 3 below.
    header->moveSection(0, 2);  // Type dragged to the third place
    // After the move, logicalIndex(0) is Caller ID, so the width 111 lands in cColumnW1.
    f.ExtListView1->setColumnWidth(header->logicalIndex(0), 111);
    f.close();
    EXPECT_EQ(RegReadInteger("cColumn0", PellowKey, -9), 2);
    EXPECT_EQ(RegReadInteger("cColumn1", PellowKey, -9), 0);
    EXPECT_EQ(RegReadInteger("cColumn2", PellowKey, -9), 1);
    EXPECT_EQ(RegReadInteger("cColumn3", PellowKey, -9), 3);
    EXPECT_EQ(RegReadInteger("cColumnW1", PellowKey, -9), 111);
    // A column the user left alone still has its default width written back on close.
    EXPECT_EQ(RegReadInteger("cColumnW0", PellowKey, -9), ScaledDefaults(f.ExtListView1)[0]);
    // Closing the window records no halt.
    EXPECT_TRUE(halts.empty());
    // A stored width is used as stored, also a default written back.
    // The next start shows the type in the third column.
    form.reset();
    // The second start reads only what the close wrote, so the dragged order and width come back.
    Create();
    EXPECT_EQ(HeaderAt(2), "Type");
    EXPECT_EQ(HeaderAt(0), "Caller ID");
    EXPECT_EQ(form->ExtListView1->columnWidth(ColumnAt(0)), 111);
}

// -------------------------------------------------------------- log file

class MainLogTest : public MainWindowTest {
protected:
    // A log path inside the fixture's home folder, used by the tests that store LogFileName.
    std::string LogPath() { return home.Path() + "/serial.log"; }
    void UseLog(const std::string& Path) { SetOption("LogFileName", Path.c_str()); }
    // A freshly started log holds exactly these two lines, each ending in CR LF. The tests compare
    // whole file contents against it.
    std::string FirstLines() { return mainrules::LogFirstLine() + "\r\n" + mainrules::LogSystemLine() + "\r\n"; }
};

TEST_F(MainLogTest, DefaultLogInTheHomeFolder) {
    Create();
    // With no LogFileName stored and the fixture's environment, the log is opened in the home
    // folder and holds only the two first lines.
    EXPECT_TRUE(LogFileOn);
    EXPECT_EQ(testkit::ReadFile(home.Path() + "/Pellow.log"), FirstLines());
}

// Without a private state directory the log is a file of the desktop's
// state folder for the program, which the first start makes, private.
TEST_F(MainLogTest, DefaultLogInTheDesktopsStateFolder) {
    // PELLOW_HOME is unset so that the state-folder rule applies. The loop runs once with
    // XDG_STATE_HOME set and once without it, falling back to ~/.local/state under home.
    testkit::ScopedEnv pellowHome("PELLOW_HOME", std::nullopt);
    for (const bool xdg : {true, false}) {
        SCOPED_TRACE(xdg ? "XDG_STATE_HOME" : "~/.local/state");
        const std::string base = xdg ? home.Path() + "/xdg-state" : home.Path() + "/.local/state";
        testkit::ScopedEnv stateHome("XDG_STATE_HOME", xdg ? std::optional<std::string>(base) : std::nullopt);
        Create();
        EXPECT_TRUE(LogFileOn);
        EXPECT_EQ(PellowOptions.LogFileName, base + "/pellow/Pellow.log");
        EXPECT_EQ(testkit::ReadFile(base + "/pellow/Pellow.log"), FirstLines());
        struct stat st {};
        ASSERT_EQ(stat((base + "/pellow").c_str(), &st), 0);
        // Only the permission bits are compared; 0700 means read, write and search for the owner
        // alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_FALSE(files::FileExists(home.Path() + "/Pellow.log"));
        EXPECT_TRUE(Prompts().empty());
        // Each round releases the form, the global pointer to it and the open log file, so that
        // the next Create starts with no log open.
        form.reset();
        FormMain = nullptr;
        std::fclose(LogTextFile);
        LogTextFile = nullptr;
    }
}

// A log file the user chose stays where it is, and no state folder is made for it.
TEST_F(MainLogTest, AStoredLogNameStays) {
    testkit::ScopedEnv pellowHome("PELLOW_HOME", std::nullopt);
    // XDG_STATE_HOME points at a folder that must stay absent, showing that a stored name bypasses
    // the state folder.
    testkit::ScopedEnv stateHome("XDG_STATE_HOME", home.Path() + "/state");
    UseLog(LogPath());
    Create();
    EXPECT_EQ(PellowOptions.LogFileName, LogPath());
    EXPECT_EQ(testkit::ReadFile(LogPath()), FirstLines());
    EXPECT_FALSE(files::DirectoryExists(home.Path() + "/state"));
}

TEST_F(MainLogTest, LogOfSixtyThousandBytesStartsAfresh) {
    // 60000 bytes is the limit: a file of that size is replaced by a fresh log, while a 59999-byte
    // file (next test) is kept and appended to.
    testkit::WriteFile(LogPath(), std::string(60000, 'x'));
    UseLog(LogPath());
    Create();
    EXPECT_EQ(testkit::ReadFile(LogPath()), FirstLines());
}

TEST_F(MainLogTest, LogOfOneByteLessIsAppendedTo) {
    const std::string old(59999, 'x');
    testkit::WriteFile(LogPath(), old);
    UseLog(LogPath());
    Create();
    EXPECT_EQ(testkit::ReadFile(LogPath()), old + FirstLines());
}

TEST_F(MainLogTest, MissingLogIsCreated) {
    UseLog(LogPath());
    Create();
    EXPECT_EQ(testkit::ReadFile(LogPath()), FirstLines());
    EXPECT_TRUE(LogFileOn);
    ASSERT_NE(LogTextFile, nullptr);
}

TEST_F(MainLogTest, UnwritableLogWarnsAndLogsNothing) {
    const std::string dir = home.Path() + "/locked";
    // Mode 0500 lets the owner read and search the folder but not create entries in it, so neither
    // sub nor the log inside it can be made.
    ASSERT_EQ(mkdir(dir.c_str(), 0500), 0);
    UseLog(dir + "/sub/Pellow.log");
    Create();
    EXPECT_FALSE(LogFileOn);
    EXPECT_EQ(LogTextFile, nullptr);
    const auto p = Prompts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, "warning");
    EXPECT_EQ(p[0].text, "Could not open/create lofile. No logfile will be generated!");
    EXPECT_EQ(p[0].buttons, std::vector<std::string>{"OK"});
    // The failed log is reported exactly once, with OK as its only button, and the start
    // continues.
    EXPECT_TRUE(form->isVisible());  // start-up goes on
}

TEST_F(MainLogTest, NoLogWhenSwitchedOff) {
    // LogFile off overrides a stored name: no file is created at all.
    SetOption("LogFile", false);
    UseLog(LogPath());
    Create();
    EXPECT_FALSE(LogFileOn);
    EXPECT_FALSE(files::FileExists(LogPath()));
}

// ---------------------------------------------------------- command line

TEST_F(MainStartTest, AutostartSwitchInAnyCaseHidesTheWindow) {
    // The switch is matched without regard to case. Each spelling starts in autostart mode with
    // the window hidden.
    for (const char* arg : {"-AUTOSTART", "-autostart", "-AutoStart"}) {
        TFormMain& f = Create({arg});
        EXPECT_TRUE(f.AutostartMode) << arg;
        EXPECT_FALSE(f.isVisible()) << arg;
        form.reset();
    }
    EXPECT_TRUE(halts.empty());
    EXPECT_TRUE(Prompts().empty());
}

TEST_F(MainStartTest, UnknownParameterEndsWithItsMessage) {
    // A slash prefix is not the switch. The start shows one message with the parameter after a CR,
    // records a single halt with 0, and never shows the window.
    TFormMain& f = Create({"/AUTOSTART"});
    EXPECT_EQ(halts, std::vector<int>{0});
    EXPECT_FALSE(f.isVisible());
    const auto p = Prompts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text, "In the command line, there is an unkown parameter:\r/AUTOSTART");
    EXPECT_EQ(p[0].caption, "Pellow");
}

// ------------------------------------------------------------- autostart

// The Run value that an earlier OK wrote (of a program since moved), as each
// start of the window finds it: the start rewrites it for the program as it
// is now and keeps the autostart switch in it, on the machine's keys when the
// user may change them and on the user's otherwise, and the desktop's
// autostart entry follows. A next log-on then starts the program unattended.
TEST_F(MainStartTest, EveryStartKeepsTheAutostartSwitch) {
    using registry::THive;
    const std::string run = TLumbraAutostart::RunKey;
    // The expected value is the quoted path of the running program followed by the autostart
    // switch.
    const std::string wanted = "\"" + app::ProgramFile() + "\" -AUTOSTART";
    // Returns "(none)" when the key or the value is missing, so an absence compares like any other
    // string.
    auto value = [&](THive Hive) {
        registry::TRegistry reg(Hive, registry::TRegAccess::Read);
        if (!reg.OpenKeyReadOnly(run) || !reg.ValueExists("Pellow")) return std::string("(none)");
        return reg.ReadString("Pellow");
    };
    // Reads the Exec line of a desktop entry under home: +6 skips "\nExec=", and the length runs
    // up to the next newline. A missing file gives "(none)".
    auto exec = [&](const std::string& Entry) {
        const std::string path = home.Path() + Entry;
        if (!files::FileExists(path)) return std::string("(none)");
        const std::string text = testkit::ReadFile(path);
        const auto at = text.find("\nExec=");
        return text.substr(at + 6, text.find('\n', at + 1) - at - 6);
    };
    // In the writable-machine case, the value is expected on HKLM with the system autostart entry.
    // In the locked case (hive file 0444), it is expected on HKCU with the user's entry. In both
    // cases the other hive must end up empty.
    const struct {
        bool machineLocked;
        THive kept, emptied;
        const char* entry;
    } cases[] = {{false, THive::HKLM, THive::HKCU, "/xdg-system/autostart/Pellow.desktop"},
                 {true, THive::HKCU, THive::HKLM, "/xdg/autostart/Pellow.desktop"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machineLocked ? "machine locked" : "machine writable");
        {
            // The stale value of a moved program is written to the user's hive, and the machine's
            // SOFTWARE key is created so both hives exist before any lock.
            registry::TRegistry user(THive::HKCU);
            ASSERT_TRUE(user.OpenKey(run, true));
            user.WriteString("Pellow", "\"/old/place/pellow\" -AUTOSTART");
            registry::TRegistry machine(THive::HKLM);
            ASSERT_TRUE(machine.OpenKey("\\SOFTWARE", true));
        }
        if (c.machineLocked) {
            ASSERT_EQ(chmod(registry::HivePath(THive::HKLM).c_str(), 0444), 0);
        }
        // Two starts per case: the first must rewrite the stale value, and the second must find it
        // already correct and keep it that way.
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start);
            TLumbraAutostart::ResetFirstWrite();
            TFormMain& f = Create();
            EXPECT_EQ(value(c.kept), wanted);
            EXPECT_EQ(value(c.emptied), "(none)");
            EXPECT_EQ(exec(c.entry), wanted);
            EXPECT_TRUE(f.LumbraAutostart->autostart());
            form.reset();
        }
        // The next case starts from a machine and a user without the value.
        chmod(registry::HivePath(THive::HKLM).c_str(), 0644);
        // Only the kept hive needs cleaning, because the emptied one was checked to hold no value.
        registry::TRegistry reg(c.kept);
        ASSERT_TRUE(reg.OpenKey(run, false));
        reg.DeleteValue("Pellow");
    }
    // Without a Run value a start writes none.
    TLumbraAutostart::ResetFirstWrite();
    // With no Run value in either hive, a start writes no registry value and no desktop entry.
    Create();
    EXPECT_EQ(value(THive::HKCU), "(none)");
    EXPECT_EQ(value(THive::HKLM), "(none)");
    EXPECT_EQ(exec("/xdg/autostart/Pellow.desktop"), "(none)");
    EXPECT_EQ(exec("/xdg-system/autostart/Pellow.desktop"), "(none)");
}

}  // namespace
