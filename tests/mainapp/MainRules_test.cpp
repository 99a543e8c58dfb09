/*
 * Checks the main window's pure rules, each on its own: how a message's kind, status and state
 * turn into a key and its list cell, and how dates, caller ids, counts and gauge values become
 * text or numbers. It also covers how stored column layouts are checked and default widths scaled
 * to a font, and how file names, viewer calls, log rules and command-line texts are formed. Tests
 * that depend on the locale switch it with a scoped guard, so each expectation holds only inside
 * that guard's block.
 */
#include "mainapp/MainRules.h"

#include <gtest/gtest.h>

#include <QString>

#include "tests/testkit/TestKit.h"

using namespace mainrules;

namespace {

// One expected case: the three inputs of TypeKey, the key they give, and the image index and text
// of that key's cell.
struct TypeRow {
    int type, status, state, key, image;
    const char* text;
};

TEST(MainRulesTest, TypeCellsOfAllEightKeys) {
    // The key reads as three digits: hundreds 1 when state is 1, tens 1 when status is 1, units 1
    // for voice (type 1); e.g. 1,2,1 gives 101. The eight combinations map to images 0 to 7 in
    // this order.
    const TypeRow rows[] = {
        {1, 1, 1, 111, 0, "New Voice"},   {2, 1, 1, 110, 1, "New Fax"},     {1, 1, 3, 11, 2, "Voice"},
        {2, 1, 3, 10, 3, "Fax"},          {1, 2, 1, 101, 4, "Voice: ERROR"}, {2, 0, 1, 100, 5, "Fax: ERROR"},
        {1, 0, 3, 1, 6, "Voice: ERROR"}, {2, 2, 3, 0, 7, "Fax: ERROR"},
    };
    for (const auto& r : rows) {
        // Tags any failure with the key of the row being checked.
        SCOPED_TRACE(r.key);
        EXPECT_EQ(TypeKey(r.type, r.status, r.state), r.key);
        EXPECT_EQ(TypeCellOf(r.key).ImageIndex, r.image);
        EXPECT_STREQ(TypeCellOf(r.key).Text, r.text);
    }
}

// Type 0 and 255 give units digit 0, so any type other than 1 lands in the fax cells.
TEST(MainRulesTest, AnyKindButVoiceCountsAsFax) {
    EXPECT_EQ(TypeKey(0, 1, 3), 10);
    EXPECT_EQ(TypeKey(255, 1, 1), 110);
}

TEST(MainRulesTest, DateCellDropsSecondsAndStaysEmptyWithoutDate) {
    const TDateTime d = EncodeDate(2001, 3, 7) + EncodeTime(9, 5, 42, 0);
    {
        testkit::ScopedLocale german("de_DE");
        const std::string full = TimeToStr(d);
        // Guards the cut below: it drops exactly three characters, which must be the seconds
        // field.
        ASSERT_EQ(full.substr(full.size() - 3), ":42");  // the test locale writes 24-hour times
        // The cell is the date, one space, then the full time with its last three characters cut
        // off.
        EXPECT_EQ(DateCellText(d), DateToStr(d) + " " + full.substr(0, full.size() - 3));
        EXPECT_EQ(DateCellText(d), "07.03.01 09:05");
        // A zero date gives an empty cell rather than a formatted zero date.
        EXPECT_EQ(DateCellText(0), "");
    }
    // A 12-hour clock keeps its mark after the minutes.
    testkit::ScopedLocale american("en_US");
    // Some locale data puts a narrow no-break space before AM/PM; replacing it with a plain space
    // keeps the comparison independent of that choice.
    const std::string full = QString::fromStdString(TimeToStr(d)).replace(QChar(0x202F), ' ').toStdString();
    EXPECT_EQ(full, "9:05:42 AM");
    EXPECT_EQ(QString::fromStdString(DateCellText(d)).replace(QChar(0x202F), ' ').toStdString(), "3/7/01 9:05 AM");
    EXPECT_EQ(DateCellText(0), "");
}

// The seconds field and the separator before it go, whatever the separator is, and a trailing
// AM/PM mark stays in place.
TEST(MainRulesTest, SecondsLeaveTheTimeFormatWhereverTheyStand) {
    EXPECT_EQ(FormatWithoutSeconds("HH:mm:ss"), "HH:mm");
    EXPECT_EQ(FormatWithoutSeconds("h:mm:ss AP"), "h:mm AP");
    EXPECT_EQ(FormatWithoutSeconds("H.mm.ss"), "H.mm");
    EXPECT_EQ(FormatWithoutSeconds("HH:mm"), "HH:mm");
}

TEST(MainRulesTest, NewMessageTextsAndCounts) {
    EXPECT_EQ(NewMessagesText(1, " new message", " new messages"), "1 new message");
    EXPECT_EQ(NewMessagesText(2, " new message", " new messages"), "2 new messages");
    // Zero takes the singular text, as one does; two takes the plural.
    EXPECT_EQ(NewMessagesText(0, " new message", " new messages"), "0 new message");
    EXPECT_EQ(WithCount("Do you really want to erase the selected %u messages?", 3),
              "Do you really want to erase the selected 3 messages?");
    // A text without a %u placeholder comes back unchanged.
    EXPECT_EQ(WithCount("no count", 3), "no count");
}

TEST(MainRulesTest, GaugeColourAndRange) {
    // Values up to 30, zero included, give red (0xFF0000); from 31 the colour is 0x000080.
    EXPECT_EQ(GaugeColor(30), 0xFF0000u);
    EXPECT_EQ(GaugeColor(31), 0x000080u);
    EXPECT_EQ(GaugeColor(0), 0xFF0000u);
    // The position is clamped to the range 0 to 100.
    EXPECT_EQ(GaugePosition(-5), 0);
    EXPECT_EQ(GaugePosition(250), 100);
    EXPECT_EQ(GaugePosition(42), 42);
}

TEST(MainRulesTest, NamedBaudRates) {
    for (int r : {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000})
        EXPECT_TRUE(IsNamedBaudRate(r)) << r;
    // Rates near or between the named ones, such as 57601 and 33600, are rejected.
    for (int r : {0, -1, 57601, 230400, 33600}) EXPECT_FALSE(IsNamedBaudRate(r)) << r;
}

TEST(MainRulesTest, ColumnLayoutOutsideTheRulesFallsBackToDefaults) {
    ColumnLayout moved;
    moved.Position = {2, 0, 1, 3};
    // Any permutation of 0 to 3 is kept as stored.
    EXPECT_EQ(Sanitized(moved).Position, moved.Position);
    ColumnLayout twice;
    twice.Position = {0, 0, 2, 3};
    // A duplicate or an out-of-range position resets the whole order to 0, 1, 2, 3.
    EXPECT_EQ(Sanitized(twice).Position, (std::array<int32_t, 4>{0, 1, 2, 3}));
    ColumnLayout outside;
    outside.Position = {0, 1, 2, 7};
    outside.Width = {-1, 10, 0, 500};
    const auto s = Sanitized(outside);
    EXPECT_EQ(s.Position, (std::array<int32_t, 4>{0, 1, 2, 3}));
    // Only the negative width is replaced, here by the first default of 35; zero and 500 are kept.
    EXPECT_EQ(s.Width, (std::array<int32_t, 4>{35, 10, 0, 500}));
    EXPECT_EQ(ColumnPositionName(2), "cColumn2");
    EXPECT_EQ(ColumnWidthName(3), "cColumnW3");
    // A broken width takes the default the caller scaled to its font.
    EXPECT_EQ(Sanitized(outside, {40, 140, 100, 70}).Width, (std::array<int32_t, 4>{40, 10, 0, 500}));
}

TEST(MainRulesTest, DefaultWidthsScaleFromTheOriginalFontToTheFontInUse) {
    struct Row {
        int32_t original;
        double letters;  // average letter width of the font in use
        int32_t scaled;
    };
    const Row rows[] = {
        {35, 6.0, 35},   {120, 6.0, 120},  // the original's own font keeps the numbers
        {120, 7.5, 150}, {90, 7.5, 113},   // 112.5 rounds up
        {60, 4.5, 45},   {0, 9.0, 0},
        {90, 0.0, 90},   {90, -1.0, 90},   // a font without metrics keeps them too
    };
    // The width scales as original times letters over 6.0, rounded: 90 x 7.5 / 6 = 112.5 gives
    // 113. A letter width of zero or less keeps the original.
    for (const Row& r : rows) EXPECT_EQ(ScaledWidth(r.original, r.letters), r.scaled) << r.original << " " << r.letters;
    EXPECT_EQ(ScaledColumnWidths(6.0), DefaultColumnWidths);
    // With a factor of 7.2 / 6 = 1.2, the defaults 35, 120, 90 and 60 become 42, 144, 108 and 72.
    EXPECT_EQ(ScaledColumnWidths(7.2), (std::array<int32_t, 4>{42, 144, 108, 72}));
}

TEST(MainRulesTest, CallerIdsLoseTheBlanksThatPadThem) {
    const std::pair<const char*, const char*> rows[] = {
        {"0301 2345678         ", "0301 2345678"}, {"+49 40 5550123", "+49 40 5550123"},
        {"                    ", ""},              {"", ""},
        {" 0815 ", " 0815"},                        // leading blanks are the modem's own text
        {"12 34\t ", "12 34\t"},
    };
    // Only trailing spaces are trimmed: the tab in the last case stops the trim, and leading
    // blanks stay.
    for (const auto& [in, out] : rows) EXPECT_EQ(CallerIdCellText(in), out) << '"' << in << '"';
}

TEST(MainRulesTest, FoldersOfChosenFiles) {
    EXPECT_EQ(FolderOfFile("/home/me/faxes/a.tif"), "/home/me/faxes");
    EXPECT_EQ(FolderOfFile("/a.tif"), "/");
    // A root file keeps "/" as its folder; a bare name has no folder, so the result is empty.
    EXPECT_EQ(FolderOfFile("a.tif"), "");
    EXPECT_EQ(WithSeparator("/x"), "/x/");
    EXPECT_EQ(WithSeparator("/x/"), "/x/");
}

TEST(MainRulesTest, AutoSaveNamesWithAndWithoutDate) {
    const TDateTime d = EncodeDate(2001, 3, 7) + EncodeTime(9, 5, 0, 0);
    // A dated name joins the folder with one separator, a space, "FAX", the date and time with
    // dots, and ".tif".
    EXPECT_EQ(AutoSaveFaxName("/tmp/f", d, 0), "/tmp/f/ FAX2001.03.07 09.05.00.tif");
    EXPECT_EQ(AutoSaveFaxName("/tmp/f/", d, 0), "/tmp/f/ FAX2001.03.07 09.05.00.tif");
    {
        testkit::ScopedLocale american("en_US");
        // Without a date, the number is written with six decimals and the locale's decimal
        // separator.
        EXPECT_EQ(AutoSaveFaxName("/tmp/f", 0, 37000.25), "/tmp/f/FAX-unkown37000.250000.tif");
    }
    // The number as the user's locale writes it.
    testkit::ScopedLocale german("de_DE");
    EXPECT_EQ(AutoSaveFaxName("/tmp/f", 0, 37000.25), "/tmp/f/FAX-unkown37000,250000.tif");
}

TEST(MainRulesTest, ViewerFileAndParameters) {
    // The extension is replaced by ".TIF", and the viewer gets the quoted path followed by /TEMP.
    EXPECT_EQ(ViewerFileName("/tmp/TMP1A2B.tmp"), "/tmp/TMP1A2B.TIF");
    EXPECT_EQ(ViewerParameters("/tmp/TMP1A2B.TIF"), "\"/tmp/TMP1A2B.TIF\" /TEMP");
}

TEST(MainRulesTest, ViewerErrorReasons) {
    const std::string p = "Error occured on excecution of KODAKIMG.EXE\r\n";
    // Codes 2, 3, 5 and 8 get a named reason after the fixed prefix; any other code is shown as
    // its number.
    EXPECT_EQ(ViewerErrorText("KODAKIMG.EXE", 2), p + "Program not found!");
    EXPECT_EQ(ViewerErrorText("KODAKIMG.EXE", 3), p + "Path not found!");
    EXPECT_EQ(ViewerErrorText("KODAKIMG.EXE", 5), p + "Access denied!");
    EXPECT_EQ(ViewerErrorText("KODAKIMG.EXE", 8), p + "Out of memory!");
    EXPECT_EQ(ViewerErrorText("KODAKIMG.EXE", 31), p + "Errorcode: 31");
}

TEST(MainRulesTest, ProgressTextShowsTheTimeToGo) {
    const TDateTime start = 40000.0;
    // Time to go is elapsed x (100 - p) / p: 30 s x 75 / 25 = 90 s, written with TimeToStr after
    // three spaces, a dash and three spaces.
    const TDateTime now = start + EncodeTime(0, 0, 30, 0);  // 30 s for 25 %: 90 s to go
    EXPECT_EQ(ProgressText("Loading fax ...", 25, start, now),
              "Loading fax ... 25%   -   " + TimeToStr(EncodeTime(0, 1, 30, 0)));
}

TEST(MainRulesTest, LogFileRules) {
    // Values from 60000 up, and negative ones, start the log afresh; 0 to 59999 do not.
    EXPECT_TRUE(LogStartsAfresh(60000));
    EXPECT_FALSE(LogStartsAfresh(59999));
    EXPECT_FALSE(LogStartsAfresh(0));
    EXPECT_TRUE(LogStartsAfresh(-1));
    EXPECT_EQ(LogFirstLine(), "Start von Pellow! #################################################");
    // The 18 characters of text are followed by 49 '#' characters.
    EXPECT_EQ(LogFirstLine().size(), 18u + 49u);
}

TEST(MainRulesTest, CommandLineSwitch) {
    // Only a leading dash with the exact word counts; letter case does not matter.
    for (const char* a : {"-AUTOSTART", "-autostart", "-AutoStart"}) EXPECT_TRUE(IsAutostartSwitch(a)) << a;
    for (const char* a : {"/AUTOSTART", "-AUTOSTART2", "AUTOSTART", ""}) EXPECT_FALSE(IsAutostartSwitch(a)) << a;
    // The message and the parameter are separated by a lone carriage return.
    EXPECT_EQ(UnknownParameterText("/x"), "In the command line, there is an unkown parameter:\r/x");
}

}  // namespace
