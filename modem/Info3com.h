#pragma once
// What the 3Com/U.S. Robotics message modems' info blocks ("+MSR") say, as
// pure functions of the block's text and of today's date: the memory
// summary of block 0, the fields of a message's block, the half-year day
// numbers of the modem clock and the dates rebuilt from them. The blocks are
// comma fields numbered from 1; a missing field reads as 0 or empty text, a
// field that is no number raises EConvertError.
#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace info3com {

// Info block 0. Its counts are added checked (EIntOverflow).
struct TSummary {
    int32_t FreeMemory = 0;  // percent: 100 - field 2, not below 0
    int32_t MsgCount = 0;    // field 3 (voice mail) + field 5 (faxes)
    int32_t NewMsgCount = 0; // field 4 + field 6
    bool HasNew = false;     // field 4 > 0 or field 6 >= 1
    bool operator==(const TSummary&) const = default;
};
TSummary ReadSummary(const std::string& Block);

// A message's info block: its kind (MsgType*: field 2 of 1 a fax, 2 voice
// mail), its size text (field 3 with " p" for a fax, " s" for voice mail,
// else empty), its duration (field 3), its caller ID (field 9), its state
// (MsgStateNew while bit 0 or 1 of the state byte, field 4, is set), its
// reception status (MsgStatus*: a fax's from field 5) and whether it is new
// (a state byte above 252: 1 to 3 are new in the list only).
int32_t MsgType(const std::string& Block);
std::string MsgSize(const std::string& Block);
int32_t MsgDuration(const std::string& Block);
std::string MsgCallerId(const std::string& Block);
int32_t MsgState(const std::string& Block);
int32_t MsgStatus(const std::string& Block);
bool IsMsgNew(const std::string& Block);

// Today's number in the modem's half-year count: the day of the year before
// 1 July, the days since 1 July plus 1 from then on. The time of day of
// Today does not count.
int32_t DayNumber(TDateTime Today);
// The date of a message's day number (block field 6): a number below
// today's plus 3 lies in the current half-year, any other in the one before;
// 0 for a number above 253, which the modem gives a message without a date.
// A number outside 16 bits cannot come from the modem: ERangeError.
TDateTime MsgDate(int32_t Number, TDateTime Today);
// The date with the hour (field 7) and minute (field 8); 0 without a date.
TDateTime MsgDateTime(const std::string& Block, TDateTime Today);
// The block as 15 fields with the day number (field 6) replaced by day,
// month and year (all 0 without a date): the first memory page is then field
// 12, the header's offset fields 13 (high byte) and 14 (low byte).
std::string MsgInfoLine(const std::string& Block, TDateTime Today);

}  // namespace info3com
