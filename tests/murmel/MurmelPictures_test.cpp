/*
 * Checks that murmel's tray, button and menu pictures exist and differ from one another. Each tray
 * icon is rendered to a 32 by 32 QImage and compared pixel for pixel with every later one in the
 * list, while button and menu bitmaps are compared as images directly. The edge cases are also
 * covered: an unknown tray number falls back to 134, and button 130 and menu 147 have no bitmap.
 */
#include "murmel/MurmelPictures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <vector>

#include "tests/testkit/App.h"

namespace {

using testkit::App;

// Renders at one fixed size so that two icons can be compared as pixel images rather than as icon
// objects.
QImage Picture(const QIcon& icon) { return icon.pixmap(32, 32).toImage(); }

TEST(TrayIcons, EachStateHasAPictureOfItsOwn) {
    // Made before any icon is rendered, since pixmaps need an application object.
    App();
    const std::vector<int> ids = {134, 132, 133, 138, 137, 135, 136, 139};
    // Each pair is compared once because j starts after i, so 8 ids give 28 comparisons.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const QImage a = Picture(murmel::TrayIcon(ids[i]));
        ASSERT_FALSE(a.isNull()) << ids[i];
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(a, Picture(murmel::TrayIcon(ids[j]))) << ids[i] << " and " << ids[j];
    }
    // 999 is not among the ids above, and it is expected to render exactly like 134.
    EXPECT_EQ(Picture(murmel::TrayIcon(999)), Picture(murmel::TrayIcon(134))) << "an unknown number is the idle icon";
    EXPECT_FALSE(murmel::TrayIcon(134).pixmap(16, 16).isNull()) << "the small size for the panel";
}

TEST(ButtonBitmaps, TheNineButtonsAndTheTwoMenuItemsHavePictures) {
    App();
    const std::vector<int> ids = {129, 131, 132, 134, 135, 136, 137, 138, 139};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const QImage a = murmel::ButtonBitmap(ids[i]).toImage();
        // Every listed button bitmap must come out at kButtonBitmapSize in both width and height.
        ASSERT_EQ(a.size(), QSize(murmel::kButtonBitmapSize, murmel::kButtonBitmapSize)) << ids[i];
        for (std::size_t j = i + 1; j < ids.size(); ++j)
            EXPECT_NE(a, murmel::ButtonBitmap(ids[j]).toImage()) << ids[i] << " and " << ids[j];
    }
    // 130 lies between the listed button ids but must give a null bitmap, just as menu 147 does
    // after 145 and 146.
    EXPECT_TRUE(murmel::ButtonBitmap(130).isNull());
    EXPECT_FALSE(murmel::MenuBitmap(145).isNull());
    EXPECT_FALSE(murmel::MenuBitmap(146).isNull());
    EXPECT_NE(murmel::MenuBitmap(145).toImage(), murmel::MenuBitmap(146).toImage());
    EXPECT_TRUE(murmel::MenuBitmap(147).isNull());
    EXPECT_FALSE(murmel::ProgramIcon().isNull());
}

}  // namespace
