// The options dialog as the tray dialog runs it: the profile's values in
// its controls, the standard validation that keeps it open, what OK writes
// and what Cancel leaves, the topmost switch, and a second open.
#include "murmel/OptionsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "murmel/MurmelDlg.h"
#include "murmel/MurmelProfile.h"
#include "platform/Registry.h"
#include "tests/support/QelTestApp.h"  // the tests' one application object
#include "tests/testkit/TestKit.h"

namespace {

using namespace murmel;

// Each test runs with a temporary home as the current directory, so the default Path field shows
// the home path, and TearDown returns to the original directory. ui records the warning prompts as
// text, caption and kind, so they can be counted and checked. dlg is the tray dialog whose
// OnOptions opens the options dialog.
class Options : public ::testing::Test {
protected:
    void SetUp() override {
        SetProfileName("Murmel");
        cwd = CurrentDirectory();
        ASSERT_EQ(chdir(home.Path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(cwd.c_str()), 0); }

    // Runs OnOptions; Act gets the dialog once it is open, and must close it.
    void WithOptions(const std::function<void(COptionsDlg&)>& Act) {
        // Act cannot run after OnOptions, because OnOptions returns only once the dialog has
        // closed. Instead, a timer queued before the call polls the top-level widgets from inside
        // the dialog's event loop.
        bool acted = false;
        std::function<void()> poll = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* d = dynamic_cast<COptionsDlg*>(w);
                if (d && d->isVisible()) {
                    acted = true;
                    Act(*d);
                    if (d->isVisible()) d->reject();  // a failed test must not hang
                    return;
                }
            }
            // If no visible options dialog has appeared yet, the poll runs again in 5 ms.
            QTimer::singleShot(5, poll);
        };
        QTimer::singleShot(0, poll);
        dlg.OnOptions();
        // This stays false when OnOptions returned without a dialog ever being seen.
        EXPECT_TRUE(acted);
    }

    static QCheckBox* Check(COptionsDlg& d, const char* id) { return d.findChild<QCheckBox*>(id); }
    static QLineEdit* Edit(COptionsDlg& d, const char* id) { return d.findChild<QLineEdit*>(id); }
    static QComboBox* Combo(COptionsDlg& d, const char* id) { return d.findChild<QComboBox*>(id); }
    // Controls are found by object name, which here is the numeric id as text, and buttons are
    // pressed with a real mouse click so that their slots run.
    static void Click(COptionsDlg& d, const char* id) { QTest::mouseClick(d.findChild<QPushButton*>(id), Qt::LeftButton); }

    std::string Hive() const { return testkit::ReadFile(registry::HivePath(registry::THive::HKCU)); }

    testkit::TempHome home;
    testkit::ScopedScriptedUi ui;
    std::string cwd;
    CMurmelDlg dlg;
};

TEST_F(Options, AFreshProfileShowsTheDialogsDefaults) {
    WithOptions([&](COptionsDlg& d) {
        EXPECT_EQ(d.windowTitle(), "Murmel Options");
        // These are the expected defaults of a profile with no Options key: three boxes checked,
        // three unchecked, 1 and 5 in the number fields with 1030 disabled, and the temporary home
        // in 1022.
        EXPECT_TRUE(Check(d, "1020")->isChecked());
        EXPECT_TRUE(Check(d, "1019")->isChecked());
        EXPECT_TRUE(Check(d, "1042")->isChecked());
        EXPECT_FALSE(Check(d, "1021")->isChecked());
        EXPECT_FALSE(Check(d, "1026")->isChecked());
        EXPECT_FALSE(Check(d, "1029")->isChecked());
        EXPECT_EQ(Edit(d, "1024")->text(), "1");
        EXPECT_EQ(Edit(d, "1030")->text(), "5");
        EXPECT_FALSE(Edit(d, "1030")->isEnabled());
        EXPECT_EQ(Edit(d, "1022")->text().toStdString(), home.Path());
        // Both combos start with no selection, even though their lists hold 8 ports and the baud
        // rates.
        EXPECT_EQ(Combo(d, "1028")->currentText(), "");
        EXPECT_EQ(Combo(d, "1031")->currentIndex(), -1);
        EXPECT_EQ(Edit(d, "1027")->text(), "");
        EXPECT_FALSE(d.findChild<QPushButton*>("1023")->isVisible());
        EXPECT_EQ(Combo(d, "1028")->count(), 8);
        EXPECT_EQ(Combo(d, "1028")->itemText(7), "COM8");
        EXPECT_EQ(Combo(d, "1031")->itemText(4), "115200");
        Click(d, "2");
    });
    // Searching the whole hive for Options shows that Cancel did not even create the section key.
    EXPECT_EQ(Hive().find("Options"), std::string::npos) << "Cancel writes nothing";
    // The open flag is cleared again once the dialog closes, whichever button closed it.
    EXPECT_FALSE(dlg.m_bOptionsOpen);
}

