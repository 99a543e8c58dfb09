// The Qt boxes of the UI seam: the icon and buttons each spec asks for, a
// dialog frame without minimise and maximise, and room for the caption.
#include "platform/QtUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "tests/testkit/App.h"
#include "tests/testkit/FileDialogs.h"
#include "tests/testkit/TestKit.h"

namespace {

// Called at namespace scope during static initialization, so AppForEveryTest runs before the tests
// of this file.
const bool kApp = testkit::AppForEveryTest();

// Maps a label from ButtonNames to its Qt button; an unknown label gives NoButton, so a label
// mismatch fails the default-button check instead of matching by chance.
QMessageBox::StandardButton ByName(const std::string& Name) {
    const std::pair<const char*, QMessageBox::StandardButton> names[] = {
        {"OK", QMessageBox::Ok},       {"Cancel", QMessageBox::Cancel}, {"Abort", QMessageBox::Abort},
        {"Retry", QMessageBox::Retry}, {"Ignore", QMessageBox::Ignore}, {"Yes", QMessageBox::Yes},
        {"No", QMessageBox::No}};
    for (const auto& [n, b] : names)
        if (Name == n) return b;
    return QMessageBox::NoButton;
}

// WindowType_Mask isolates the type bits, which must be exactly Dialog. The title and customize
// hints must be set and minimise and maximise absent, while the close button must match
// closeButton.
void ExpectDialogFrame(Qt::WindowFlags f, bool closeButton) {
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(f & Qt::CustomizeWindowHint) << "without it the window manager adds its own buttons";
    EXPECT_TRUE(f & Qt::WindowTitleHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(static_cast<bool>(f & Qt::WindowCloseButtonHint), closeButton);
}

// Crosses five icons with six button sets into thirty boxes, and for each it checks the Qt icon,
// the standard buttons, a button count equal to the ButtonNames list, and the dialog frame with a
// close button.
TEST(QtUi, EachBoxHasTheIconAndButtonsItsCallAsksFor) {
    const std::pair<ui::Icon, QMessageBox::Icon> icons[] = {{ui::IconNone, QMessageBox::NoIcon},
                                                            {ui::IconError, QMessageBox::Critical},
                                                            {ui::IconQuestion, QMessageBox::Question},
                                                            {ui::IconWarning, QMessageBox::Warning},
                                                            {ui::IconInformation, QMessageBox::Information}};
    const std::pair<ui::Buttons, QMessageBox::StandardButtons> buttons[] = {
        {ui::MbOk, QMessageBox::Ok},
        {ui::MbOkCancel, QMessageBox::Ok | QMessageBox::Cancel},
        {ui::MbAbortRetryIgnore, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
        {ui::MbYesNoCancel, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {ui::MbYesNo, QMessageBox::Yes | QMessageBox::No},
        {ui::MbRetryCancel, QMessageBox::Retry | QMessageBox::Cancel}};
    for (const auto& [icon, qtIcon] : icons) {
        for (const auto& [set, qtButtons] : buttons) {
            SCOPED_TRACE(ui::KindOf(icon) + " " + std::to_string(set));
            ui::MessageSpec spec{"ERROR: Could not get page", "Pellow", set, icon, 1};
            const auto box = ui::MakeMessageBox(spec);
            EXPECT_EQ(box->icon(), qtIcon);
            EXPECT_EQ(box->standardButtons(), qtButtons);
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(ui::ButtonNames(set).size()));
            // The second button of the call is the default where there is one.
            const auto names = ui::ButtonNames(set);
            // MbYesNoCancel gives "No" as the default and MbOk gives "OK", its only button.
            const std::string wanted = names.size() > 1 ? names[1] : names[0];
            EXPECT_EQ(box->standardButton(box->defaultButton()), ByName(wanted)) << wanted;
            ExpectDialogFrame(box->windowFlags(), true);
        }
    }
}

TEST(QtUi, ABoxIsWideEnoughForItsCaption) {
    for (const char* caption : {"Pellow", "Confirm", "A caption much longer than its text"}) {
        SCOPED_TRACE(caption);
        const auto box = ui::MakeMessageBox({"SOH errors!", caption, ui::MbOk, ui::IconError, 0});
        // The box is shown and its events processed before measuring, so the width checked is the
        // one laid out on screen. The caption is measured in the bold form of the box font, plus
        // kFrameCaptionAllowance, and the longest caption is longer than the text, so there the
        // caption decides the width.
        box->show();
        QApplication::processEvents();
        QFont title = box->font();
        title.setBold(true);
        EXPECT_GE(box->width(), QFontMetrics(title).horizontalAdvance(caption) + ui::kFrameCaptionAllowance);
        box->hide();
    }
}

TEST(QtUi, BoxesAreDialogsOfTheActiveWindow) {
    QWidget window;
    window.show();
    // With a window made active, a new box takes it as parent yet stays a top-level window;
    // DialogFrame(false) gives the same dialog flags without a close button.
    QApplication::setActiveWindow(&window);
    const auto box = ui::MakeMessageBox({"Timeout occoured!", "Pellow", ui::MbOk, ui::IconError, 0});
    EXPECT_EQ(box->parentWidget(), &window);
    EXPECT_TRUE(box->isWindow());
    ExpectDialogFrame(ui::DialogFrame(false), false);
}

// The initial folder (Desktop) and the shown file's folder (spool) differ on purpose. For both
// open and save, the caught dialog must start in Desktop and show only the file's base name, and
// the call must return false because nothing was chosen.
TEST(QtUi, FileDialogsStartInTheInitialFolderWithTheFilesNameOnly) {
    testkit::TempHome home;
    const std::string desktop = home.Path() + "/Desktop";
    const std::string spool = home.Path() + "/spool";
    QDir().mkpath(QString::fromStdString(desktop));
    QDir().mkpath(QString::fromStdString(spool));
    testkit::WriteFile(spool + "/TMP1A2B.TIF", "II*");
    const auto qt = ui::MakeQtUi();
    ui::FileSpec spec;
    spec.filter = "Pellow/Tiff|*.tif|All|*.*|";
    spec.initialDir = desktop;
    // The file shown, from another folder: the dialog starts where it is asked to.
    spec.fileName = spool + "/TMP1A2B.TIF";
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        bool cancelled = false;
        const auto shown =
            testkit::CatchFileDialog([&] { cancelled = !(save ? qt->SaveFile(spec) : qt->OpenFile(spec)); });
        EXPECT_TRUE(shown.shown);
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(shown.folder, desktop);
        EXPECT_EQ(shown.name, "TMP1A2B.TIF");
    }
    // Without a folder to start in, the file's own folder.
    spec.initialDir.clear();
    const auto own = testkit::CatchFileDialog([&] { qt->OpenFile(spec); });
    EXPECT_EQ(own.folder, spool);
    EXPECT_EQ(own.name, "TMP1A2B.TIF");
}

// Runs a box of Spec through the Qt interface; At looks at it while it is
// open (the box, and the program's modal widget then), then OK answers it.
int WhileOpen(const ui::MessageSpec& Spec, const std::function<void(QMessageBox&, QWidget*)>& At) {
    bool looked = false;
    // A zero-delay timer fires only once an event loop runs, here the one MessageBox runs while
    // its box is open. The lambda captures looked and At by reference, so it must run before
    // WhileOpen returns.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            At(*box, QApplication::activeModalWidget());
            looked = true;
            // Clicking OK closes the box and lets MessageBox return, which callers compare against
            // IdOk.
            box->button(QMessageBox::Ok)->click();
        }
    });
    const int answer = ui::MakeQtUi()->MessageBox(Spec);
    EXPECT_TRUE(looked) << "no box came";
    return answer;
}

