/*
 * Scripted serial port. Input waits in input_, a deque of chunks kept sorted by due time on the
 * tick clock, and reads take from its front. Writes are appended to written_ and, when a responder
 * is set, answered line by line, with replies queued as due at once. One mutex guards all state,
 * and the helpers marked "lock held" assume the caller already has it. changed_ is signalled on
 * each feed, room change, vanish and answer, so a waiting thread wakes at once. While the tick
 * clock is held, the waits move that clock instead of sleeping.
 */
#include "tests/testkit/FakePort.h"

#include <algorithm>
#include <cstring>

namespace testkit {

void FakePort::Feed(const std::string& bytes, int delayMs) {
    // An empty feed queues nothing and wakes no one.
    if (bytes.empty()) return;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Feed("OK", 50) at time t becomes readable at t+50 ms.
        Queue({Clock::now() + std::chrono::milliseconds(delayMs), bytes, 0});
    }
    // Waiters are notified after the lock is released, so they can take it at once.
    changed_.notify_all();
}

void FakePort::Queue(Chunk chunk) {
    // upper_bound puts the chunk after every chunk due at the same moment or earlier. Feeds due at
    // the same moment are therefore read in the order fed, and the deque stays sorted, which
    // DueCount, TakeDue and Purge rely on when they stop at the first chunk not yet due.
    const auto later = std::upper_bound(input_.begin(), input_.end(), chunk.due,
                                        [](Clock::time_point due, const Chunk& c) { return due < c.due; });
    input_.insert(later, std::move(chunk));
}

void FakePort::SetLines(uint8_t lines) {
    std::lock_guard<std::mutex> guard(lock_);
    lines_ = lines;
}

void FakePort::SetOutputRoom(std::size_t room) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        outputRoom_ = room;
    }
    changed_.notify_all();
}

void FakePort::SetOutputQueued(uint32_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    outputQueued_ = bytes;
}

void FakePort::Vanish() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        vanished_ = true;
    }
    changed_.notify_all();
}

void FakePort::SetResponder(std::function<std::string(const std::string& line)> responder) {
    std::lock_guard<std::mutex> guard(lock_);
    responder_ = std::move(responder);
    // Drops a half-written line so it is not joined onto the new responder's first line.
    lineSoFar_.clear();
}

std::string FakePort::Written() const {
    std::lock_guard<std::mutex> guard(lock_);
    return written_;
}

serial::LineSettings FakePort::Settings() const {
    std::lock_guard<std::mutex> guard(lock_);
    return settings_;
}

serial::Timeouts FakePort::TimeoutsSet() const {
    std::lock_guard<std::mutex> guard(lock_);
    return timeouts_;
}

uint32_t FakePort::InQueueSize() const {
    std::lock_guard<std::mutex> guard(lock_);
    return inQueue_;
}

uint32_t FakePort::OutQueueSize() const {
    std::lock_guard<std::mutex> guard(lock_);
    return outQueue_;
}

int FakePort::ApplyCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return applyCount_;
}

int FakePort::PurgeCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return purgeCount_;
}

bool FakePort::Closed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return closed_;
}

std::size_t FakePort::Pending() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t n = 0;
    // Counts every unread byte, whether due yet or not.
    for (const Chunk& c : input_) n += c.Left();
    return n;
}

std::size_t FakePort::DueCount() const {
    // Sums only the chunks already due and stops at the first one in the future. With "AB" due 5
    // ms ago and "CD" due in 10 ms, it returns 2.
    const auto now = Clock::now();
    std::size_t n = 0;
    for (const Chunk& c : input_) {
        if (c.due > now) break;
        n += c.Left();
    }
    return n;
}

std::string FakePort::TakeDue(std::size_t count) {
    const auto now = Clock::now();
    std::string out;
    // Can span chunks and split one. With count 3 over due chunks "AB" and "CDE", it returns "ABC"
    // and leaves "CDE" with taken 1, so the next read starts at "D".
    while (out.size() < count && !input_.empty() && input_.front().due <= now) {
        Chunk& c = input_.front();
        const std::size_t take = std::min(count - out.size(), c.Left());
        out.append(c.bytes, c.taken, take);
        c.taken += take;
        if (c.Left() == 0) input_.pop_front();
    }
    return out;
}

bool FakePort::ApplySettings(const serial::LineSettings& settings) {
    std::lock_guard<std::mutex> guard(lock_);
    // A forced failure records nothing, and only successful applies raise ApplyCount.
    if (vanished_ || failApply) return false;
    settings_ = settings;
    ++applyCount_;
    return true;
}

bool FakePort::ReadSettings(serial::LineSettings& settings) {
    std::lock_guard<std::mutex> guard(lock_);
    if (vanished_) return false;
    settings = settings_;
    return true;
}

// Sets what ReadSettings reports without counting an apply and without checking vanished_.
void FakePort::HadSettings(const serial::LineSettings& settings) {
    std::lock_guard<std::mutex> guard(lock_);
    settings_ = settings;
}

bool FakePort::SetupQueues(uint32_t inSize, uint32_t outSize) {
    std::lock_guard<std::mutex> guard(lock_);
    if (vanished_ || failSetup) return false;
    inQueue_ = inSize;
    outQueue_ = outSize;
    return true;
}

bool FakePort::SetTimeouts(const serial::Timeouts& timeouts) {
    std::lock_guard<std::mutex> guard(lock_);
    if (vanished_) return false;
    timeouts_ = timeouts;
    return true;
}

int FakePort::ReadCalls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return readCalls_;
}

