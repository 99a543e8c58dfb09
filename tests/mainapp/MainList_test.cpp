// Reload and the message list of the main window.
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "mainapp/MainPictures.h"
#include "mainapp/MainRules.h"
#include "support/QelStatusBar.h"
#include "tests/mainapp/MainTestKit.h"

using namespace maintest;

namespace {

// Extends the main-window fixture with readers for the first status panel, the status text and the
// enabled state of named controls, so each test can check how the window stands after Start or a
// reload without walking the widgets itself.
class MainListTest : public MainWindowTest {
protected:
    // The first panel of the status bar carries the memory gauge, whose position, colour, text and
    // enabled state the gauge tests read.
    TQelStatusPanel* Gauge() { return form->StatusBar->Panels().Items(0); }
    std::string Status() { return form->StatusText(); }
    // Menu and popup entries are actions rather than buttons, so a name is looked up first as a
    // tool button and then as an action; a name found as neither fails the test and counts as
    // disabled.
    bool Enabled(const char* name) {
        if (auto* b = form->findChild<QToolButton*>(name)) return b->isEnabled();
        if (auto* a = form->findChild<QAction*>(name)) return a->isEnabled();
        ADD_FAILURE() << name;
        return false;
    }
    // Checks all seven tool buttons at once: those named in On must be enabled and every other one
    // disabled, so an empty list demands a tool bar with nothing enabled.
    void ExpectOnly(const std::vector<std::string>& on) {
        for (const char* name : {"ToolButtonReload", "ToolButtonPlayNew", "ToolButtonPlay", "ToolButtonRelease",
                                 "ToolButtonErase", "ToolButtonModemSettings", "ToolButtonAbout"}) {
            const bool want = std::find(on.begin(), on.end(), name) != on.end();
            EXPECT_EQ(Enabled(name), want) << name;
        }
    }
    // The menu items follow their buttons.
    void ExpectMenusFollow() {
        // Each menu action is paired with the tool button it must match; save-as has no button and
        // is checked on its own by the tests that need it.
        const std::pair<const char*, const char*> twins[] = {
            {"MenuEditPlayNew", "ToolButtonPlayNew"},     {"MenuEditPlayView", "ToolButtonPlay"},
            {"MenuEditReleaseall", "ToolButtonRelease"},  {"MenuEditReload", "ToolButtonReload"},
            {"MenuEditEraseall", "ToolButtonErase"},      {"MenuSettingsModem", "ToolButtonModemSettings"},
            {"MenuHelpAboutModem", "ToolButtonAbout"}};
        for (const auto& [menu, button] : twins) EXPECT_EQ(Enabled(menu), Enabled(button)) << menu;
    }
};

// Each detection result that is not a supported family gets its own status text: an empty result
// and any unrecognised text both read as no modem, while the not-supported and in-use results have
// texts of their own.
TEST_F(MainListTest, NoModemLeavesOnlyReload) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "No Modem found!"},
        {"unkown", "Only not supported modem found!"},
        {"Modem already in use", "Modem alread in use!"},
        {"something else", "No Modem found!"}};
    for (const auto& [result, text] : cases) {
        SCOPED_TRACE(result);
        // detected is the result the stubbed detection hands back on the next Start.
        detected = result;
        TFormMain& f = Start();
        EXPECT_EQ(Status(), text);
        EXPECT_FALSE(f.ModemConnected);
        EXPECT_FALSE(f.ModemReady);
        // NeedOpenPort stays set, and the next test shows that a reload in this state builds a new
        // channel and detects again.
        EXPECT_TRUE(f.NeedOpenPort);
        EXPECT_FALSE(f.Busy);
        EXPECT_FALSE(Gauge()->Enabled());
        EXPECT_EQ(f.ImageListAnimation, f.ImageListModemNotConnected);
        ExpectOnly({"ToolButtonReload"});
        EXPECT_TRUE(Enabled("MenuEditReload"));
        EXPECT_FALSE(Enabled("MenuFileSaveAs"));
        ExpectMenusFollow();
        // Nothing is made for a failed detection: no modem object exists and no family has been
        // recorded.
        EXPECT_EQ(ModemObject, nullptr);
        EXPECT_TRUE(families.empty());
        // Destroying the form lets the next case start a fresh window with its own detection.
        form.reset();
    }
}

