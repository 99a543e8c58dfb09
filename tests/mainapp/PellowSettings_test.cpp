// The options dialog on the main window: what a showing offers, the enabling
// rules, the folder and file pickers, and OK writing every option in its
// order with the window taking them up.
#include "mainapp/PellowSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "modem/ModemDialogs.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Shell.h"
#include "platform/StrUtils.h"
#include "support/WndProp.h"
#include "support/lumbraAutostart.h"
#include "tests/mainapp/MainTestKit.h"
#include "tests/testkit/Launcher.h"

using namespace maintest;

namespace {

// Fixture for the options dialog. SetUp gives the modem one old voice message, so the window has
// one row to reload and show after OK.
class PellowSettingsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        TLumbraAutostart::ResetFirstWrite();
        modem->messages = {{MsgTypeVoice, MsgStatusOk, MsgStateOld, "0301 1234", "9 s", 0}};
    }
    void TearDown() override {
        // The dialog goes first, and the change hook is removed before the base tear-down, because
        // the hook captures this and appends to writes.
        dialog.reset();
        if (hook_) registry::RemoveChangeHook(hook_);
        MainWindowTest::TearDown();
    }

    // The window at start and its options dialog, shown.
    TFormPellowSettings& Show() {
        // The window is started only if the test has not done so, which lets a test set
        // PellowOptions between Start and the dialog's first showing.
        if (!form) Start();
        // One dialog lives for the whole test. Later showings reuse it, so a test can check what a
        // re-show offers.
        if (!dialog) dialog = std::make_unique<TFormPellowSettings>(form.get());
        dialog->show();
        return *dialog;
    }
    // Every value written or deleted from now on, as "name" (the autostart
    // value as "Run\<name>" or "-Run\<name>").
    void RecordWrites() {
        // Keeps value writes and deletions under the program's key or the Run key, in the order
        // they happen. Run changes get the "Run\" prefix and deletions get "-", so a whole OK
        // compares as one ordered list.
        hook_ = registry::AddChangeHook([this](const registry::TRegChange& c) {
            if (c.Kind != registry::TRegChange::ValueWritten && c.Kind != registry::TRegChange::ValueDeleted) return;
            const bool run = SameText(c.Key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
            if (!run && c.Key != PellowKey) return;
            const std::string deleted = c.Kind == registry::TRegChange::ValueDeleted ? "-" : "";
            writes.push_back(deleted + (run ? "Run\\" : "") + c.Value);
        });
    }
    // A real mouse click, so the dialog's own button handler runs.
    void Ok() { QTest::mouseClick(dialog->ButtonOK, Qt::LeftButton); }
    static void Choose(QComboBox* List, const QString& Text) {
        const int i = List->findText(Text);
        ASSERT_GE(i, 0) << Text.toStdString();
        List->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt emits only on user choice, so the
        // signal is sent by hand. A failed ASSERT ends only this helper, not the test.
        emit List->activated(i);
    }

    std::unique_ptr<TFormPellowSettings> dialog;
    std::vector<std::string> writes;
    testkit::ScopedLaunches launches;

private:
    // Id of the registered change hook; 0 while none is registered.
    int hook_ = 0;
};

