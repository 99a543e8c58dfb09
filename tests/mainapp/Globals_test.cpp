// Pellow's named objects, its forms among them, are declared in the one
// header that owns them (this test includes no other of the program's
// headers), and none exists before the program's start makes it.
#include "mainapp/Globals.h"

#include <gtest/gtest.h>

namespace {

TEST(Globals, TheProgramsObjectsAndFormsAreDeclaredInOnePlaceAndStartEmpty) {
    EXPECT_EQ(FormMain, nullptr);
    EXPECT_EQ(CommObject, nullptr);
    EXPECT_EQ(ModemObject, nullptr);
    EXPECT_EQ(Lang, nullptr);
    EXPECT_EQ(FormAboutPellow, nullptr);
    EXPECT_EQ(FormPellowSettings, nullptr);
    EXPECT_EQ(Form3ComMsgSettings, nullptr);
    EXPECT_EQ(FormInfo3com, nullptr);
    EXPECT_EQ(FormElsaMLOfficeSettings, nullptr);
    EXPECT_EQ(FormInfoElsa, nullptr);
    EXPECT_EQ(FormWork, nullptr);
    EXPECT_EQ(FormPlayingMessage, nullptr);
}

}  // namespace
