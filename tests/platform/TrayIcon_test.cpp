/*
 * Checks that the system tray refuses every call when there is no notification area. It also
 * checks that tray::Current serves an installed fake tray until that fake's scope ends, and then
 * the real area again.
 */
#include "platform/TrayIcon.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "tests/testkit/App.h"
#include "tests/testkit/FakeTray.h"

namespace {

using testkit::App;

TEST(SystemTray, WithoutANotificationAreaNoIconIsAdded) {
    // Makes sure an application exists. The tests run offscreen, so there is no tray.
    App();  // offscreen: no desktop, no tray
    auto area = tray::MakeSystemTray();
    EXPECT_FALSE(area->Available());
    EXPECT_FALSE(area->Add(3004, QIcon(), "Murmel", nullptr));
    EXPECT_FALSE(area->Modify(3004, QIcon(), "Murmel"));
    EXPECT_FALSE(area->Delete(3004));
}

TEST(TrayArea, AnInstalledAreaServesUntilItIsReplaced) {
    tray::TrayArea* real = &tray::Current();
    {
        // Installs the fake as the current area for this block, and the real one returns when the
        // block ends.
        testkit::ScopedFakeTray fake;
        EXPECT_EQ(&tray::Current(), &*fake);
        int clicked = 0;
        // The callback packs the id and the message into one int, so a single check covers both:
        // 3004 and a message give 30040000 plus the message.
        ASSERT_TRUE(tray::Current().Add(3004, QIcon(), "Murmel", [&](int id, int msg) { clicked = id * 10000 + msg; }));
        // A second Add with an id already present is refused.
        EXPECT_FALSE(tray::Current().Add(3004, QIcon(), "again", nullptr));
        fake->Mouse(3004, tray::kLButtonDblClk);
        EXPECT_EQ(clicked, 3004 * 10000 + tray::kLButtonDblClk);
        EXPECT_TRUE(tray::Current().Modify(3004, QIcon(), "Murmel: 1 new message"));
        EXPECT_EQ(fake->Get(3004).tip, "Murmel: 1 new message");
        EXPECT_TRUE(tray::Current().Delete(3004));
        EXPECT_FALSE(fake->Has(3004));
    }
    EXPECT_EQ(&tray::Current(), real);
}

}  // namespace
