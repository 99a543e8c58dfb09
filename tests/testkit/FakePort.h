#pragma once
// A serial port that plays back scripted input bytes and status lines and
// records what is written and set, for tests that need what a
// pseudo-terminal cannot show (DSR, CTS, RING, DCD, a full output queue,
// failing calls). Input can be fed from another thread; a waiting read wakes
// at once. Handed out through serial's port factory, it stands where the
// device would.
//
// Its bytes come on the tick clock. While a test holds that clock, a wait on
// the port does not sleep: it moves the clock on to the next byte fed or to
// the end of the wait, so a read meets its time-out at the exact moment,
// however busy the machine (nothing else may feed the port meanwhile).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/Serial.h"

namespace testkit {

class FakePort : public serial::Port {
public:
    // Makes Bytes readable after DelayMs from now, after what is readable
    // earlier and before what is readable later.
    void Feed(const std::string& bytes, int delayMs = 0);
    void SetLines(uint8_t lines);
    // How many written bytes the port takes before its output stays full.
    void SetOutputRoom(std::size_t room);
    // What the port reports as not yet sent.
    void SetOutputQueued(uint32_t bytes);
    // The device goes away: every call fails from now on, waits return at
    // once and Lost() is True.
    void Vanish();
    // Plays the other side: each line written (up to its CR, LF left out) is
    // handed to Responder, and what it returns becomes readable at once. It
    // runs inside the port's lock and must not call the port.
    void SetResponder(std::function<std::string(const std::string& line)> responder);

    bool failApply = false;
    bool failSetup = false;
    bool failPurge = false;
    bool failStatus = false;

    std::string Written() const;
    serial::LineSettings Settings() const;
    serial::Timeouts TimeoutsSet() const;
    uint32_t InQueueSize() const;
    uint32_t OutQueueSize() const;
    int ApplyCount() const;
    int PurgeCount() const;
    bool Closed() const;
    // Bytes fed and not yet due or read.
    std::size_t Pending() const;
    // How often the port was read (Read and ReadArrived) and asked its queue counts.
    int ReadCalls() const;
    int QueueCountCalls() const;

    bool ApplySettings(const serial::LineSettings& settings) override;
    // The settings last applied, or set with HadSettings: what the port has.
    bool ReadSettings(serial::LineSettings& settings) override;
    // The port has these settings, as a program before left them.
    void HadSettings(const serial::LineSettings& settings);
    bool SetupQueues(uint32_t inSize, uint32_t outSize) override;
    bool SetTimeouts(const serial::Timeouts& timeouts) override;
    bool Purge(bool input, bool output) override;
    bool QueueCounts(uint32_t& input, uint32_t& output) override;
    bool ModemStatus(uint8_t& lines) override;
    bool Read(void* buffer, std::size_t count, std::size_t& got) override;
    bool ReadArrived(void* buffer, std::size_t count, std::size_t& got) override;
    bool Write(const void* data, std::size_t count, std::size_t& written) override;
    bool WaitReadable(int ms) override;
    bool WaitWritable(int ms) override;
    bool Lost() override;
    void Close() override;

private:
    using Clock = TickClock;
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
        std::size_t taken = 0;  // bytes already read from the front
        std::size_t Left() const { return bytes.size() - taken; }
    };
    std::size_t DueCount() const;  // lock held
    std::string TakeDue(std::size_t count);  // lock held
    void Answer(std::string_view bytes);      // lock held
    void Queue(Chunk chunk);                  // lock held

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Chunk> input_;
    std::string written_;
    std::function<std::string(const std::string&)> responder_;
    std::string lineSoFar_;
    std::size_t outputRoom_ = SIZE_MAX;
    uint32_t outputQueued_ = 0;
    uint8_t lines_ = 0;
    bool vanished_ = false;
    bool closed_ = false;
    serial::LineSettings settings_;
    serial::Timeouts timeouts_;
    uint32_t inQueue_ = 0;
    uint32_t outQueue_ = 0;
    int applyCount_ = 0;
    int purgeCount_ = 0;
    int readCalls_ = 0;
    int queueCountCalls_ = 0;
};

}  // namespace testkit