TEST_F(PellowSettingsTest, OkWritesEveryOptionInOrderAndTheWindowTakesThemUp) {
    TFormPellowSettings& d = Show();
    EXPECT_EQ(d.windowTitle(), "Settings Pellow");
    EXPECT_EQ(d.WndPropPellowSettings->Key(), std::string(PellowKey) + "\\PellowSettings");
    // Each click flips a box from its shown state. Autostart is clicked first because it enables
    // the boxes that depend on it.
    d.CheckBoxAutostart->click();
    d.CheckBoxAutorelease->click();
    d.CheckBoxQuickClose->click();
    d.CheckBoxAutoexit->click();
    d.CheckBoxAutoSaveNewFax->click();
    d.CheckBoxLogFile->click();
    d.EditLogFile->setText("/var/log/pellow.log");
    d.RadioButtonLanguageSelected->click();
    Choose(d.ComboBoxLanguageID, "German");
    Choose(d.ComboBoxBaudRate, "115200");
    d.RadioButtonCommPortFest->click();
    Choose(d.ComboBoxCommPort, "3");
    d.CheckBoxTypeShowText->click();
    // A status text is set so the test can show that OK clears it. The modem's calls are cleared
    // so that only the reload is left to check.
    form->SetStatusText("1 new message");
    modem->calls.clear();
    RecordWrites();
    Ok();

    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), mrOk);
    // The autostart Run value comes first, then the options in the dialog's order. The German
    // entry is stored as id 7.
    EXPECT_EQ(writes, (std::vector<std::string>{"Run\\Pellow", "AutoRelease", "AutoReleaseQuickClose", "AutoExit",
                                                "LogFile", "LogFileName", "FaxAutoSaveDir", "LanguageAuto",
                                                "LanguageID", "BaudRate", "CommPortAuto", "CommPort", "TypeShowText",
                                                "AutoSaveNewFax", "AutoPlayNewVoice"}));
    EXPECT_TRUE(RegReadBool("AutoRelease", PellowKey, false));
    EXPECT_TRUE(RegReadBool("AutoReleaseQuickClose", PellowKey, false));
    EXPECT_TRUE(RegReadBool("AutoExit", PellowKey, false));
    EXPECT_FALSE(RegReadBool("LogFile", PellowKey, true));
    EXPECT_FALSE(RegReadBool("LanguageAuto", PellowKey, true));
    EXPECT_EQ(RegReadInteger("LanguageID", PellowKey, 0), 7);
    EXPECT_EQ(RegReadInteger("BaudRate", PellowKey, 0), 115200);
    EXPECT_FALSE(RegReadBool("CommPortAuto", PellowKey, true));
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 3);
    EXPECT_TRUE(RegReadBool("TypeShowText", PellowKey, false));
    EXPECT_TRUE(RegReadBool("AutoSaveNewFax", PellowKey, false));
    EXPECT_FALSE(RegReadBool("AutoPlayNewVoice", PellowKey, true));
    std::string name;
    RegReadString("LogFileName", PellowKey, "", name);
    EXPECT_EQ(name, "/var/log/pellow.log");

    // The copies of the run follow, except those that act through the registry.
    EXPECT_TRUE(PellowOptions.AutoRelease);
    EXPECT_EQ(PellowOptions.LogFileName, "/var/log/pellow.log");
    EXPECT_EQ(PellowOptions.LanguageID, 7);
    EXPECT_TRUE(PellowOptions.TypeShowText);
    // AutoSaveNewFax was written true, but its run copy stays false: it takes effect at the next
    // start.
    EXPECT_FALSE(PellowOptions.AutoSaveNewFax);
    // Autostart is on (the test's registry lets it go to the machine's keys).
    EXPECT_TRUE(form->LumbraAutostart->autostart());
    EXPECT_TRUE(files::FileExists(home.Path() + "/xdg-system/autostart/Pellow.desktop"));
    // The window speaks German now and has reloaded the list, with the type as text.
    EXPECT_EQ(form->ToolButtonMenuFile->text(), "&Datei");
    EXPECT_EQ(HeaderAt(0), "Typ");
    // The language change reloads the list once. TypeShowText makes the type column show "Voice"
    // as text.
    EXPECT_EQ(modem->calls, std::vector<std::string>{"Refresh"});
    EXPECT_EQ(Cell(0, 0), "Voice");
    EXPECT_EQ(form->StatusText(), "");
}

