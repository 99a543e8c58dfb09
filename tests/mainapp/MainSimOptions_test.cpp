// The options dialog on the main window against the simulator: the port it
// offers is the one the modem answered on, as detection found it.
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <filesystem>

#include "mainapp/Globals.h"
#include "mainapp/PellowSettings.h"
#include "support/RegSave.h"
#include "tests/mainapp/MainSimKit.h"

using namespace maintest;

namespace {

class MainSimOptions : public MainSimTest {
protected:
    // Opens the options from the Settings menu as the user does; once up,
    // notes what the port list and its mode show, runs User and leaves with OK.
    struct Shown {
        std::string port;
        bool automatic = false;
        bool portEnabled = false;
    };
    Shown OpenOptions(const std::function<void(TFormPellowSettings&)>& User = [](TFormPellowSettings&) {}) {
        QObject context;
        Shown shown;
        WhenReady(
            &context, [] { return FormPellowSettings && FormPellowSettings->isVisible(); },
            [&] {
                TFormPellowSettings& d = *FormPellowSettings;
                shown = {d.ComboBoxCommPort->currentText().toStdString(), d.RadioButtonCommPortAuto->isChecked(),
                         d.ComboBoxCommPort->isEnabled()};
                User(d);
                QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
            });
        form->MenuSettingsPellow->trigger();
        EXPECT_FALSE(FormPellowSettings && FormPellowSettings->isVisible());
        return shown;
    }
    // The modem comes up on port N.
    void ModemOn(int N) {
        sim = std::make_unique<testkit::ModemSim>(testkit::PortLink(N), std::vector<std::string>{"--model", "sportster"});
    }
};

// The port list follows the modem that detection has found since an OK
// wrote another port, in automatic mode: OK then stores where the modem is.
TEST_F(MainSimOptions, APortFoundAfterAnOkIsOffered) {
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    TFormMain& f = Run();
    ASSERT_FALSE(f.ModemConnected);
    const Shown none = OpenOptions();
    EXPECT_EQ(none.port, "1");
    EXPECT_TRUE(none.automatic);
    EXPECT_FALSE(none.portEnabled);
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 1);
    ASSERT_FALSE(f.ModemConnected);

    ModemOn(2);
    f.ToolButtonReloadClick(&f);
    ASSERT_TRUE(f.ModemConnected);
    ASSERT_EQ(PellowOptions.CommPort, 2);
    EXPECT_EQ(OpenOptions().port, "2");
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 2);
    EXPECT_TRUE(RegReadBool("CommPortAuto", PellowKey, false));
    // And so it stays at every later showing.
    EXPECT_EQ(OpenOptions().port, "2");
    for (const auto& p : Prompts()) EXPECT_NE(p.kind, "error") << p.text;
}

// The modem that the OK's own Reload finds counts as found after the OK.
TEST_F(MainSimOptions, APortFoundByTheReloadOfTheOkIsOffered) {
    std::filesystem::create_symlink(home.Path() + "/no-such-device", testkit::PortLink(1));
    TFormMain& f = Run();
    ASSERT_FALSE(f.ModemConnected);
    std::filesystem::remove(testkit::PortLink(3));
    ModemOn(3);
    EXPECT_EQ(OpenOptions().port, "1");
    ASSERT_TRUE(f.ModemConnected);
    EXPECT_EQ(PellowOptions.CommPort, 3);
    EXPECT_EQ(OpenOptions().port, "3");
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 3);
}

// A port chosen with OK is offered again while the modem stays where
// detection found it: the next start looks there, not this run.
TEST_F(MainSimOptions, AFixedPortChosenIsOfferedWhileTheModemStays) {
    Modem({"--model", "sportster"});
    TFormMain& f = Run();
    ASSERT_TRUE(f.ModemConnected);
    ASSERT_EQ(PellowOptions.CommPort, 1);
    OpenOptions([](TFormPellowSettings& d) {
        d.RadioButtonCommPortFest->click();
        const int four = d.ComboBoxCommPort->findText("4");
        d.ComboBoxCommPort->setCurrentIndex(four);
        emit d.ComboBoxCommPort->activated(four);
    });
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 4);
    EXPECT_EQ(PellowOptions.CommPort, 1);
    f.ToolButtonReloadClick(&f);
    const Shown shown = OpenOptions();
    EXPECT_EQ(shown.port, "4");
    EXPECT_FALSE(shown.automatic);
    EXPECT_TRUE(shown.portEnabled);
    EXPECT_EQ(RegReadInteger("CommPort", PellowKey, 0), 4);
}

}  // namespace