TEST_F(Options, OkWritesEveryValueAsTextFlagOrNumber) {
    WithOptions([&](COptionsDlg& d) {
        Check(d, "1020")->setChecked(false);
        Check(d, "1021")->setChecked(true);
        Check(d, "1026")->setChecked(true);
        // The box is clicked rather than set with setChecked, because the next line checks that
        // the click enabled 1030.
        QTest::mouseClick(Check(d, "1029"), Qt::LeftButton);
        EXPECT_TRUE(Edit(d, "1030")->isEnabled());
        Edit(d, "1030")->setText("6");
        Edit(d, "1024")->setText("250");
        Edit(d, "1022")->setText("/srv/voice");
        Edit(d, "1027")->setText("me@example.org");
        QComboBox* port = Combo(d, "1028");
        port->lineEdit()->clear();
        // Typed key by key into the combo's editor, a port that is not among the list items still
        // becomes the stored Port.
        QTest::keyClicks(port->lineEdit(), "/dev/ttyACM0");  // not in the list
        Combo(d, "1031")->setCurrentIndex(3);
        Click(d, "1");
        EXPECT_FALSE(d.isVisible());
    });
    const struct {
        const char* entry;
        const char* text;
    } texts[] = {{"Alwaysontop", "FALSE"},  {"Autocheck", "TRUE"},          {"Autoplay", "TRUE"},
                 {"Autodelete", "TRUE"},    {"Ringsetup", "TRUE"},          {"Baudrate", "57600"},
                 {"Port", "/dev/ttyACM0"}, {"Mailadress", "me@example.org"}, {"Path", "/srv/voice"},
                 {"Mailmessages", "TRUE"}};
    // Check boxes are stored as the texts TRUE and FALSE, and the baud rate as the item text:
    // index 3 is 57600, and the first dialog showed 115200 at index 4.
    for (const auto& t : texts) EXPECT_EQ(GetProfileString(kOptions, t.entry, "(missing)"), t.text) << t.entry;
    EXPECT_EQ(GetProfileInt(kOptions, "Ringnumber", 0), 6);
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 0), 250);
    // Counter is stored as a dword, so 250 appears as 000000fa.
    EXPECT_NE(Hive().find("\"Counter\"=dword:000000fa"), std::string::npos);
    // OK applies the topmost setting to the tray dialog at once, so the unchecked 1020 leaves it
    // without the stay-on-top hint.
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // The stored values come back; an empty Baudrate list stores an empty text.
    WithOptions([&](COptionsDlg& d) {
        EXPECT_EQ(Combo(d, "1028")->currentText(), "/dev/ttyACM0");
        EXPECT_EQ(Combo(d, "1031")->currentText(), "57600");
        EXPECT_FALSE(Check(d, "1020")->isChecked());
        EXPECT_TRUE(Edit(d, "1030")->isEnabled());
        Check(d, "1020")->setChecked(true);
        // With index -1 there is no baud selection, and OK then stores an empty Baudrate text
        // instead of removing the value, so the getter returns the empty text rather than the
        // fallback.
        Combo(d, "1031")->setCurrentIndex(-1);
        Click(d, "1");
    });
    EXPECT_EQ(GetProfileString(kOptions, "Baudrate", "(missing)"), "");
    EXPECT_EQ(GetProfileString(kOptions, "Alwaysontop", ""), "TRUE");
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(Options, NumbersOutOfTheirLimitsAreRefusedFieldByField) {
    const struct {
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"1024", "0", "Please enter an integer between 1 and 9999."},
        {"1024", "10000", "Please enter an integer between 1 and 9999."},
        {"1024", "", "Please enter a positive integer."},
        {"1030", "2", "Please enter an integer between 3 and 6."},
        {"1030", "7", "Please enter an integer between 3 and 6."},
        {"1030", "x", "Please enter a positive integer."},
        {"1030", "-4", "Please enter a positive integer."},
    };
    // With Ringsetup on, field 1030 starts enabled, so it can be edited and validated.
    WriteProfileFlag(kOptions, "Ringsetup", true);  // the ring field takes input
    for (const auto& c : cases) {
        // Prompts are cleared for each case, so exactly one warning per case can be counted.
        ui->ClearPrompts();
        WithOptions([&](COptionsDlg& d) {
            Edit(d, c.field)->setText(c.typed);
            Click(d, "1");
            // After a refused value, the dialog must stay open with focus on the offending field;
            // the second OK with a valid value then closes it.
            EXPECT_TRUE(d.isVisible()) << c.field << " " << c.typed << ": the dialog stays open";
            EXPECT_EQ(d.focusWidget(), Edit(d, c.field)) << c.field << " " << c.typed;
            // The text " 3 " with blanks around it is expected to pass for 1030.
            Edit(d, c.field)->setText(c.field == std::string("1024") ? "9999" : " 3 ");
            Click(d, "1");
            EXPECT_FALSE(d.isVisible());
        });
        const auto prompts = ui->Prompts();
        // Empty, non-numeric and negative input each give the positive-integer message rather than
        // the range message.
        ASSERT_EQ(prompts.size(), 1u) << c.field << " " << c.typed;
        EXPECT_EQ(prompts[0].text, c.message);
        EXPECT_EQ(prompts[0].caption, "Murmel");
        EXPECT_EQ(prompts[0].kind, "warning");
    }
    // Only the last case's valid values remain: 9999 for Counter and 3 for Ringnumber.
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 0), 9999);
    EXPECT_EQ(GetProfileInt(kOptions, "Ringnumber", 0), 3);
}