int FakePort::QueueCountCalls() const {
    std::lock_guard<std::mutex> guard(lock_);
    return queueCountCalls_;
}

bool FakePort::Purge(bool input, bool output) {
    std::lock_guard<std::mutex> guard(lock_);
    if (vanished_ || failPurge) return false;
    ++purgeCount_;
    if (input) {
        // Drops only chunks already due, including a partly read front chunk as a whole. Bytes fed
        // with a later delay survive as not yet arrived.
        const auto now = Clock::now();
        while (!input_.empty() && input_.front().due <= now) input_.pop_front();
    }
    // Only the reported output count is cleared; written_ keeps everything written.
    if (output) outputQueued_ = 0;
    return true;
}

bool FakePort::QueueCounts(uint32_t& input, uint32_t& output) {
    std::lock_guard<std::mutex> guard(lock_);
    // The call is counted even when the port has vanished.
    ++queueCountCalls_;
    if (vanished_) return false;
    // Reports only due bytes, clamped so a huge backlog does not wrap the 32-bit count.
    input = static_cast<uint32_t>(std::min<std::size_t>(DueCount(), UINT32_MAX));
    output = outputQueued_;
    return true;
}

bool FakePort::ModemStatus(uint8_t& lines) {
    std::lock_guard<std::mutex> guard(lock_);
    // Cleared before the failure check, so a failed call leaves no lines set.
    lines = 0;
    if (vanished_ || failStatus) return false;
    lines = lines_;
    return true;
}

bool FakePort::ReadArrived(void* buffer, std::size_t count, std::size_t& got) { return Read(buffer, count, got); }

bool FakePort::Read(void* buffer, std::size_t count, std::size_t& got) {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the vanish check, so reads on a lost port are counted too.
    ++readCalls_;
    got = 0;
    if (vanished_) return false;
    // Never blocks: it returns only what is due now, possibly zero bytes with true.
    const std::string bytes = TakeDue(count);
    std::memcpy(buffer, bytes.data(), bytes.size());
    got = bytes.size();
    return true;
}

bool FakePort::Write(const void* data, std::size_t count, std::size_t& written) {
    std::lock_guard<std::mutex> guard(lock_);
    written = 0;
    if (vanished_) return false;
    // At most outputRoom_ bytes are taken, and SIZE_MAX means no limit, which is never reduced.
    // With room 5, a write of 8 gives written 5 and room 0, and WaitWritable then reports false
    // until SetOutputRoom.
    written = std::min(count, outputRoom_);
    outputRoom_ -= outputRoom_ == SIZE_MAX ? 0 : written;
    const auto* bytes = static_cast<const char*>(data);
    written_.append(bytes, written);
    // Only the bytes accepted reach the responder.
    if (responder_) Answer(std::string_view(bytes, written));
    return true;
}

void FakePort::Answer(std::string_view bytes) {
    for (const char c : bytes) {
        // LF is skipped and CR ends a line. "AT\r\n" hands "AT" to the responder. A line without
        // its CR waits in lineSoFar_ across writes.
        if (c == '\n') continue;
        if (c != '\r') {
            lineSoFar_ += c;
            continue;
        }
        std::string reply = responder_(lineSoFar_);
        lineSoFar_.clear();
        // An empty reply queues nothing; a non-empty one is due immediately.
        if (!reply.empty()) Queue({Clock::now(), std::move(reply), 0});
    }
    changed_.notify_all();
}

// On a held clock even a wait of no time lets a moment pass, as a poll()
// takes one: a reader that only polls still comes to its time-out.
constexpr std::chrono::microseconds kHeldPoll{1};

bool FakePort::WaitReadable(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    // With a held clock, even a zero wait moves time on by kHeldPoll.
    if (TicksHeld() && ms <= 0) AdvanceTicks(kHeldPoll);
    // A negative ms is taken as zero.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
        if (vanished_) return false;
        if (DueCount() > 0) return true;
        // Bytes come in the order of their moments, so the first chunk is the one to wait for.
        auto until = deadline;
        // Waits until the earlier of the deadline and the moment the first chunk comes due.
        if (!input_.empty()) until = std::min(until, input_.front().due);
        // Checked after DueCount, so bytes due exactly at the deadline are still reported as
        // readable.
        if (Clock::now() >= deadline) return false;
        // A held clock is moved straight to the wake moment. Otherwise the thread sleeps on
        // changed_ and loops, because a wake-up may be spurious or about some other change.
        if (TicksHeld())
            AdvanceTicks(until - Clock::now());
        else
            changed_.wait_for(guard, until - Clock::now());
    }
}

bool FakePort::WaitWritable(int ms) {
    std::unique_lock<std::mutex> guard(lock_);
    const auto room = [this] { return vanished_ || outputRoom_ > 0; };
    // If room already exists, it returns at once without moving the held clock.
    if (TicksHeld()) {
        // Nothing makes room while the test holds the clock: the wait lasts its time.
        if (!room()) AdvanceTicks(std::max<Clock::duration>(std::chrono::milliseconds(ms), kHeldPoll));
    } else {
        // The predicate ends the wait early when SetOutputRoom makes room or Vanish is called.
        changed_.wait_for(guard, std::chrono::milliseconds(std::max(ms, 0)), room);
    }
    return !vanished_ && outputRoom_ > 0;
}

bool FakePort::Lost() {
    std::lock_guard<std::mutex> guard(lock_);
    return vanished_;
}

void FakePort::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    // Only records the close; the port otherwise keeps working.
    closed_ = true;
}

}  // namespace testkit
