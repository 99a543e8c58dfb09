// The 3Com family's reading of the modem's info blocks and its half-year
// day numbers, as pure functions: blocks as the modems send them beside
// short, empty and damaged ones. The family's run against the simulator
// (Modem_3com_test) reads the same rules through the channel.
#include "modem/Info3com.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "modem/Modem.h"
#include "platform/Exceptions.h"
#include "support/Unit2.h"

namespace {

using namespace info3com;

// A message's status line as the modems send it: the fields, the caller ID
// padded to 20 characters, the first page and the header's offset, the
// checksum of all that, and the line end that closes the block.
std::string MsgBlock(const std::string& Head, const std::string& Caller, const std::string& Place) {
    std::string caller = Caller;
    caller.resize(20, ' ');
    const std::string line = Head + "," + caller + "," + Place + ",";
    unsigned sum = 0;
    for (char c : line) sum += static_cast<unsigned char>(c);
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%03u", sum % 256);
    return line + checksum + "\r\n";
}

// 10 March 2023 (a common year, day number 69), in the morning.
const TDateTime kTenthOfMarch = EncodeDate(2023, 3, 10) + EncodeTime(10, 0, 0, 0);

// The five messages of a memory: voice mail and faxes, old and new, with
// and without date and caller ID.
const std::string kVoiceOld = MsgBlock("001,002,004,252,000,071,010,030", "0301 2345678", "004,000,000");
const std::string kFaxError = MsgBlock("002,001,002,252,001,150,008,005", "+49 40 5550123", "004,000,100");
const std::string kVoiceNew = MsgBlock("003,002,065,255,000,255,255,255", "", "004,003,200");
const std::string kFaxState1 = MsgBlock("004,001,001,001,000,253,023,059", "0221 987654", "007,012,036");
const std::string kFaxNoDate = MsgBlock("005,001,001,252,000,254,000,000", "", "008,001,044");
const std::string kFax253 = MsgBlock("001,001,001,253,000,254,000,000", "", "004,000,000");

TEST(Info3com, TheMemorySummary) {
    const struct {
        const char* block;
        TSummary summary;  // free memory, messages, new messages, new
    } cases[] = {
        // 30 % used, two voice mails (one new), three faxes (none new).
        {"000,030,002,001,003,000\r\n", {70, 5, 1, true}},
        // A modem that sends a seventh field (the pages in use) after them.
        {"000,030,002,001,003,000,004\r\n", {70, 5, 1, true}},
        // A new fax alone: its count is the last field of the line.
        {"000,002,000,000,001,001\r\n", {98, 1, 1, true}},
        // More than full: no free memory, not less than none.
        {"000,120,000,000,001,001\r\n", {0, 1, 1, true}},
        {"000,100,000,000,000,000\r\n", {0, 0, 0, false}},
        {"000,000,255,000,255,000\r\n", {100, 510, 0, false}},
        // New voice mail alone sets the flag.
        {"000,010,003,002,000,000\r\n", {90, 3, 2, true}},
        // Short, empty and refused: missing fields read as 0.
        {"000,045\r\n", {55, 0, 0, false}},
        {"", {100, 0, 0, false}},
        {"\r\n", {100, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const TSummary s = ReadSummary(c.block);
        EXPECT_EQ(s.FreeMemory, c.summary.FreeMemory);
        EXPECT_EQ(s.MsgCount, c.summary.MsgCount);
        EXPECT_EQ(s.NewMsgCount, c.summary.NewMsgCount);
        EXPECT_EQ(s.HasNew, c.summary.HasNew);
    }
}

TEST(Info3com, ADamagedSummaryRaises) {
    EXPECT_THROW(ReadSummary("ERROR\r\n000,ERROR,1\r\n"), EConvertError);
    EXPECT_THROW(ReadSummary("000,030,002,x01,003,000\r\n"), EConvertError);
    EXPECT_THROW(ReadSummary("000,030,2147483647,000,1,000\r\n"), EIntOverflow);
}

TEST(Info3com, WhatAMessagesBlockSays) {
    const struct {
        const char* name;
        std::string block;
        int type;
        const char* size;
        int duration;
        int state;
        int status;
        bool isNew;
        const char* caller;
    } cases[] = {
        {"old voice mail", kVoiceOld, MsgTypeVoice, "4 s", 4, MsgStateOld, MsgStatusOk, false,
         "0301 2345678        "},
        {"fax received with an error", kFaxError, MsgTypeFax, "2 p", 2, MsgStateOld, MsgStatusError, false,
         "+49 40 5550123      "},
        {"new voice mail", kVoiceNew, MsgTypeVoice, "65 s", 65, MsgStateNew, MsgStatusOk, true,
         "                    "},
        // State byte 1: new in the list, not new for IsMsgNew.
        {"fax of state 1", kFaxState1, MsgTypeFax, "1 p", 1, MsgStateNew, MsgStatusOk, false,
         "0221 987654         "},
        {"old fax", kFaxNoDate, MsgTypeFax, "1 p", 1, MsgStateOld, MsgStatusOk, false, "                    "},
        // 253 is new for both.
        {"fax of state 253", kFax253, MsgTypeFax, "1 p", 1, MsgStateNew, MsgStatusOk, true, "                    "},
        {"state 2", MsgBlock("001,002,009,002,000,001,000,000", "", "004,000,000"), MsgTypeVoice, "9 s", 9,
         MsgStateNew, MsgStatusOk, false, "                    "},
        {"state 3", MsgBlock("001,002,009,003,000,001,000,000", "", "004,000,000"), MsgTypeVoice, "9 s", 9,
         MsgStateNew, MsgStatusOk, false, "                    "},
        {"state 4", MsgBlock("001,002,009,004,000,001,000,000", "", "004,000,000"), MsgTypeVoice, "9 s", 9,
         MsgStateOld, MsgStatusOk, false, "                    "},
        // A voice mail's field 5 says nothing of its status.
        {"voice mail with field 5 set", MsgBlock("001,002,009,252,007,001,000,000", "", "004,000,000"),
         MsgTypeVoice, "9 s", 9, MsgStateOld, MsgStatusOk, false, "                    "},
        // A kind the family does not know.
        {"type 3", MsgBlock("001,003,009,252,001,001,000,000", "x", "004,000,000"), 0, "", 9, MsgStateOld,
         MsgStatusNotReported, false, "x                   "},
        // Missing fields read as 0 or empty text.
        {"empty block", "", 0, "", 0, MsgStateOld, MsgStatusNotReported, false, ""},
        {"line end alone", "\r\n", 0, "", 0, MsgStateOld, MsgStatusNotReported, false, ""},
        {"cut after the state", "001,001,005,255\r\n", MsgTypeFax, "5 p", 5, MsgStateNew, MsgStatusOk, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MsgType(c.block), c.type);
        EXPECT_EQ(MsgSize(c.block), c.size);
        EXPECT_EQ(MsgDuration(c.block), c.duration);
        EXPECT_EQ(MsgState(c.block), c.state);
        EXPECT_EQ(MsgStatus(c.block), c.status);
        EXPECT_EQ(IsMsgNew(c.block), c.isNew);
        EXPECT_EQ(MsgCallerId(c.block), c.caller);
    }
}

TEST(Info3com, ADamagedMessageBlockRaisesWhereANumberIsRead) {
    const std::string block = "001,0?2,004,2S2,000,071,010,030,0301 2345678\r\n";
    EXPECT_THROW(MsgType(block), EConvertError);
    EXPECT_THROW(MsgSize(block), EConvertError);
    EXPECT_THROW(MsgStatus(block), EConvertError);
    EXPECT_THROW(MsgState(block), EConvertError);
    EXPECT_THROW(IsMsgNew(block), EConvertError);
    EXPECT_EQ(MsgDuration(block), 4);
    EXPECT_EQ(MsgCallerId(block), "0301 2345678");
}

TEST(Info3com, TheDayNumberIsTheDayOfTheYearBeforeJulyAndCountsFromJulyAfter) {
    const struct {
        TDateTime today;
        int number;
    } cases[] = {
        {EncodeDate(2023, 3, 10), 69}, {EncodeDate(2023, 1, 1), 1},    {EncodeDate(2024, 6, 30), 182},
        {EncodeDate(2023, 7, 1), 1},   {EncodeDate(2023, 12, 31), 184}, {EncodeDate(2024, 7, 2), 2},
        {EncodeDate(2023, 6, 30), 181}, {EncodeDate(2024, 2, 29), 60},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.today), c.number) << DateToStr(c.today);
        // The time of day does not count.
        EXPECT_EQ(DayNumber(c.today + 0.75), c.number) << DateToStr(c.today);
    }
}

TEST(Info3com, TheDateOfAMessage) {
    const TDateTime july = EncodeDate(2023, 7, 1) + EncodeTime(12, 0, 0, 0);
    const struct {
        const char* name;
        std::string block;
        TDateTime today;
        TDateTime date;  // 0: none
    } cases[] = {
        // 71 < 69 + 3: this half-year, 12 March.
        {"day 71", kVoiceOld, kTenthOfMarch, EncodeDate(2023, 3, 12) + EncodeTime(10, 30, 0, 0)},
        // 150: the half-year before, 150 days after 30 June of last year.
        {"day 150", kFaxError, kTenthOfMarch, EncodeDate(2022, 11, 27) + EncodeTime(8, 5, 0, 0)},
        // 253 still has a date; 254 and 255 have none.
        {"day 253", kFaxState1, kTenthOfMarch, EncodeDate(2023, 3, 10) + EncodeTime(23, 59, 0, 0)},
        {"day 254", kFaxNoDate, kTenthOfMarch, 0},
        {"day 255", kVoiceNew, kTenthOfMarch, 0},
        {"day 254 of state 253", kFax253, kTenthOfMarch, 0},
        // From the first of July the days count from July.
        {"day 1 on 1 July", MsgBlock("001,002,001,255,000,001,009,000", "", "004,000,000"), july,
         EncodeDate(2023, 7, 1) + 9.0 / 24},
        // 150 >= 1 + 3: the first half-year, counted from 31 December of last year.
        {"day 150 on 1 July", MsgBlock("002,002,001,255,000,150,009,000", "", "004,000,000"), july,
         EncodeDate(2023, 5, 30) + 9.0 / 24},
        // Three days past today's number the message belongs to the half-year before.
        {"day 0 on 10 March", "001,002,001,255,000,000,006,000\r\n", EncodeDate(2023, 3, 10) + 0.5,
         EncodeDate(2022, 12, 31) + 0.25},
        {"day 71 on 10 March", "001,002,001,255,000,071,006,000\r\n", EncodeDate(2023, 3, 10) + 0.5,
         EncodeDate(2023, 3, 12) + 0.25},
        {"day 72 on 10 March", "001,002,001,255,000,072,006,000\r\n", EncodeDate(2023, 3, 10) + 0.5,
         EncodeDate(2022, 9, 10) + 0.25},
        {"day 3 on 1 July", "001,002,001,255,000,003,006,000\r\n", EncodeDate(2023, 7, 1) + 0.5,
         EncodeDate(2023, 7, 3) + 0.25},
        {"day 4 on 1 July", "001,002,001,255,000,004,006,000\r\n", EncodeDate(2023, 7, 1) + 0.5,
         EncodeDate(2023, 1, 4) + 0.25},
        // Late in the year the previous half-year is the first of this year.
        {"day 200 on 31 December", "001,002,001,255,000,200,000,000\r\n", EncodeDate(2023, 12, 31),
         EncodeDate(2023, 7, 19)},
        {"day 186 on 31 December", "001,002,001,255,000,186,000,000\r\n", EncodeDate(2023, 12, 31),
         EncodeDate(2024, 1, 2)},
        {"day 187 on 31 December", "001,002,001,255,000,187,000,000\r\n", EncodeDate(2023, 12, 31),
         EncodeDate(2023, 7, 6)},
        // A short block: day number 0, a date in the half-year table at midnight.
        {"empty block", "", kTenthOfMarch, EncodeDate(2022, 12, 31)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(MsgDateTime(c.block, c.today), c.date, 1e-6);
    }
}

TEST(Info3com, ADayNumberOutsideSixteenBitsRaises) {
    for (const char* block : {"001,002,001,255,000,-1,000,000\r\n", "001,002,001,255,000,65536,000,000\r\n"}) {
        EXPECT_THROW(MsgDateTime(block, kTenthOfMarch), ERangeError) << block;
        EXPECT_THROW(MsgInfoLine(block, kTenthOfMarch), ERangeError) << block;
    }
    // Within them, a number above 253 is no date.
    EXPECT_EQ(MsgDate(0xFFFF, kTenthOfMarch), 0);
    EXPECT_THROW(MsgDateTime("001,002,001,255,000,7a,000,000\r\n", kTenthOfMarch), EConvertError);
}

TEST(Info3com, TheInfoLineCarriesTheDateInPlaceOfTheDayNumber) {
    const struct {
        const char* name;
        std::string block;
        std::string line;
    } cases[] = {
        {"day 71", kVoiceOld, "001,002,004,252,000,12,3,2023,010,030,0301 2345678        ,004,000,000,"},
        {"day 150", kFaxError, "002,001,002,252,001,27,11,2022,008,005,+49 40 5550123      ,004,000,100,"},
        {"day 254", kFaxNoDate, "005,001,001,252,000,0,0,0,000,000,                    ,008,001,044,"},
        {"empty block", "", ",,,,,31,12,2022,,,,,,,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = MsgInfoLine(c.block, kTenthOfMarch);
        // The checksum closes it as it closes the status line, without the line end.
        std::string checksum;
        GetField(c.block, 13, checksum);
        EXPECT_EQ(line, c.line + checksum);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    const std::string line = MsgInfoLine(kVoiceOld, kTenthOfMarch);
    EXPECT_EQ(GetFieldInt(line, 12), 4);
    EXPECT_EQ(GetFieldInt(line, 13), 0);
    EXPECT_EQ(GetFieldInt(line, 14), 0);
    EXPECT_EQ(GetFieldInt(line, 15), GetFieldInt(kVoiceOld, 13));
    EXPECT_EQ(GetFieldInt(MsgInfoLine(kFaxState1, kTenthOfMarch), 13), 12);
    EXPECT_EQ(GetFieldInt(MsgInfoLine(kFaxState1, kTenthOfMarch), 14), 36);
}

}  // namespace