TEST_F(Options, TextsStopAtTheirLimitsAndLongerStoredOnesAreRefused) {
    WithOptions([&](COptionsDlg& d) {
        Edit(d, "1022")->clear();
        QTest::keyClicks(Edit(d, "1022"), QString(260, 'p'));
        // Typing stops at each field's limit: 260 key presses leave 256 characters in 1022, and
        // 205 leave 200 in 1027.
        EXPECT_EQ(Edit(d, "1022")->text().size(), 256);
        QTest::keyClicks(Edit(d, "1027"), QString(205, 'm'));
        EXPECT_EQ(Edit(d, "1027")->text().size(), 200);
        QTest::keyClicks(Edit(d, "1024"), "4a-");
        // The number field takes digits only: typed after its default 1, the keys 4a- leave 14.
        EXPECT_EQ(Edit(d, "1024")->text(), "14");
        Click(d, "1");
    });
    EXPECT_EQ(GetProfileString(kOptions, "Path", "").size(), 256u);
    EXPECT_EQ(GetProfileInt(kOptions, "Counter", 0), 14);

    // A stored text longer than the 200-character limit is loaded whole, because the limit only
    // stops typing. OK then refuses it with a length warning, and Cancel keeps the 230 stored
    // characters.
    WriteProfileString(kOptions, "Mailadress", std::string(230, 'x'));
    WithOptions([&](COptionsDlg& d) {
        EXPECT_EQ(Edit(d, "1027")->text().size(), 230) << "a stored text is shown whole";
        Click(d, "1");
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(ui->Prompts().back().text, "Please enter no more than 200 characters.");
        Click(d, "2");
    });
    EXPECT_EQ(GetProfileString(kOptions, "Mailadress", "").size(), 230u);
}

TEST_F(Options, TheRingCheckBoxTakesTheValuesAndSwitchesItsField) {
    WithOptions([&](COptionsDlg& d) {
        QTest::mouseClick(Check(d, "1029"), Qt::LeftButton);
        EXPECT_TRUE(Edit(d, "1030")->isEnabled());
        // The click itself runs the data exchange, so m_bRingsetup is already 1 before any OK.
        EXPECT_EQ(d.m_bRingsetup, 1);
        QTest::mouseClick(Check(d, "1029"), Qt::LeftButton);
        EXPECT_FALSE(Edit(d, "1030")->isEnabled());
        // A value out of its limits stops the exchange before the check box is taken.
        Edit(d, "1024")->setText("0");
        QTest::mouseClick(Check(d, "1029"), Qt::LeftButton);
        // Field 1024 fails first, so m_bRingsetup keeps 0 and 1030 stays disabled even though the
        // box was clicked; that failure's warning is the single prompt counted below.
        EXPECT_EQ(d.m_bRingsetup, 0);
        EXPECT_FALSE(Edit(d, "1030")->isEnabled());
        Click(d, "2");
    });
    EXPECT_EQ(ui->Prompts().size(), 1u);
}

TEST_F(Options, ASecondOpenWhileItIsOpenDoesNothing) {
    WithOptions([&](COptionsDlg& d) {
        EXPECT_TRUE(dlg.m_bOptionsOpen);
        dlg.OnOptions();  // returns at once
        // Visible options dialogs are counted to show that the second call opened none.
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<COptionsDlg*>(w) && w->isVisible()) ++open;
        EXPECT_EQ(open, 1);
        Click(d, "2");
    });
    // The flag drops only after the first dialog closes.
    EXPECT_FALSE(dlg.m_bOptionsOpen);
}

TEST_F(Options, TopmostChangesKeepAShownWindowInItsPlace) {
    // The tray dialog is shown at a known place first, because changing a shown Qt window's flags
    // hides it. After each OK it must be visible again at the same geometry.
    dlg.setGeometry(100, 120, 400, 150);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QRect place = dlg.geometry();
    // OK with the fresh profile's defaults, where 1020 is checked, turns the stay-on-top hint on.
    WithOptions([&](COptionsDlg& d) { Click(d, "1"); });
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.geometry(), place);
    WithOptions([&](COptionsDlg& d) {
        Check(d, "1020")->setChecked(false);
        Click(d, "1");
    });
    EXPECT_FALSE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.geometry(), place);
    dlg.hide();
}

}  // namespace