TEST_F(PellowSettingsTest, AShowingOffersTheOptions) {
    SetOption("BaudRate", 57600);
    // An empty detection result means no modem was found, so CommPort stays at -1 after the
    // automatic search.
    detected = "";  // no modem on any port
    Start();
    // These run copies are set after Start so that the showing offers them rather than stored
    // values.
    PellowOptions.LanguageID = 2;
    PellowOptions.LanguageAuto = false;
    PellowOptions.FaxAutoSaveDir = "/srv/faxes";
    PellowOptions.LogFileName = "/srv/pellow.log";
    PellowOptions.AutoRelease = true;
    TFormPellowSettings& d = Show();
    // Id 2 matches no entry of the language list, so nothing is selected while the
    // selected-language radio button is on.
    EXPECT_EQ(d.ComboBoxLanguageID->currentIndex(), -1);
    EXPECT_TRUE(d.RadioButtonLanguageSelected->isChecked());
    EXPECT_EQ(d.ComboBoxBaudRate->currentText(), "57600");
    EXPECT_EQ(d.EditDautoSaveDir->text(), "/srv/faxes");
    EXPECT_FALSE(d.EditDautoSaveDir->isEnabled());
    EXPECT_EQ(d.EditLogFile->text(), "/srv/pellow.log");
    EXPECT_FALSE(d.CheckBoxAutostart->isChecked());
    // Automatic port search that found no modem: "1", not to be changed.
    EXPECT_EQ(PellowOptions.CommPort, -1);
    EXPECT_TRUE(d.RadioButtonCommPortAuto->isChecked());
    // With CommPort at -1 the port list shows its first entry, 1, and stays disabled under
    // automatic search.
    EXPECT_EQ(d.ComboBoxCommPort->currentText(), "1");
    EXPECT_FALSE(d.ComboBoxCommPort->isEnabled());

    // Autostart off: its options are off too, but Quick close follows Autorelease alone.
    EXPECT_TRUE(d.CheckBoxAutorelease->isChecked());
    for (QCheckBox* b : {d.CheckBoxAutorelease, d.CheckBoxAutoPlayNewVoice, d.CheckBoxAutoSaveNewFax, d.CheckBoxAutoexit})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(d.CheckBoxQuickClose->isEnabled());
    d.CheckBoxAutostart->click();
    for (QCheckBox* b : {d.CheckBoxAutorelease, d.CheckBoxAutoPlayNewVoice, d.CheckBoxAutoSaveNewFax, d.CheckBoxAutoexit})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // Unchecking Autorelease disables Quick close. Unchecking the log disables its name and picker
    // but not the viewer.
    d.CheckBoxAutorelease->click();
    EXPECT_FALSE(d.CheckBoxQuickClose->isEnabled());
    d.CheckBoxLogFile->click();
    EXPECT_FALSE(d.EditLogFile->isEnabled());
    EXPECT_FALSE(d.ButtonLogFile->isEnabled());
    EXPECT_TRUE(d.ButtonViewLogfile->isEnabled());
    d.RadioButtonCommPortFest->click();
    EXPECT_TRUE(d.ComboBoxCommPort->isEnabled());

    // OK with no language chosen writes the language unchanged.
    Ok();
    // An unchosen language writes id 2 through unchanged, and the window stays in English.
    EXPECT_EQ(RegReadInteger("LanguageID", PellowKey, 0), 2);
    EXPECT_EQ(form->ToolButtonMenuFile->text(), "&File");
}

TEST_F(PellowSettingsTest, TheDetectedPortIsOffered) {
    Start();
    // A port found by detection, 4 here, is preselected in the list.
    PellowOptions.CommPort = 4;
    TFormPellowSettings& d = Show();
    EXPECT_EQ(d.ComboBoxCommPort->currentText(), "4");
}

TEST_F(PellowSettingsTest, ABaudRateNotOfTheListStopsOkAtItsStep) {
    SetOption("BaudRate", 9600);
    TFormPellowSettings& d = Show();
    // 9600 is not in the baud list, so nothing is selected. OK then writes the options up to
    // LanguageID and stops at BaudRate with the message for an empty integer text.
    EXPECT_EQ(d.ComboBoxBaudRate->currentIndex(), -1);
    d.RadioButtonLanguageSelected->click();
    Choose(d.ComboBoxLanguageID, "Spanish");
    RecordWrites();
    modem->calls.clear();
    Ok();
    // Autostart stays off: no value to delete.
    EXPECT_EQ(writes, (std::vector<std::string>{"AutoRelease", "AutoReleaseQuickClose", "AutoExit",
                                                "LogFile", "LogFileName", "FaxAutoSaveDir", "LanguageAuto",
                                                "LanguageID"}));
    const auto p = Prompts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].text, "'' is not a valid integer value.");
    // Neither the language switch nor the reload came; the dialog closed all the same.
    EXPECT_EQ(form->ToolButtonMenuFile->text(), "&File");
    // The failure stops OK before the language switch and the reload, yet the dialog still hides.
    EXPECT_TRUE(modem->calls.empty());
    EXPECT_FALSE(d.isVisible());
}

