#pragma once
// Date-time values as the units compute with them: days since 30 December
// 1899, the time of day as the fraction. Now() is the one clock of the system;
// tests move it to a fixed moment and it runs on from there.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>

using TDateTime = double;

TDateTime Now();
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day as a fraction

// Moves Now() so that it reads Moment at this instant; it keeps running.
void SetNow(TDateTime Moment);
// Back to the real clock.
void ResetClock();

// A local date-time as whole seconds since the epoch (a fraction of a
// second is dropped); -1 when the moment cannot be told.
std::time_t LocalToTimeT(TDateTime Value);

// The monotonic clock that time-outs, message pumps and sound are timed on.
// It is the steady clock, unless a test holds it (HoldTicks): then it stands
// still but when the test moves it, so that a rule about time meets exactly
// the moments the test gives it, however busy the machine is.
struct TickClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<TickClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

// Milliseconds of the tick clock, wrapping at 2^32 like the tick count the
// time-outs are measured on; compare with unsigned subtraction.
uint32_t GetTickCount();

// How long a thread that waits Ms milliseconds of the tick clock blocks in
// poll() (-1: no limit): Ms, or on a held clock at most a millisecond, so
// that the thread sees the test move the clock.
int TickWaitMs(int Ms);

// For tests: HoldTicks stops the tick clock where it is; AdvanceTicks moves a
// held clock on; ReleaseTicks gives the steady clock back. TickWaits counts
// the limited waits begun on a held clock (TickWaitMs), so that a test knows
// when a waiting thread has looked at the clock again.
void HoldTicks();
void AdvanceTicks(TickClock::duration By);
bool TicksHeld();
void ReleaseTicks();
uint64_t TickWaits();

// Raise EConvertError for a date or time that does not exist.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);
bool IsLeapYear(int Year);

// The user's short date format and time format (from the locale of
// LC_ALL, LC_TIME or LANG), as the log and the lists show dates.
std::string DateToStr(TDateTime Value);
// The time format TimeToStr writes with, in the GUI toolkit's specifiers
// ("HH:mm:ss", "h:mm:ss AP").
std::string LocaleTimeFormat();
std::string TimeToStr(TDateTime Value);
std::string DateTimeToStr(TDateTime Value);  // date, a blank, time; time left out at midnight

// Formats with the class library's specifiers: yyyy yy mm m dd d hh h nn n ss s zzz.
std::string FormatDateTime(const std::string& Format, TDateTime Value);
