#include "tools/modemsim/SimThrottle.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace modemsim {
namespace {

TEST(SimThrottle, UnlimitedLetsEverythingGoAtOnce) {
    Throttle t;
    EXPECT_FALSE(t.Limited());
    EXPECT_EQ(t.Allowed(0), std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(t.ReadyAt(1 << 20, 5), 5u);
}

TEST(SimThrottle, RefillsAtTheRateAndNeverBurstsBeyondTwoMilliseconds) {
    Throttle t(5000, 0);  // five bytes per millisecond, ten in the bucket
    EXPECT_EQ(t.Allowed(0), 10u);
    t.Sent(10, 0);
    EXPECT_EQ(t.Allowed(0), 0u);
    EXPECT_EQ(t.ReadyAt(10, 0), 1u);  // half the bucket is worth a wake-up
    EXPECT_EQ(t.Allowed(1), 5u);
    EXPECT_EQ(t.ReadyAt(10, 1), 1u);
    EXPECT_EQ(t.ReadyAt(2, 1), 1u);
    EXPECT_EQ(t.Allowed(100000), 10u);  // a long pause earns no more than the bucket
    t.Sent(25, 100000);                 // more than the bucket holds empties it
    EXPECT_EQ(t.Allowed(100000), 0u);
}

// Up to 9600 baud and beyond the line hands over a byte at a time, as a
// real one does: a line end's CR and LF do not come together.
TEST(SimThrottle, A9600BaudLineSendsOneByteAtATime) {
    Throttle t(960, 0);  // a byte per 1.04 ms; the bucket holds 1.92 bytes
    EXPECT_EQ(t.Allowed(0), 1u);
    t.Sent(1, 0);
    EXPECT_EQ(t.Allowed(0), 0u);
    EXPECT_EQ(t.Allowed(1), 1u);
    EXPECT_EQ(t.Allowed(100), 1u) << "never two at once";
}

// While bytes wait, the line runs on at its rate: a simulator that wakes up
// late (a busy machine) sends what the line would have carried meanwhile, up
// to a second of it, instead of losing that line time. Once nothing waits,
// the line rests, and a pause earns no more than the bucket again.
TEST(SimThrottle, ALateSenderCatchesUpWhileBytesWait) {
    Throttle t(960, 0);
    t.Sent(1, 0, true);
    EXPECT_EQ(t.Allowed(50), 48u) << "50 ms late: the 48 bytes the line carried meanwhile";
    t.Sent(48, 50, true);
    EXPECT_EQ(t.Allowed(50), 0u);
    EXPECT_EQ(t.Allowed(5000), 960u) << "at most a second is caught up";
    t.Sent(960, 5000, false);
    EXPECT_EQ(t.Allowed(6000), 1u) << "a line that rests never bursts";
}

// Bytes due before the sender got to them (a reply to a command that
// arrived while the simulator was kept from running) start the line then:
// the sender catches up what the line carried since.
TEST(SimThrottle, BytesDueEarlierRunTheLineFromThen) {
    Throttle t(960, 0);
    t.Sent(1, 0);
    EXPECT_EQ(t.Allowed(100), 1u) << "a resting line never bursts";
    t.StartAt(100);
    EXPECT_EQ(t.Allowed(150), 49u) << "due at 100 ms, queued at 150 ms: the 48 bytes carried since and the bucket";
    t.Sent(49, 150, false);
    t.StartAt(140);
    EXPECT_EQ(t.Allowed(150), 0u) << "never before the line fell quiet";
}

TEST(SimThrottle, SlowLinesStillSendWholeBytes) {
    Throttle t(30, 0);  // 300 baud: one byte per 33.3 ms, the bucket holds one
    EXPECT_EQ(t.Allowed(0), 1u);
    t.Sent(1, 0);
    EXPECT_EQ(t.ReadyAt(5, 0), 34u);
    EXPECT_EQ(t.Allowed(33), 0u);
    EXPECT_EQ(t.Allowed(34), 1u);
}

// One direction of the two-way line at 10000 bytes per second: a byte every
// 100 us, each handed over at the end of its stop bit, on the 1 ms tick after
// it, or on the 2 ms tick of the bursts.
struct DeliveryCase {
    Delivery mode;
    uint64_t firstAt;      // when the first of 50 waiting bytes (queued at 0) is handed over
    std::size_t at999us;   // how many have arrived at 999 us
    std::size_t at1000us;  // ... at 1000 us
    std::size_t at2500us;  // ... at 2500 us
};

TEST(SimThrottle, EachDeliveryHandsTheBytesOverAtItsTimes) {
    const DeliveryCase cases[] = {
        {Delivery::Byte, 100, 9, 10, 25},
        {Delivery::Tick, 1000, 0, 10, 20},
        {Delivery::Burst, 2000, 0, 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        LineDirection line(10000, c.mode);
        EXPECT_EQ(line.NextAt(50, 0), c.firstAt);
        EXPECT_EQ(line.Arrived(50, 99), 0u);
        EXPECT_EQ(line.Arrived(50, 999), c.at999us);
        EXPECT_EQ(line.Arrived(50, 1000), c.at1000us);
        EXPECT_EQ(line.Arrived(50, 2500), c.at2500us);
    }
}

// While bytes wait the line runs on: what the reader takes late does not
// move the bytes after it. Once nothing waits, the line rests, and the next
// byte starts when it is queued, never before the last one ended.
TEST(SimThrottle, TheLineRunsOnWhileBytesWaitAndRestsAfter) {
    LineDirection line(10000, Delivery::Byte);
    EXPECT_EQ(line.NextAt(5, 0), 100u);  // five bytes wait from 0 on
    EXPECT_EQ(line.Arrived(5, 350), 3u);
    line.Taken(3, 350, true);
    EXPECT_EQ(line.NextAt(2, 350), 400u) << "the fourth byte ends at 400 us, whenever the third was taken";
    EXPECT_EQ(line.Arrived(2, 500), 2u);
    line.Taken(2, 500, false);
    EXPECT_EQ(line.NextAt(1, 10000), 10100u) << "a line that rested starts the next byte when it comes";
    EXPECT_EQ(line.Arrived(1, 10099), 0u);
    EXPECT_EQ(line.Arrived(1, 10100), 1u);
}

// A reply due when a command's last byte arrived starts on the line then,
// however late the sender queues it: what has crossed since is handed over
// at once. A line still busy with earlier bytes starts it after them.
TEST(SimThrottle, BytesDueEarlierStartWhenTheyWereDue) {
    LineDirection line(10000, Delivery::Byte);
    line.StartAt(1000);
    EXPECT_EQ(line.Arrived(6, 1099), 0u);
    EXPECT_EQ(line.Arrived(6, 1450), 4u) << "queued at 1450 us, due from 1000 us on";
    line.Taken(4, 1450, true);
    EXPECT_EQ(line.LastEnd(), 1400u);
    EXPECT_EQ(line.NextAt(2, 1450), 1500u);
    EXPECT_EQ(line.Arrived(2, 1600), 2u);
    line.Taken(2, 1600, false);
    EXPECT_EQ(line.LastEnd(), 1600u);
    line.StartAt(1500);
    EXPECT_EQ(line.NextAt(1, 1550), 1700u) << "not before the line fell quiet";
    LineDirection unlimited;
    unlimited.StartAt(5);
    EXPECT_EQ(unlimited.Arrived(3, 0), 3u);
}

TEST(SimThrottle, ALateReaderOfTheLineCatchesUpASecondAtMost) {
    LineDirection line(10000, Delivery::Byte);
    line.NextAt(100000, 0);
    EXPECT_EQ(line.Arrived(100000, 100), 1u);
    line.Taken(1, 100, true);
    EXPECT_EQ(line.Arrived(100000, 5000000), 10000u) << "five seconds late: one second of bytes";
}

TEST(SimThrottle, NamesTheDeliveries) {
    EXPECT_EQ(ParseDelivery("byte"), Delivery::Byte);
    EXPECT_EQ(ParseDelivery("tick"), Delivery::Tick);
    EXPECT_EQ(ParseDelivery("burst"), Delivery::Burst);
    EXPECT_THROW(ParseDelivery("fast"), std::invalid_argument);
    LineDirection unlimited;
    EXPECT_EQ(unlimited.Arrived(7, 0), 7u);
}

}  // namespace
}  // namespace modemsim
