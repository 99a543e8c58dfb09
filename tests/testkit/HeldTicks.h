#pragma once
// The tick clock held for a test: time-outs, message pumps and sound times
// then run on a clock that moves only when the test moves it (or a wait on a
// FakePort does), so a rule about time is checked at exact moments and a
// check that something has not happened yet cannot be broken by a late
// wake-up.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/App.h"
#include "platform/Clock.h"

namespace testkit {

class HeldTicks {
public:
    using Duration = TickClock::duration;

    HeldTicks() { HoldTicks(); }
    ~HeldTicks() { ReleaseTicks(); }
    HeldTicks(const HeldTicks&) = delete;
    HeldTicks& operator=(const HeldTicks&) = delete;

    // Moves the clock on at once; nothing waits for anyone to see it.
    void Advance(Duration By) { AdvanceTicks(By); }

    // Moves the clock on in Steps until Done holds, and after each step waits
    // (on the real clock, up to SeenLimit) until the threads that wait on the
    // clock have looked at it again, or Done holds: a thread that acts at a
    // moment then acts at the step that reaches it. True when Done held
    // within Limit of the held clock.
    bool AdvanceUntil(const std::function<bool()>& Done, Duration Step, Duration Limit,
                      std::chrono::milliseconds SeenLimit = std::chrono::milliseconds(2000)) {
        for (Duration moved{0}; !Done(); moved += Step) {
            if (moved >= Limit) return false;
            AdvanceSeen(Step, Done, SeenLimit);
        }
        return true;
    }

    // Moves the clock on and waits until a thread waiting on it has begun a
    // wait twice since (the second one after it had seen the move), or Done
    // holds, or SeenLimit of real time has passed.
    static void AdvanceSeen(Duration By, const std::function<bool()>& Done = [] { return false; },
                            std::chrono::milliseconds SeenLimit = std::chrono::milliseconds(2000)) {
        AdvanceTicks(By);
        const uint64_t waits = TickWaits();
        const auto until = std::chrono::steady_clock::now() + SeenLimit;
        while (TickWaits() < waits + 2 && !Done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

// Milliseconds of the tick clock since Start.
inline double TicksSince(TickClock::time_point Start) {
    return std::chrono::duration<double, std::milli>(TickClock::now() - Start).count();
}

// Calls Action once, at the first message pump (app::ProcessMessages) that
// comes When milliseconds of the tick clock after the making or later, as a
// handler run by that pump would be; a held clock makes that moment exact.
class AtPump {
public:
    AtPump(double When, std::function<void()> Action) {
        const auto start = TickClock::now();
        app::SetPumpObserver([this, start, When, Action = std::move(Action)] {
            if (done_ || TicksSince(start) < When) return;
            done_ = true;
            Action();
        });
    }
    ~AtPump() { app::SetPumpObserver(nullptr); }
    AtPump(const AtPump&) = delete;
    AtPump& operator=(const AtPump&) = delete;

private:
    bool done_ = false;
};

}  // namespace testkit