// After a failed detection each reload builds a new channel and detects again; once a modem is
// found, later reloads keep that channel and only refresh the list.
TEST_F(MainListTest, EveryFailedDetectionMakesANewChannelAndDetectsAgain) {
    detected = "";
    TFormMain& f = Start();
    TCommClass* first = CommObject;
    ASSERT_NE(first, nullptr);
    // The channel starts at 57600 baud, hfNONERTSON, input timeout 200 and output timeout 500;
    // UnnamedSpeedLeaves57600 relies on this starting speed surviving the settings.
    EXPECT_EQ(first->BaudRateValue(), 57600u);
    EXPECT_EQ(first->HwFlow(), hfNONERTSON);
    EXPECT_EQ(first->InputTimeout(), 200u);
    EXPECT_EQ(first->OutputTimeout(), 500);
    f.ToolButtonReloadClick(&f);
    EXPECT_NE(CommObject, first);
    // Start and the reload each detected once, both passing -1 as the port because automatic port
    // choice is the default.
    EXPECT_EQ(detectedPorts, (std::vector<int32_t>{-1, -1}));
    // A found modem keeps the channel for the rest of the run.
    detected = "3comMsgPlus";
    f.ToolButtonReloadClick(&f);
    TCommClass* kept = CommObject;
    f.ToolButtonReloadClick(&f);
    EXPECT_EQ(CommObject, kept);
    // Detections: Start, the failed reload and the first successful reload make three; the last
    // reload reuses the kept channel, and only the last two reloads refreshed the list.
    EXPECT_EQ(detectedPorts.size(), 3u);
    EXPECT_EQ(families, std::vector<std::string>{"3comMsgPlus"});
    // The port the channel ended on is written back into the options.
    EXPECT_EQ(PellowOptions.CommPort, kept->GetPortNumber());
    EXPECT_EQ(std::count(modem->calls.begin(), modem->calls.end(), "Refresh"), 2);
}

// With automatic port choice off, detection is given the stored port 3, and the stored 19200 has a
// named speed, so the enum and the value both follow it.
TEST_F(MainListTest, FixedPortAndSpeedFromTheSettings) {
    SetOption("CommPortAuto", false);
    SetOption("CommPort", 3);
    SetOption("BaudRate", 19200);
    Start();
    EXPECT_EQ(detectedPorts, std::vector<int32_t>{3});
    EXPECT_EQ(CommObject->BaudRate(), br19200);
    EXPECT_EQ(CommObject->BaudRateValue(), 19200u);
}

// A stored speed with no named baud rate, here 33600, leaves the channel's speed as it was.
TEST_F(MainListTest, UnnamedSpeedLeaves57600) {
    SetOption("BaudRate", 33600);
    Start();
    // The speed stays the one set by value before the setting was read.
    EXPECT_EQ(CommObject->BaudRateValue(), 57600u);
}

// Type 1 reads as Voice and any other type as Fax; status 1 with state 1 is new (images 0 and 1),
// status 1 with state 3 is read (2 and 3), and any other status is an ERROR whose image depends on
// type and state: voice new-state 4, fax new-state 5, voice read 6, fax read 7.
TEST_F(MainListTest, EightTypeKeysWithAndWithoutText) {
    struct TypeRow {
        int type, status, state, image;
        const char* text;
    };
    const TypeRow rows[] = {{1, 1, 1, 0, "New Voice"},    {2, 1, 1, 1, "New Fax"},   {1, 1, 3, 2, "Voice"},
                        {2, 1, 3, 3, "Fax"},          {1, 2, 1, 4, "Voice: ERROR"}, {2, 0, 1, 5, "Fax: ERROR"},
                        {1, 0, 3, 6, "Voice: ERROR"}, {0, 2, 3, 7, "Fax: ERROR"}};
    // Empty caller id, empty size and a zero date keep the other columns blank, so only column 0
    // is checked here.
    for (const auto& r : rows) modem->messages.push_back({r.type, r.status, r.state, "", "", 0});
    for (bool showText : {false, true}) {
        SCOPED_TRACE(showText);
        // TypeShowText decides only whether the text appears beside the image; the image index is
        // the same either way.
        SetOption("TypeShowText", showText);
        TFormMain& f = Start();
        ASSERT_EQ(f.ExtListView1->topLevelItemCount(), 8);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(ImageAt(i, 0), rows[i].image) << i;
            // The pixels are compared as well, so the icon must come from the list view's image
            // list and not merely carry the right index.
            EXPECT_EQ(Row(i)->icon(ColumnAt(0)).pixmap(16, 16).toImage(),
                      f.ImageListListView->Image(rows[i].image).toImage())
                << i;
            EXPECT_EQ(Cell(i, 0), showText ? rows[i].text : "") << i;
            // Column 1 never carries an image.
            EXPECT_EQ(ImageAt(i, 1), -1);
        }
        form.reset();
    }
}