TEST_F(PellowSettingsTest, TypedPortTextIsNotAChoice) {
    TFormPellowSettings& d = Show();
    d.RadioButtonCommPortFest->click();
    Choose(d.ComboBoxCommPort, "3");
    // Typed text leaves SelectedCommPort at -1: only an item chosen from the list counts as a
    // port.
    QTest::keyClicks(d.ComboBoxCommPort->lineEdit(), "7");
    EXPECT_EQ(d.SelectedCommPort(), -1);
    RecordWrites();
    Ok();
    ASSERT_FALSE(writes.empty());
    // OK writes up to CommPortAuto and stops at CommPort with the empty-integer message.
    EXPECT_EQ(writes.back(), "CommPortAuto");
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_EQ(Prompts()[0].text, "'' is not a valid integer value.");

    ui->ClearPrompts();
    d.show();
    d.RadioButtonCommPortFest->click();
    QTest::keyClicks(d.ComboBoxCommPort->lineEdit(), "9");
    // A choice made after typing overrides the typed text, and OK then writes port 5 without any
    // prompt.
    Choose(d.ComboBoxCommPort, "5");
    Ok();
    EXPECT_TRUE(Prompts().empty());
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 5);
}

TEST_F(PellowSettingsTest, TheFaxFolderPickerTakesEffectAtOnce) {
    Start();
    PellowOptions.FaxAutoSaveDir = "/srv/faxes";
    TFormPellowSettings& d = Show();
    // Each picked folder is stored with exactly one trailing slash: one is added if missing, and
    // "/" or an already slashed path stays as it is. Cancel keeps the previous folder, which is
    // already slashed by then.
    const struct {
        const char* answer;
        const char* folder;
    } cases[] = {
        {"/home/me/Faxes", "/home/me/Faxes/"},
        {"/", "/"},
        {"/home/me/Faxes/", "/home/me/Faxes/"},
        {"cancel", "/home/me/Faxes/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        ui->ClearPrompts();
        ui->Answer(c.answer);
        d.ButtonFaxSavePath->click();
        const auto p = Prompts();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].kind, "folder");
        EXPECT_EQ(p[0].caption, "Save faxes into directory ...");
        EXPECT_EQ(PellowOptions.FaxAutoSaveDir, c.folder);
        EXPECT_EQ(d.EditDautoSaveDir->text().toStdString(), c.folder);
    }
    // No folder at all has no last character to look at: it stays empty.
    PellowOptions.FaxAutoSaveDir = "";
    ui->Answer("cancel");
    d.ButtonFaxSavePath->click();
    EXPECT_EQ(PellowOptions.FaxAutoSaveDir, "");
    EXPECT_EQ(d.EditDautoSaveDir->text(), "");
    // A cancelled picker keeps the folder it had, with the separator added.
    PellowOptions.FaxAutoSaveDir = "/srv/faxes";
    ui->Answer("cancel");
    d.ButtonFaxSavePath->click();
    EXPECT_EQ(PellowOptions.FaxAutoSaveDir, "/srv/faxes/");
    // Cancel leaves the folder in effect, but writes nothing.
    QTest::mouseClick(d.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(d.result(), mrCancel);
    EXPECT_EQ(PellowOptions.FaxAutoSaveDir, "/srv/faxes/");
    std::string stored;
    RegReadString("FaxAutoSaveDir", PellowKey, "(none)", stored);
    EXPECT_EQ(stored, "(none)");
}

