/*
 * Turns the comma-field text of a message modem's info blocks into counts, kinds, states and
 * dates. Each function parses the block afresh through GetFieldInt or GetField, so none keeps
 * state and they may be called in any order. The date functions take today from the caller, so the
 * same block yields other dates as Today moves.
 */
#include "modem/Info3com.h"

#include <algorithm>

#include "modem/Modem.h"
#include "platform/Checked.h"
#include "platform/Exceptions.h"
#include "platform/StrUtils.h"
#include "support/DateTimeEx.h"
#include "support/Unit2.h"

namespace info3com {
namespace {

std::string Field(const std::string& Text, int N) {
    std::string f;
    GetField(Text, N, f);
    return f;
}

}  // namespace

TSummary ReadSummary(const std::string& Block) {
    TSummary s;
    // The clamp follows the checked subtraction: a field 2 of 120 gives -20, shown as 0.
    s.FreeMemory = std::max<int32_t>(0, CheckedSub<int32_t>(100, GetFieldInt(Block, 2)));
    s.MsgCount = CheckedAdd(GetFieldInt(Block, 3), GetFieldInt(Block, 5));
    s.NewMsgCount = CheckedAdd(GetFieldInt(Block, 4), GetFieldInt(Block, 6));
    s.HasNew = GetFieldInt(Block, 4) > 0 || GetFieldInt(Block, 6) >= 1;
    return s;
}

int32_t MsgType(const std::string& Block) {
    switch (GetFieldInt(Block, 2)) {
        case 1: return MsgTypeFax;
        case 2: return MsgTypeVoice;
        default: return 0;
    }
}

std::string MsgSize(const std::string& Block) {
    switch (GetFieldInt(Block, 2)) {
        case 1: return IntToStr(GetFieldInt(Block, 3)) + " p";
        case 2: return IntToStr(GetFieldInt(Block, 3)) + " s";
        default: return "";
    }
}

int32_t MsgDuration(const std::string& Block) { return GetFieldInt(Block, 3); }

std::string MsgCallerId(const std::string& Block) { return Field(Block, 9); }

// Only the two low bits decide: a state byte of 253 has bit 0 set and is new, while 252 has
// neither bit set and is old.
int32_t MsgState(const std::string& Block) { return (GetFieldInt(Block, 4) & 3) != 0 ? MsgStateNew : MsgStateOld; }

int32_t MsgStatus(const std::string& Block) {
    switch (GetFieldInt(Block, 2)) {
        case 1: return GetFieldInt(Block, 5) != 0 ? MsgStatusError : MsgStatusOk;
        case 2: return MsgStatusOk;
        default: return MsgStatusNotReported;
    }
}

bool IsMsgNew(const std::string& Block) { return GetFieldInt(Block, 4) > 252; }

int32_t DayNumber(TDateTime Today) {
    const TDateTime july = EncodeDate(YearOf(Today), 7, 1);
    if (Today < july) return DayOfYear(Today);
    // The difference is in whole days: on 15 July it is 14, so the day number is 15.
    return static_cast<int32_t>(Today - july) + 1;
}

TDateTime MsgDate(int32_t Number, TDateTime Today) {
    // The modem's day numbers are 16-bit; anything else cannot come from it.
    if (Number < 0 || Number > 0xFFFF) throw ERangeError();
    // Every number from 254 up to 0xFFFF means no date.
    if (Number > 253) return 0;
    const int year = YearOf(Today);
    const bool firstHalf = Today < EncodeDate(year, 7, 1);
    TDateTime base;
    // On 10 March of a non-leap year the day number is 69: a number of 50 is below 72 and gives 19
    // February, while 100 counts from last year's 30 June and gives 8 October.
    if (Number < DayNumber(Today) + 3) base = firstHalf ? EncodeDate(year - 1, 12, 31) : EncodeDate(year, 6, 30);
    else base = firstHalf ? EncodeDate(year - 1, 6, 30) : EncodeDate(year - 1, 12, 31);
    return base + Number;
}

TDateTime MsgDateTime(const std::string& Block, TDateTime Today) {
    const TDateTime date = MsgDate(GetFieldInt(Block, 6), Today);
    if (date == 0) return 0;
    // Hours and minutes become fractions of a day: hour 14 adds 14/24.
    return date + GetFieldInt(Block, 7) / 24.0 + GetFieldInt(Block, 8) / 1440.0;
}

std::string MsgInfoLine(const std::string& Block, TDateTime Today) {
    const TDateTime date = MsgDate(GetFieldInt(Block, 6), Today);
    int y = 0, m = 0, d = 0;
    if (date != 0) DecodeDate(date, y, m, d);
    std::string line;
    // Field 6 is skipped here, so fields 7 to 13 shift two places to the right.
    for (int f = 1; f <= 5; ++f) line += Field(Block, f) + ",";
    line += IntToStr(d) + "," + IntToStr(m) + "," + IntToStr(y);
    for (int f = 7; f <= 13; ++f) line += "," + Field(Block, f);
    return line;
}

}  // namespace info3com