// Under a German locale the date cell is the short date followed by the time without its seconds:
// 7 March 2001 09:05:42 becomes 07.03.01 09:05, the last three characters of TimeToStr (":42")
// being cut off.
TEST_F(MainListTest, CallerIdsDatesAndSizes) {
    testkit::ScopedLocale german("de_DE");
    const TDateTime d = EncodeDate(2001, 3, 7) + EncodeTime(9, 5, 42, 0);
    modem->messages = {{1, 1, 3, "0815 4711", "12 s", d}, {2, 1, 3, "", "3 p", 0}};
    Start();
    EXPECT_EQ(Cell(0, 2), "07.03.01 09:05");
    EXPECT_EQ(Cell(0, 1), "0815 4711");
    EXPECT_EQ(Cell(0, 2), mainrules::DateCellText(d));
    const std::string t = TimeToStr(d);
    EXPECT_EQ(Cell(0, 2), DateToStr(d) + " " + t.substr(0, t.size() - 3));
    EXPECT_EQ(Cell(0, 3), "12 s");
    EXPECT_EQ(Cell(1, 1), "");
    // A zero date gives an empty cell, not a formatted zero date.
    EXPECT_EQ(Cell(1, 2), "");
    EXPECT_EQ(Cell(1, 3), "3 p");
}

// Stored positions move column 0 (type) to place 2 and column 2 (date) to place 0; the cells
// travel with their columns, so the type image appears at index 2 and place 0 holds the date text
// with no image.
TEST_F(MainListTest, StoredColumnOrderCarriesTheCells) {
    SetOption("cColumn0", 2);
    SetOption("cColumn2", 0);
    modem->messages = {{1, 1, 1, "0815", "7 s", EncodeDate(2002, 1, 2)}};
    Start();
    EXPECT_EQ(HeaderAt(2), "Type");
    EXPECT_EQ(ImageAt(0, 2), 0);  // the type image in the third column
    EXPECT_EQ(ImageAt(0, 0), -1);
    EXPECT_EQ(Cell(0, 0), mainrules::DateCellText(EncodeDate(2002, 1, 2)));
    EXPECT_EQ(Cell(0, 1), "0815");
    EXPECT_EQ(Cell(0, 3), "7 s");
}

// Free memory of 30 or less draws red, above 30 navy; the position is clamped to 0..100 while the
// text keeps the raw number, so -4 gives position 0 with "-4% free" and 180 gives 100 with "180%
// free".
TEST_F(MainListTest, GaugeColourTextAndRange) {
    modem->messages = {{1, 1, 3}};
    const std::tuple<int, int, QColor> cases[] = {{30, 30, QColor(255, 0, 0)}, {31, 31, QColor(0, 0, 128)},
                                                  {0, 0, QColor(255, 0, 0)},   {100, 100, QColor(0, 0, 128)},
                                                  {-4, 0, QColor(255, 0, 0)},  {180, 100, QColor(0, 0, 128)}};
    for (const auto& [free, position, colour] : cases) {
        SCOPED_TRACE(free);
        // freeMemory is what the fake modem reports on the next Start.
        modem->freeMemory = free;
        Start();
        EXPECT_EQ(Gauge()->GaugeAttrs().Position(), position);
        EXPECT_EQ(Gauge()->GaugeAttrs().Color(), colour);
        EXPECT_EQ(Gauge()->Text(), std::to_string(free) + "% free");
        EXPECT_TRUE(Gauge()->Enabled());
        form.reset();
    }
}

// One new message gives the singular text, two the plural and none an empty status; the animation
// blinks while anything is new and stands still otherwise.
TEST_F(MainListTest, NewMessageCounts) {
    modem->messages = {{1, 1, 1}, {2, 1, 3}};
    TFormMain& f = Start();
    EXPECT_EQ(Status(), "1 new message");
    EXPECT_EQ(f.ImageListAnimation, f.ImageListModemBlink);
    // Changing only the fake and reloading shows that each reload rebuilds the count from the
    // modem.
    modem->messages[1].state = MsgStateNew;
    f.ToolButtonReloadClick(&f);
    EXPECT_EQ(Status(), "2 new messages");
    modem->messages = {{1, 1, 3}};
    f.ToolButtonReloadClick(&f);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(f.ImageListAnimation, f.ImageListModemStill);
}