TEST_F(PellowSettingsTest, TheLogFilePickerAndTheViewer) {
    Start();
    PellowOptions.LogFileName = "/srv/log/old.log";
    TFormPellowSettings& d = Show();
    // The save picker opens at the run's current name, not at the edit's text, and a cancel leaves
    // the edit unchanged.
    ui->Answer("/srv/log/new.log");
    d.ButtonLogFile->click();
    auto p = Prompts();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, "save");
    EXPECT_EQ(p[0].text, "/srv/log/old.log");
    EXPECT_EQ(d.EditLogFile->text(), "/srv/log/new.log");
    ui->Answer("cancel");
    d.ButtonLogFile->click();
    EXPECT_EQ(d.EditLogFile->text(), "/srv/log/new.log");
    // The viewer opens the log as last saved, in the desktop's editor.
    d.ButtonViewLogfile->click();
    // Before OK the viewer opens the old name from the run; after OK it opens the new one.
    EXPECT_EQ(launches.Calls(), std::vector<std::string>{"/srv/log/old.log"});
    Ok();
    d.show();
    d.ButtonViewLogfile->click();
    EXPECT_EQ(launches.Calls(), (std::vector<std::string>{"/srv/log/old.log", "/srv/log/new.log"}));
}

// A log that no program of the desktop opens is named in a box; one that
// opens needs no word.
TEST_F(PellowSettingsTest, ALogThatCannotBeOpenedIsReported) {
    Start();
    PellowOptions.LogFileName = "/srv/log/pellow.log";
    TFormPellowSettings& d = Show();
    // A missing association and a missing file each give one warning naming the path. A started
    // viewer gives none, and the dialog stays open in every case.
    const struct {
        int answer;
        bool told;
    } cases[] = {{shell::ErrNoAssociation, true}, {shell::ErrFileNotFound, true}, {shell::Started, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        testkit::ScopedLaunches desktop(c.answer);
        d.ButtonViewLogfile->click();
        EXPECT_EQ(desktop.Calls(), std::vector<std::string>{"/srv/log/pellow.log"});
        const auto p = Prompts();
        ASSERT_EQ(p.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(p[0].kind, "warning");
            EXPECT_EQ(p[0].caption, "Pellow");
            EXPECT_EQ(p[0].text, "The log file /srv/log/pellow.log could not be opened.");
            EXPECT_EQ(p[0].buttons, std::vector<std::string>{"OK"});
        }
        ui->ClearPrompts();
        EXPECT_TRUE(d.isVisible());
    }
}

TEST_F(PellowSettingsTest, ALaterShowingOffersWhatOkWrote) {
    // The log runs and nothing is saved automatically in this run.
    Start();
    // LogFileOn is forced on so the test can show that OK does not switch the running log off.
    LogFileOn = true;
    TFormPellowSettings& d = Show();
    d.CheckBoxAutostart->click();
    d.CheckBoxLogFile->click();
    d.CheckBoxAutoSaveNewFax->click();
    d.CheckBoxAutoPlayNewVoice->click();
    d.RadioButtonCommPortFest->click();
    Choose(d.ComboBoxCommPort, "3");
    Ok();
    d.show();
    // The re-show offers what OK stored, even where the run copy still holds the old value, and a
    // second OK writes them unchanged.
    EXPECT_FALSE(d.CheckBoxLogFile->isChecked());
    EXPECT_TRUE(d.CheckBoxAutoSaveNewFax->isChecked());
    EXPECT_TRUE(d.CheckBoxAutoPlayNewVoice->isChecked());
    EXPECT_EQ(d.ComboBoxCommPort->currentText(), "3");
    Ok();
    EXPECT_FALSE(RegReadBool("LogFile", PellowKey, true));
    EXPECT_TRUE(RegReadBool("AutoSaveNewFax", PellowKey, false));
    EXPECT_TRUE(RegReadBool("AutoPlayNewVoice", PellowKey, false));
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 3);
    // They act at the next start, not in this run.
    EXPECT_TRUE(LogFileOn);
    EXPECT_FALSE(PellowOptions.AutoSaveNewFax);
}

}  // namespace
