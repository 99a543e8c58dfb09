#include "tools/modemsim/SimThrottle.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace modemsim {

Throttle::Throttle(uint64_t BytesPerSecond, uint64_t NowMs)
    : rate_(BytesPerSecond),
      capacity_(std::max<uint64_t>(1000, BytesPerSecond * kBucketMs)),
      catchUp_(std::max(capacity_, BytesPerSecond * kCatchUpMs)),
      tokens_(capacity_),
      last_(NowMs) {}

void Throttle::Fill(uint64_t NowMs) {
    if (NowMs <= last_) return;
    uint64_t elapsed = NowMs - last_;
    last_ = NowMs;
    // A rate in bytes per second earns that many milli-bytes per millisecond.
    const uint64_t cap = running_ ? catchUp_ : capacity_;
    if (elapsed >= cap / rate_ + 1) tokens_ = cap;
    else tokens_ = std::min(cap, tokens_ + elapsed * rate_);
}

std::size_t Throttle::Allowed(uint64_t NowMs) {
    if (!Limited()) return std::numeric_limits<std::size_t>::max();
    Fill(NowMs);
    return static_cast<std::size_t>(tokens_ / 1000);
}

void Throttle::Sent(std::size_t Count, uint64_t NowMs, bool More) {
    if (!Limited()) return;
    Fill(NowMs);
    uint64_t cost = static_cast<uint64_t>(Count) * 1000;
    tokens_ = cost >= tokens_ ? 0 : tokens_ - cost;
    running_ = More;
    // A line that rests holds no more than its bucket, whatever it caught up.
    if (!running_) tokens_ = std::min(tokens_, capacity_);
}

uint64_t Throttle::ReadyAt(std::size_t Want, uint64_t NowMs) {
    if (!Limited()) return NowMs;
    Fill(NowMs);
    // Waiting for half the bucket leaves room for a late wake-up: tokens that
    // would overflow a full bucket are lost, and the line with them.
    uint64_t chunk = std::max<uint64_t>(1000, capacity_ / 2 / 1000 * 1000);
    uint64_t need = std::min<uint64_t>(static_cast<uint64_t>(Want) * 1000, chunk);
    if (need == 0) need = 1000;
    if (tokens_ >= need) return NowMs;
    return NowMs + (need - tokens_ + rate_ - 1) / rate_;
}

void Throttle::StartAt(uint64_t AtMs) {
    if (!Limited() || running_) return;
    Fill(AtMs);
    running_ = true;
}

Delivery ParseDelivery(const std::string& Name) {
    if (Name == "byte") return Delivery::Byte;
    if (Name == "tick") return Delivery::Tick;
    if (Name == "burst") return Delivery::Burst;
    throw std::invalid_argument("--delivery needs byte, tick or burst, not \"" + Name + "\"");
}

LineDirection::LineDirection(uint64_t BytesPerSecond, Delivery Mode)
    : rate_(BytesPerSecond), granule_(Mode == Delivery::Byte ? 1 : Mode == Delivery::Tick ? 1000 : 2000) {}

uint64_t LineDirection::EndOf(uint64_t Byte) const {
    // Rounded up: a byte has not arrived before its stop bit has ended.
    return base_ + (Byte * 1000000 + rate_ - 1) / rate_;
}

void LineDirection::Start(uint64_t NowUs) {
    if (active_) {
        // A reader more than a second late finds no more than a second of bytes.
        if (NowUs > kCatchUpUs && EndOf(done_ + 1) + kCatchUpUs < NowUs) {
            base_ = NowUs - kCatchUpUs;
            done_ = 0;
        }
        return;
    }
    active_ = true;
    base_ = std::max(NowUs, free_);
    done_ = 0;
}

void LineDirection::StartAt(uint64_t AtUs) {
    if (!Limited() || active_) return;
    active_ = true;
    base_ = std::max(AtUs, free_);
    done_ = 0;
}

std::size_t LineDirection::Arrived(std::size_t Waiting, uint64_t NowUs) {
    if (!Limited()) return Waiting;
    if (Waiting == 0) return 0;
    Start(NowUs);
    // Bytes are handed over on the ticks only, whenever the reader looks.
    const uint64_t tick = NowUs / granule_ * granule_;
    if (tick < EndOf(done_ + 1)) return 0;
    const uint64_t crossed = (tick - base_) * rate_ / 1000000;
    return static_cast<std::size_t>(std::min<uint64_t>(Waiting, crossed > done_ ? crossed - done_ : 0));
}

void LineDirection::Taken(std::size_t Count, uint64_t NowUs, bool More) {
    if (!Limited()) return;
    if (!active_) Start(NowUs);
    done_ += Count;
    if (More) return;
    // The line falls quiet at the end of the last byte handed over.
    active_ = false;
    free_ = EndOf(done_);
}

uint64_t LineDirection::NextAt(std::size_t Waiting, uint64_t NowUs) {
    if (!Limited() || Waiting == 0) return NowUs;
    Start(NowUs);
    const uint64_t end = EndOf(done_ + 1);
    const uint64_t at = (end + granule_ - 1) / granule_ * granule_;
    return std::max(at, NowUs);
}

}  // namespace modemsim