// With new messages every tool button is on; once the only new message turns old, release and
// play-new switch off while play, erase and the two dialogs stay on.
TEST_F(MainListTest, ConnectedStatesAndTheFirstRowSelected) {
    modem->messages = {{1, 1, 1}, {2, 1, 3}};
    TFormMain& f = Start();
    ExpectOnly({"ToolButtonReload", "ToolButtonPlayNew", "ToolButtonPlay", "ToolButtonRelease", "ToolButtonErase",
                "ToolButtonModemSettings", "ToolButtonAbout"});
    EXPECT_TRUE(Enabled("MenuFileSaveAs"));
    ExpectMenusFollow();
    // After loading, the first row alone is selected.
    EXPECT_TRUE(Row(0)->isSelected());
    EXPECT_FALSE(Row(1)->isSelected());
    // Nothing new: no release and no playing of new messages.
    modem->messages[0].state = MsgStateOld;
    f.ToolButtonReloadClick(&f);
    ExpectOnly({"ToolButtonReload", "ToolButtonPlay", "ToolButtonErase", "ToolButtonModemSettings",
                "ToolButtonAbout"});
    ExpectMenusFollow();
}

// An empty list leaves nothing to play, release or erase; reload and the two modem dialogs stay
// available.
TEST_F(MainListTest, EmptyModem) {
    TFormMain& f = Start();
    EXPECT_EQ(f.ExtListView1->topLevelItemCount(), 0);
    EXPECT_TRUE(f.ExtListView1->selectedItems().isEmpty());
    ExpectOnly({"ToolButtonReload", "ToolButtonModemSettings", "ToolButtonAbout"});
    ExpectMenusFollow();
}

// Busy turns off every tool button, the tool bar itself and save-as; clearing it and updating
// again brings the tool bar back.
TEST_F(MainListTest, BusyDisablesEverything) {
    modem->messages = {{1, 1, 1}};
    TFormMain& f = Start();
    f.Busy = true;
    f.UpdateControls();
    ExpectOnly({});
    EXPECT_FALSE(f.ToolBarMenu->isEnabled());
    EXPECT_FALSE(Enabled("MenuFileSaveAs"));
    ExpectMenusFollow();
    f.Busy = false;
    f.UpdateControls();
    EXPECT_TRUE(f.ToolBarMenu->isEnabled());
}

// The settings and about buttons need a detected modem: on with one, off after a start whose
// detection returns nothing.
TEST_F(MainListTest, TheModemDialogControlsFollowTheModem) {
    modem->messages = {{1, 1, 1}};
    Start();
    for (const char* control : {"ToolButtonModemSettings", "ToolButtonAbout"}) EXPECT_TRUE(Enabled(control)) << control;
    ExpectMenusFollow();
    form.reset();
    detected = "";
    Start();
    for (const char* control : {"ToolButtonModemSettings", "ToolButtonAbout"}) EXPECT_FALSE(Enabled(control)) << control;
    ExpectMenusFollow();
}

// The popup's entries are set from the current state when it opens, by calling PopupMenuPopup or
// by the menu's aboutToShow signal; with only an old message release is off, and without a modem
// only reload remains.
TEST_F(MainListTest, PopupFollowsTheButtons) {
    modem->messages = {{1, 1, 3}};
    TFormMain& f = Start();
    f.PopupMenuPopup();
    EXPECT_TRUE(f.PopUpPlayView->isEnabled());
    EXPECT_TRUE(f.PopUpSave->isEnabled());
    EXPECT_TRUE(f.PopUpReload->isEnabled());
    EXPECT_FALSE(f.PopUpRelease->isEnabled());
    EXPECT_TRUE(f.PopUpErase->isEnabled());
    detected = "";
    form.reset();
    TFormMain& g = Start();
    emit g.PopupMenu->aboutToShow();
    EXPECT_FALSE(g.PopUpPlayView->isEnabled());
    EXPECT_FALSE(g.PopUpSave->isEnabled());
    EXPECT_TRUE(g.PopUpReload->isEnabled());
    EXPECT_FALSE(g.PopUpErase->isEnabled());
}

