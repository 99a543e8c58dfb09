// The page box and the zoom box under a user's keyboard: the viewer's window
// on a private X server with a window manager, a click into a box and keys
// typed by xdotool to whatever has the focus, as a person's keyboard does.
// (Offscreen tests that handed keys to the boxes' inner line edit passed
// while the real window took no typed zoom and swallowed Tab.)
//
// xdotool runs on a thread of its own while this thread keeps the window's
// event loop going, so the window manager's focus requests are answered.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/App.h"
#include "tests/testkit/App.h"
#include "tests/testkit/Desktop.h"
#include "tests/testkit/TestKit.h"
#include "tests/viewer/FaxFiles.h"
#include "viewer/Imaging.h"
#include "viewer/viewer.h"

namespace {

// The desktop, and this process's application object shown on it. Without
// Xvfb, openbox or xdotool the tests skip, naming what is missing.
const bool kApp = testkit::AppOnDesktopForEveryTest("Pellow Fax Viewer");

class ViewerKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        desk = &testkit::AppDesktop();
        if (!desk->Missing().empty()) GTEST_SKIP() << desk->Missing();
        ASSERT_EQ(desk->Error(), "");
        dir = home.Path() + "/faxes";
        mkdir(dir.c_str(), 0700);
        leafor::FaxIsTemporary = false;
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        form.reset();
        QLocale::setDefault(QLocale::c());
    }

    // The window made and shown with its command line, and given the focus
    // as a click on it would.
    leafor::TFormMain& Start(const std::vector<std::string>& Arguments = {}) {
        form = std::make_unique<leafor::TFormMain>(Arguments);
        form->FormCreate();
        form->move(40, 40);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        window = std::to_string(form->winId());
        bool active = false;
        Drive([&] { active = desk->Activate(window); });
        EXPECT_TRUE(active) << "the window did not get the focus";
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow(); }, 10000));
        return *form;
    }
    leafor::TFormMain& Open(int Pages) {
        const std::string path = dir + "/fax" + std::to_string(Pages) + ".tif";
        faxfiles::WriteFax(path, faxfiles::NumberedPages(Pages));
        return Start({path});
    }

    // Runs Step (xdotool) on its own thread while the window's loop goes on,
    // then lets what it sent arrive.
    void Drive(const std::function<void()>& Step) {
        std::atomic<bool> done{false};
        std::thread driver([&] {
            Step();
            done = true;
        });
        while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        driver.join();
        // A round trip to the X server: every key sent before is now in.
        QTest::qWait(150);
    }
    // A click into Box, where a person would click.
    void ClickInto(QWidget* Box) {
        const QPoint at = Box->mapTo(form.get(), Box->rect().center());
        Drive([&] { desk->Click(window, at.x(), at.y()); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return Box->hasFocus(); }, 5000)) << "no focus in the box";
    }
    void Keys(const std::vector<std::string>& Names) {
        Drive([&] {
            for (const std::string& k : Names) desk->Key(k);
        });
    }
    void Type(const std::string& Text) {
        Drive([&] { desk->Type(Text); });
    }
    // A click into Box, and End and Backspace until it is empty.
    void Empty(QWidget* Box) {
        ClickInto(Box);
        std::vector<std::string> keys{"End"};
        keys.insert(keys.end(), 10, "BackSpace");
        Keys(keys);
    }
    std::string ZoomBox() const { return form->ComboBoxZoom->currentText().toStdString(); }
    std::string PageBox() const { return form->EditPage->text().toStdString(); }

    testkit::TempHome home;
    testkit::ScopedScriptedUi ui;
    testkit::Desktop* desk = nullptr;
    std::string dir;
    std::string window;
    std::unique_ptr<leafor::TFormMain> form;
};

TEST_F(ViewerKeysTest, AZoomTypedIntoTheBoxStaysAndEnterAppliesIt) {
    auto& f = Open(3);
    f.ToolButtonBestFit->click();
    const float fitted = f.ImgEdit1->Zoom();
    Empty(f.ComboBoxZoom);
    EXPECT_EQ(ZoomBox(), "");
    Type("5");
    // The window repaints as the box changes; the typed text stays, not yet applied.
    EXPECT_EQ(ZoomBox(), "5");
    EXPECT_FLOAT_EQ(f.ImgEdit1->Zoom(), fitted);
    Keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Zoom() == 5; }, 5000)) << f.ImgEdit1->Zoom();
    EXPECT_EQ(ZoomBox(), "5");
    EXPECT_FALSE(f.ToolButtonBestFit->isChecked());
    EXPECT_TRUE(f.ComboBoxZoom->hasFocus());
}

TEST_F(ViewerKeysTest, AListValueTypedAndLeftWithTabIsApplied) {
    auto& f = Open(2);
    Empty(f.ComboBoxZoom);
    Type("75");
    EXPECT_EQ(ZoomBox(), "75");
    Keys({"Tab"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Zoom() == 75; }, 5000)) << f.ImgEdit1->Zoom();
    EXPECT_EQ(ZoomBox(), "75");
    EXPECT_FALSE(f.ComboBoxZoom->hasFocus());
}

TEST_F(ViewerKeysTest, WithNoFaxShownTheZoomBoxTakesOnlyTheKeysOfANumber) {
    auto& f = Start();
    Empty(f.ComboBoxZoom);
    Type("x5y.5.-");
    EXPECT_EQ(ZoomBox(), "5.5");
    Keys({"Home", "minus"});
    EXPECT_EQ(ZoomBox(), "-5.5");
    Keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZoomBox() == "2"; }, 5000)) << ZoomBox();
    EXPECT_FLOAT_EQ(f.ImgEdit1->Zoom(), 2);
    // A comma locale: the comma is the separator, the point is no key of a number.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Empty(f.ComboBoxZoom);
    Type("12.,5,");
    EXPECT_EQ(ZoomBox(), "12,5");
    Keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Zoom() == 12.5f; }, 5000)) << f.ImgEdit1->Zoom();
    EXPECT_TRUE(ui->Prompts().empty());
}

TEST_F(ViewerKeysTest, TabInThePageBoxMovesTheFocusOnAndShowsThePage) {
    auto& f = Open(5);
    Empty(f.EditPage);
    Type("3");
    EXPECT_EQ(PageBox(), "3");
    Keys({"Tab"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Page() == 3; }, 5000)) << f.ImgEdit1->Page();
    EXPECT_FALSE(f.EditPage->hasFocus());
    EXPECT_EQ(PageBox(), "3");
    // Shift+Tab the other way; Enter still applies and keeps the focus.
    Empty(f.EditPage);
    Type("4");
    Keys({"shift+Tab"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Page() == 4; }, 5000)) << f.ImgEdit1->Page();
    EXPECT_FALSE(f.EditPage->hasFocus());
    Empty(f.EditPage);
    Type("a2");
    EXPECT_EQ(PageBox(), "2");
    Keys({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.ImgEdit1->Page() == 2; }, 5000)) << f.ImgEdit1->Page();
    EXPECT_TRUE(f.EditPage->hasFocus());
}

}  // namespace
