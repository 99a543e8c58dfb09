#pragma once
// Holds the simulator's output to a line speed: a token bucket that fills at
// the byte rate and holds at most 2 ms of bytes (at least one), so the line
// never bursts ahead after a pause, and a slow line hands its bytes over one
// by one, as a real one does (up to 9600 baud and more, a byte at a time).
// While bytes wait to go out, the line runs on at its rate whatever the
// simulator does: one that wakes up late (a busy machine) sends at once what
// the line would have carried meanwhile, as a reader late on a real line
// finds it waiting, instead of losing that line time.
#include <cstddef>
#include <cstdint>
#include <string>

namespace modemsim {

class Throttle {
public:
    static constexpr uint64_t kBucketMs = 2;
    // The most line time a late simulator catches up.
    static constexpr uint64_t kCatchUpMs = 1000;
    // BytesPerSecond 0 means no limit.
    explicit Throttle(uint64_t BytesPerSecond = 0, uint64_t NowMs = 0);
    bool Limited() const { return rate_ != 0; }
    // How many bytes may go out at NowMs.
    std::size_t Allowed(uint64_t NowMs);
    // Count bytes went out at NowMs; More: bytes still wait to go, so the
    // line is running rather than resting.
    void Sent(std::size_t Count, uint64_t NowMs, bool More = false);
    // The earliest time at which Want bytes, clipped to half the bucket, may go out.
    uint64_t ReadyAt(std::size_t Want, uint64_t NowMs);
    // Bytes about to be queued were due at AtMs: a resting line runs from
    // then on, so a late sender catches up the line time since.
    void StartAt(uint64_t AtMs);

private:
    void Fill(uint64_t NowMs);

    uint64_t rate_;
    uint64_t capacity_;    // in milli-bytes, like tokens_
    uint64_t catchUp_;     // the cap while the line runs
    uint64_t tokens_;
    bool running_ = false;
    uint64_t last_;
};

// How the line hands its bytes over to the reader: each at the end of its
// stop bit, as a UART without FIFO does; on the first 1 ms tick after that;
// or in the bursts of the Throttle above (the line's first model).
enum class Delivery { Burst, Tick, Byte };
// The mode named by --delivery: "byte", "tick" or "burst"; anything else raises std::invalid_argument.
Delivery ParseDelivery(const std::string& Name);

// One direction of a line, timed in microseconds: the bytes cross one after
// the other, 10 bits each at the rate, and each has arrived at the end of
// its stop bit. A byte starts as soon as it waits and the line is free; while
// bytes wait the line runs on, so a late caller finds what the line carried
// meanwhile (up to a second of it) rather than losing that time.
class LineDirection {
public:
    static constexpr uint64_t kCatchUpUs = 1000000;
    // BytesPerSecond 0: no limit, every byte has arrived at once.
    explicit LineDirection(uint64_t BytesPerSecond = 0, Delivery Mode = Delivery::Byte);
    bool Limited() const { return rate_ != 0; }
    // How many of the Waiting bytes have arrived by NowUs.
    std::size_t Arrived(std::size_t Waiting, uint64_t NowUs);
    // The reader took Count bytes at NowUs; More: bytes still wait.
    void Taken(std::size_t Count, uint64_t NowUs, bool More);
    // When the next of the Waiting bytes is to be handed over: at the end of
    // its stop bit, or at the tick (1 ms; 2 ms for Burst) after it.
    uint64_t NextAt(std::size_t Waiting, uint64_t NowUs);
    // The end of the stop bit of the last byte taken.
    uint64_t LastEnd() const { return Limited() ? EndOf(done_) : 0; }
    // Bytes about to be queued were due at AtUs, earlier than the sender
    // got to them: a resting line starts them then (not before it fell
    // quiet), so a late sender catches up instead of losing the line's time.
    void StartAt(uint64_t AtUs);

private:
    void Start(uint64_t NowUs);
    uint64_t EndOf(uint64_t Byte) const;  // the end of the Byte-th byte (1-based) since base_

    uint64_t rate_;
    uint64_t granule_;
    bool active_ = false;  // a byte is on the wire
    uint64_t base_ = 0;    // when the first byte counted in done_ started
    uint64_t done_ = 0;    // bytes handed over since base_
    uint64_t free_ = 0;    // when the line fell quiet
};

}  // namespace modemsim