TEST(QtUi, ABoxHoldsUpTheWholeProgramItsOwnerOnlyOrNoWindow) {
    QWidget owner, other;
    owner.show();
    other.show();
    // The owner is shown but other is the active window, so the default spec's box must be modal
    // to the whole application and parented to other.
    QApplication::setActiveWindow(&other);
    ui::MessageSpec spec{"COM-Port not responding.", "Murmel", ui::MbOk, ui::IconError};
    EXPECT_EQ(WhileOpen(spec,
                        [&](QMessageBox& box, QWidget* modal) {
                            EXPECT_EQ(modal, &box);
                            EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
                            EXPECT_EQ(box.parentWidget(), &other) << "a dialog of the active window";
                        }),
              ui::IdOk);

    // With Owner modality and an owner set, the box is parented to the owner rather than the
    // active window, and only that window is blocked.
    spec.modality = ui::Modality::Owner;
    spec.owner = &owner;
    EXPECT_EQ(WhileOpen(spec,
                        [&](QMessageBox& box, QWidget* modal) {
                            EXPECT_EQ(modal, &box);
                            EXPECT_EQ(box.windowModality(), Qt::WindowModal) << "only its owner waits";
                            EXPECT_EQ(box.parentWidget(), &owner);
                            ExpectDialogFrame(box.windowFlags(), true);
                        }),
              ui::IdOk);

    // With Modality::None and this spec's last field set to true, the box must be a parentless
    // Qt::Window that stays on top, and no modal widget exists while it is open.
    spec = {"New fax messagest. (Number: 1)", "Murmel", ui::MbOk, ui::IconInformation, 0, ui::Modality::None,
            &owner, true};
    EXPECT_EQ(WhileOpen(spec,
                        [&](QMessageBox& box, QWidget* modal) {
                            EXPECT_EQ(modal, nullptr) << "nothing waits for the box";
                            EXPECT_EQ(box.windowModality(), Qt::NonModal);
                            EXPECT_EQ(box.parentWidget(), nullptr) << "a box without owner";
                            const Qt::WindowFlags f = box.windowFlags();
                            EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Window) << "a window of its own, no one's dialog";
                            EXPECT_TRUE(f & Qt::WindowStaysOnTopHint);
                            EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
                        }),
              ui::IdOk);
}

}  // namespace
