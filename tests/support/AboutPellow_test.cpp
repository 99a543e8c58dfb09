/*
 * Checks the About box: its fixed controls and texts, the name, version and link texts it sets on
 * every showing, link clicks that go to the shell launcher, and the program picture. The fixture
 * builds one TFormAboutPellow per test, with a scripted UI and a launcher stub in place, so
 * prompts and launches can be read back afterwards. Members are built in declaration order, so
 * both stubs exist before the form and outlive it. Controls are found by object name, so these
 * tests depend on the names the form gives its children.
 */
#include "support/AboutPellow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "tests/support/QelTestApp.h"
#include "tests/testkit/Launcher.h"
#include "tests/testkit/TestKit.h"

namespace {

class AboutBox : public ::testing::Test {
protected:
    // Looks up a child of the form by object name. A missing child records a non-fatal failure
    // that names it and returns null, so a caller that dereferences the result stops the test
    // there.
    template <typename T>
    T* Control(const char* name) {
        T* control = form_.findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    // Only for QLabel children, through Control, so a wrong name is reported before the text is
    // read.
    QString Text(const char* name) { return Control<QLabel>(name)->text(); }

    // Captures prompts instead of showing them; tests read them back through ui_->Prompts().
    testkit::ScopedScriptedUi ui_;
    // Answers with a failure, so the box shows that it does not look at the answer.
    testkit::ScopedLaunches launches_{shell::ErrNoAssociation};
    // Declared last, so it is built after both stubs and destroyed before them.
    TFormAboutPellow form_;
};

TEST_F(AboutBox, HasTheControlsAndFixedTexts) {
    EXPECT_EQ(form_.objectName(), "FormAboutPellow");
    EXPECT_EQ(form_.windowTitle(), "About");
    EXPECT_EQ(Text("LabelLatestVersionText"), "Latest version at: ");
    EXPECT_EQ(Text("LabelBugsText"), "Bugs can be reported to:");
    // Only checks that the centred label has some text; its wording is not fixed here.
    EXPECT_FALSE(Text("Label2").isEmpty());
    EXPECT_TRUE(Control<QLabel>("Label2")->alignment() & Qt::AlignHCenter);
    auto* image = Control<QLabel>("Image2");
    EXPECT_TRUE(image->hasScaledContents());
    // The image label must hold a pixmap, which it scales to its own size.
    EXPECT_FALSE(image->pixmap().isNull());
    auto* ok = Control<QPushButton>("Button1");
    EXPECT_EQ(ok->text(), "&OK");
    // Being the default button lets Enter close the box.
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(AboutBox, NameIsBoldAndLinksLookLikeLinks) {
    auto* name = Control<QLabel>("ProgramName");
    EXPECT_TRUE(name->font().bold());
    EXPECT_TRUE(name->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(Control<QLabel>("Version")->alignment() & Qt::AlignHCenter);
    // Both link labels share one look: bold, underlined and blue in the WindowText role.
    for (const char* link : {"LabelLatestVersion", "LabelBugs"}) {
        auto* label = Control<QLabel>(link);
        EXPECT_TRUE(label->font().bold()) << link;
        EXPECT_TRUE(label->font().underline()) << link;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::blue)) << link;
    }
}

TEST_F(AboutBox, CreditsNameOurLibrariesInAReadOnlyUnwrappedBox) {
    auto* credits = Control<QTextEdit>("RichEdit1");
    EXPECT_TRUE(credits->isReadOnly());
    EXPECT_EQ(credits->lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_EQ(credits->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(credits->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    const QString text = credits->toPlainText();
    // The credits must mention each of these library names somewhere in the plain text.
    for (const char* library : {"Qt", "libtiff", "libgsm"}) EXPECT_TRUE(text.contains(library)) << library;
}

TEST_F(AboutBox, ShowingSetsNameVersionAndLinks) {
    // Before the first showing the name and link labels are empty, so the texts come from showing,
    // not from construction.
    EXPECT_EQ(Text("ProgramName"), "");
    EXPECT_EQ(Text("LabelLatestVersion"), "");
    form_.show();
    EXPECT_EQ(Text("ProgramName"), "Pellow");
    EXPECT_EQ(Text("Version"), "Version 0.50");
    EXPECT_EQ(Text("LabelLatestVersion"), TFormAboutPellow::WebAddress);
    EXPECT_EQ(Text("LabelBugs"), TFormAboutPellow::MailLink);
    EXPECT_TRUE(QString(TFormAboutPellow::MailLink).startsWith("mailto:"));
    EXPECT_TRUE(QString(TFormAboutPellow::WebAddress).contains("example.org"));
}

TEST_F(AboutBox, EveryShowingResetsTheTexts) {
    form_.show();
    // Overwrites the shown texts so that the second show() must set them again to pass.
    for (const char* name : {"ProgramName", "Version", "LabelLatestVersion", "LabelBugs"})
        Control<QLabel>(name)->setText("changed");
    form_.hide();
    form_.show();
    EXPECT_EQ(Text("ProgramName"), "Pellow");
    EXPECT_EQ(Text("Version"), "Version 0.50");
    EXPECT_EQ(Text("LabelLatestVersion"), TFormAboutPellow::WebAddress);
    EXPECT_EQ(Text("LabelBugs"), TFormAboutPellow::MailLink);
}

TEST_F(AboutBox, LinksKeepTheDefaultCursor) {
    // A cursor set before showing is cleared on show: WA_SetCursor false means the label has no
    // cursor of its own and uses the default arrow.
    Control<QLabel>("LabelBugs")->setCursor(Qt::PointingHandCursor);
    form_.show();
    for (const char* link : {"LabelLatestVersion", "LabelBugs"}) {
        auto* label = Control<QLabel>(link);
        EXPECT_FALSE(label->testAttribute(Qt::WA_SetCursor)) << link;
        EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor) << link;
    }
}

TEST_F(AboutBox, ClickingALinkOpensItThroughTheShell) {
    form_.show();
    QTest::mouseClick(Control<QLabel>("LabelLatestVersion"), Qt::LeftButton);
    QTest::mouseClick(Control<QLabel>("LabelBugs"), Qt::LeftButton);
    // The launcher records one call per click, in click order, with the exact link text of each
    // label.
    EXPECT_EQ(launches_.Calls(), (std::vector<std::string>{TFormAboutPellow::WebAddress, TFormAboutPellow::MailLink}));
    // A failing shell is not reported and leaves the box open.
    EXPECT_TRUE(ui_->Prompts().empty());
    EXPECT_TRUE(form_.isVisible());
}

TEST_F(AboutBox, OnlyALeftClickOnTheLinkCounts) {
    form_.show();
    auto* link = Control<QLabel>("LabelBugs");
    // A right click on the link and a left click on its caption label must both be ignored.
    QTest::mouseClick(link, Qt::RightButton);
    QTest::mouseClick(Control<QLabel>("LabelBugsText"), Qt::LeftButton);
    // Released outside the label: no click.
    QTest::mousePress(link, Qt::LeftButton);
    // The release lands at (-5, -5), outside the label, so the press alone must not launch.
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_TRUE(launches_.Calls().empty());
}

TEST_F(AboutBox, OkClosesWithResultOk) {
    // open() shows the box as a window-modal dialog, so result() is set when OK closes it.
    form_.open();
    ASSERT_TRUE(form_.isVisible());
    QTest::mouseClick(Control<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(form_.isVisible());
    EXPECT_EQ(form_.result(), QDialog::Accepted);
}

TEST(ProgramPicture, IsDrawnWhenTheProgramHasNoIcon) {
    // With no window icon set, the picture is drawn; of the 32 x 32 = 1024 pixels more than 200
    // but not all must be non-transparent, so it is neither blank nor a filled square.
    const QPixmap picture = ProgramPicture(32);
    ASSERT_EQ(picture.size(), QSize(32, 32));
    const QImage image = picture.toImage();
    int painted = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) painted += qAlpha(image.pixel(x, y)) > 0;
    EXPECT_GT(painted, 200);
    EXPECT_LT(painted, 32 * 32);
}

TEST(ProgramPicture, IsTheProgramsIconWhenItHasOne) {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    // Sets a global icon; it is cleared again straight after the picture is taken, so other tests
    // see no icon.
    QApplication::setWindowIcon(QIcon(red));
    const QImage image = ProgramPicture(32).toImage();
    QApplication::setWindowIcon(QIcon());
    // Red at both the centre and the corner shows the whole icon is used at the requested size.
    EXPECT_EQ(image.pixelColor(16, 16), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
}

}  // namespace