// A reload that throws passes the exception on, yet Busy is cleared, no status text remains and
// reload and the tool bar stay usable.
TEST_F(MainListTest, AnExceptionInReloadLeavesTheWindowUsable) {
    struct Failing : FakeModem {
        void Refresh() override { throw Exception("ERROR occured with \"ATE0V1+MSR=0\""); }
    };
    auto failing = std::make_unique<Failing>();
    modem = std::move(failing);
    Create();
    EXPECT_THROW(form->ToolButtonReloadClick(nullptr), Exception);
    EXPECT_FALSE(form->Busy);
    EXPECT_EQ(Status(), "");
    EXPECT_TRUE(Enabled("ToolButtonReload"));
    EXPECT_TRUE(form->ToolBarMenu->isEnabled());
}

// The detect hook stands in for the real detection; throwing from it leaves the window
// disconnected with NeedOpenPort set, and the next reload builds another channel and succeeds
// through a hook that reports a family.
TEST_F(MainListTest, AnExceptionInTheDetectionLeadsToANewDetection) {
    Create();
    TFormMain::DetectHook() = [](TCommClass&, int32_t, std::string&) { throw Exception("port gone"); };
    EXPECT_THROW(form->ToolButtonReloadClick(nullptr), Exception);
    EXPECT_FALSE(form->Busy);
    EXPECT_FALSE(form->ModemConnected);
    EXPECT_TRUE(form->NeedOpenPort);
    EXPECT_FALSE(Enabled("ToolButtonPlay"));
    EXPECT_TRUE(Enabled("ToolButtonReload"));
    EXPECT_EQ(form->ImageListAnimation, form->ImageListModemNotConnected);
    TCommClass* first = CommObject;
    TFormMain::DetectHook() = [](TCommClass&, int32_t, std::string& Result) { Result = "3comMsgPlus"; };
    modem->messages = {{1, 1, 3}};
    form->ToolButtonReloadClick(form.get());
    EXPECT_NE(CommObject, first);
    EXPECT_TRUE(form->ModemConnected);
    EXPECT_EQ(form->ExtListView1->topLevelItemCount(), 1);
}

// With AutoExit and the autostart switch, a run with nothing new halts with code 0 before the list
// is filled or the window shown.
TEST_F(MainListTest, AutostartExitWithNothingNewEndsBeforeTheList) {
    SetOption("AutoExit", true);
    modem->messages = {{1, 1, 3}};
    TFormMain& f = Start({"-AUTOSTART"});
    EXPECT_EQ(halts, std::vector<int>{0});
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.ExtListView1->topLevelItemCount(), 0);
}

// A new message keeps the program running with the list filled; without the switch AutoExit halts
// nothing even when nothing is new.
TEST_F(MainListTest, AutostartExitWaitsForNewMessages) {
    SetOption("AutoExit", true);
    modem->messages = {{1, 1, 1}};
    TFormMain& f = Start({"-AUTOSTART"});
    EXPECT_TRUE(halts.empty());
    EXPECT_EQ(f.ExtListView1->topLevelItemCount(), 1);
    // Without the switch the option does nothing.
    form.reset();
    modem->messages = {{1, 1, 3}};
    Start();
    EXPECT_TRUE(halts.empty());
}

// Autostart plays each new voice message and saves each new fax into the auto-save folder, named
// from its date, so 7 March 2001 09:05:00 gives " FAX2001.03.07 09.05.00.tif"; the two done flags
// stop the later reload from repeating this, so it adds only a Refresh.
TEST_F(MainListTest, AutostartPlaysAndSavesOncePerRun) {
    SetOption("AutoPlayNewVoice", true);
    SetOption("AutoSaveNewFax", true);
    SetOption("FaxAutoSaveDir", home.Path().c_str());
    modem->messages = {{1, 1, 1}, {2, 1, 1, "", "", EncodeDate(2001, 3, 7) + EncodeTime(9, 5, 0, 0)}, {1, 1, 3}};
    TFormMain& f = Start({"-AUTOSTART"});
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(modem->calls, (std::vector<std::string>{"Refresh", "PlayMsg 1",
                                                      "SaveFaxMsg 2 " + home.Path() + "/ FAX2001.03.07 09.05.00.tif"}));
    EXPECT_TRUE(f.AutoPlayDone);
    EXPECT_TRUE(f.AutoSaveDone);
    f.ToolButtonReloadClick(&f);
    EXPECT_EQ(modem->calls.size(), 4u);
    EXPECT_EQ(modem->calls.back(), "Refresh");
}

}  // namespace
