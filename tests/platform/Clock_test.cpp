/*
 * Checks the date helpers, where a day count from 1899-12-30 carries the time of day as its
 * fraction, along with their locale-aware formatting and their conversion to time_t. It also
 * checks a wall clock that SetNow moves and ResetClock returns to real time. A tick clock is
 * checked too: HoldTicks freezes it, AdvanceTicks moves it and ReleaseTicks lets it run again.
 * Each test that moves a clock or sets LC_ALL puts it back before it ends, so later tests see
 * running clocks and the usual locale.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "platform/Exceptions.h"

TEST(Clock, EncodesAndDecodesTheClassLibraryDays) {
    EXPECT_DOUBLE_EQ(EncodeDate(1899, 12, 30), 0.0);
    // Day 0 is 1899-12-30, so 1899-12-31 is day 1 and 1900-01-01 is day 2.
    EXPECT_DOUBLE_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDate(2000, 1, 1), 36526.0);
    int y, m, d, h, mi, s, ms;
    // The fraction .75 of a day is 18 hours, so 36526.75 decodes to 2000-01-01 18:00:00.
    DecodeDate(36526.75, y, m, d);
    DecodeTime(36526.75, h, mi, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 180000);
    // 23:59:59.9996 rounds to the millisecond and stays on the same day.
    DecodeDate(EncodeDate(2001, 2, 28) + EncodeTime(23, 59, 59, 999), y, m, d);
    // 228 is February 28: the 999 ms at the end of the day must not carry into March 1.
    EXPECT_EQ(m * 100 + d, 228);
    // 2001 is no leap year and hour 24 is out of range, so both of those encodings throw; 2000 is
    // a leap year.
    EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
}

TEST(Clock, SetNowMovesTheClockAndItRunsOn) {
    const TDateTime moment = EncodeDate(2001, 3, 4) + EncodeTime(5, 6, 7, 0);
    SetNow(moment);
    const TDateTime a = Now();
    // Now keeps running from the set moment, so the tolerance is one second, 1/86400 of a day.
    EXPECT_NEAR(a, moment, 1.0 / 86400);
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2001, 3, 4));
    ResetClock();
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}

// The tick clock runs with the steady clock; held, it moves only as far as
// it is moved, and a limited wait on it lasts a millisecond at a time.
TEST(Clock, TheTickClockRunsAndAHeldOneMovesOnlyWhenMoved) {
    using namespace std::chrono_literals;
    ASSERT_FALSE(TicksHeld());
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    const auto ticks = TickClock::now().time_since_epoch();
    EXPECT_GE(ticks, before);
    EXPECT_LT(ticks, std::chrono::steady_clock::now().time_since_epoch() + 1ms);
    EXPECT_EQ(TickWaitMs(40), 40);
    EXPECT_EQ(TickWaitMs(-1), -1);

    HoldTicks();
    EXPECT_TRUE(TicksHeld());
    const auto held = TickClock::now();
    const uint32_t count = GetTickCount();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(TickClock::now(), held);
    EXPECT_EQ(GetTickCount(), count);
    AdvanceTicks(1ms);
    // The tick count is in milliseconds, so a 1 ms step moves it by exactly 1.
    EXPECT_EQ(GetTickCount() - count, 1u);
    AdvanceTicks(500us);
    EXPECT_EQ(TickClock::now() - held, 1500us);
    AdvanceTicks(-1s);  // a clock never runs back
    EXPECT_EQ(TickClock::now() - held, 1500us);
    const uint64_t waits = TickWaits();
    // While the clock is held, a limited wait lasts 1 ms whatever its limit, and a zero wait stays
    // zero; TickWaits counts two of these three waits.
    EXPECT_EQ(TickWaitMs(40), 1);
    EXPECT_EQ(TickWaitMs(0), 0);
    EXPECT_EQ(TickWaitMs(-1), -1) << "a wait without a limit does not depend on the clock";
    EXPECT_EQ(TickWaits(), waits + 2);

    ReleaseTicks();
    EXPECT_FALSE(TicksHeld());
    // Once released, the clock follows the steady clock again, so the 20 ms slept while it was
    // held now show.
    EXPECT_GE(TickClock::now().time_since_epoch(), before + 20ms);
    AdvanceTicks(1h);  // only a held clock is moved
    EXPECT_LT(TickClock::now().time_since_epoch(), std::chrono::steady_clock::now().time_since_epoch() + 1ms);
}

TEST(Clock, FormatsWithTheUsersLocaleAndSpecifiers) {
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const TDateTime v = EncodeDate(2001, 3, 4) + EncodeTime(5, 6, 7, 8);
    EXPECT_EQ(DateToStr(v), "04.03.01");
    EXPECT_EQ(TimeToStr(v), "05:06:07");
    // At midnight DateTimeToStr leaves out the time.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2001, 3, 4)), "04.03.01");
    // yyyy, mm, dd, hh, nn, ss and zzz give the zero-padded year, month, day, hour, minute, second
    // and milliseconds; the single letters below drop the padding, and quoted text passes through.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v), "2001-03-04 05:06:07.008");
    EXPECT_EQ(FormatDateTime("d.m.yy \"at\" h", v), "4.3.01 at 5");
    unsetenv("LC_ALL");
}

TEST(Clock, LocalToTimeTGivesTheSameLocalMomentInWholeSeconds) {
    // The 999 ms case shows that LocalToTimeT drops the milliseconds rather than rounding up to
    // the next second.
    for (const auto& [d, t] : {std::pair{EncodeDate(2001, 3, 4), EncodeTime(5, 6, 7, 0)},
                               std::pair{EncodeDate(1971, 1, 1), EncodeTime(1, 1, 1, 999)},
                               std::pair{EncodeDate(2026, 7, 1), EncodeTime(23, 59, 59, 0)}}) {
        const std::time_t v = LocalToTimeT(d + t);
        std::tm tm{};
        localtime_r(&v, &tm);
        int y, mo, day, h, mi, s, ms;
        DecodeDate(d + t, y, mo, day);
        DecodeTime(d + t, h, mi, s, ms);
        EXPECT_EQ(tm.tm_year + 1900, y);
        EXPECT_EQ(tm.tm_mon + 1, mo);
        EXPECT_EQ(tm.tm_mday, day);
        EXPECT_EQ(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec, h * 10000 + mi * 100 + s);
    }
}
