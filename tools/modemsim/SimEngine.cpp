/*
 * Drives one simulated modem session. Received bytes are queued by Receive and drained by Pump.
 * Between tasks, Pump assembles lines byte by byte. Each line is trimmed to its "AT" and checked
 * against the fault options (error, ring, silence, noise, drops, vanish, pause). Its commands then
 * run in order through registered handlers or the built-in basic set. A command may start a task,
 * which from then on takes the raw input instead of lines until it ends. Output leaves through
 * Writable and Written, which apply the speed limit and the vanish and pause byte counts. The
 * caller's loop drives timers through Service and NextDeadline.
 */
#include "tools/modemsim/SimEngine.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "platform/StrUtils.h"
#include "tools/modemsim/SimRegistry.h"

namespace modemsim {

namespace {

// The options are registered while static objects are initialised, so they are listed before any
// Engine exists.
const Registration coreOptions([] {
    RegisterOption("baud", "N: the line carries N/10 bytes per second each way (default: as fast as the "
                           "pseudo-terminal takes them)");
    RegisterOption("delivery", "MODE: with --baud, how the client gets the bytes: byte (each at the end of its "
                               "stop bit), tick (on 1 ms ticks) or burst (up to 2 ms of bytes at once; the default)");
    RegisterOption("silent", "never send a byte (the line still records what comes in)");
    RegisterOption("error-on", "CMD: answer ERROR to CMD; \"AT...\" names a whole line, anything else "
                               "a command prefix such as \"+MSR\" or \"E0\"; repeatable");
    RegisterOption("ring-on", "CMD: send RING before the reply to CMD (matched as for --error-on); repeatable");
    RegisterOption("ring-after", "MS: send an unsolicited RING MS milliseconds after the start");
    RegisterOption("ring-every", "MS: with --ring-after, repeat the RING every MS milliseconds");
    RegisterOption("garbage", "N: send N bytes of noise after the echo of every command line");
    RegisterOption("garbage-crlf", "let the noise contain CR and LF too");
    RegisterOption("seed", "N: seed of the noise (default 1)");
    RegisterOption("drop-every", "N: drop every N-th byte of the output");
    RegisterOption("fault-on", "CMD: --silent, --garbage and --drop-every strike only the replies to CMD (matched "
                               "as for --error-on), and what those start; repeatable");
    RegisterOption("vanish-on", "CMD[:BYTES]: at the first line matching CMD the modem vanishes (the simulator "
                                "dies hard, as if unplugged) once BYTES more bytes have gone out (default 0)");
    RegisterOption("pause-on", "CMD:[BYTES]:MS: at the first line matching CMD the line falls silent for MS "
                               "milliseconds once BYTES more bytes have gone out (default 0), then the reply goes on");
});

// "CMD" or "CMD:BYTES"; BYTES 0 when left out.
std::pair<std::string, uint64_t> CommandAndCount(const std::string& Value) {
    // Splitting at the last colon lets CMD itself contain colons. "ATH:20" gives {"ATH", 20}. The
    // 12-digit limit keeps stoull within range.
    const std::size_t colon = Value.rfind(':');
    if (colon == std::string::npos) return {Value, 0};
    const std::string count = Value.substr(colon + 1);
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos || count.size() > 12)
        throw std::invalid_argument("--vanish-on needs CMD or CMD:BYTES, not \"" + Value + "\"");
    return {Value.substr(0, colon), std::stoull(count)};
}

// "CMD:BYTES:MS" or "CMD::MS"; BYTES 0 when left out, MS at least 1.
std::tuple<std::string, uint64_t, uint64_t> CommandCountAndTime(const std::string& Value) {
    const auto refuse = [&] {
        throw std::invalid_argument("--pause-on needs CMD:BYTES:MS or CMD::MS, not \"" + Value + "\"");
    };
    const auto number = [&](const std::string& Text) -> uint64_t {
        if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos || Text.size() > 12) refuse();
        return std::stoull(Text);
    };
    const std::size_t last = Value.rfind(':');
    // A colon at position 0 leaves no command, and last - 1 would wrap around.
    if (last == std::string::npos || last == 0) refuse();
    const std::size_t middle = Value.rfind(':', last - 1);
    if (middle == std::string::npos) refuse();
    // "ATA:100:500" gives ("ATA", 100, 500). "ATA::500" gives an empty middle and thus ("ATA", 0,
    // 500).
    const std::string bytes = Value.substr(middle + 1, last - middle - 1);
    const uint64_t ms = number(Value.substr(last + 1));
    if (ms == 0) refuse();
    return {Value.substr(0, middle), bytes.empty() ? 0 : number(bytes), ms};
}

// Where the command of a received line begins: at its first "AT" in any
// letter case; npos when it has none.
std::size_t CommandStart(const std::string& Line) {
    for (std::size_t i = 0; i + 1 < Line.size(); ++i)
        if (IsAtLine(std::string_view(Line).substr(i, 2))) return i;
    return std::string::npos;
}

bool StartsWithNoCase(const std::string& Text, const std::string& Prefix) {
    return Text.size() >= Prefix.size() && SameText(Text.substr(0, Prefix.size()), Prefix);
}

// The number of a basic command ("E1" -> 1); -1 when it has other characters
// or more than three digits. No digits reads as 0.
int BasicNumber(std::string_view Digits) {
    // Capping at three digits keeps the value in int range. It can still exceed 255, which callers
    // reject.
    if (Digits.size() > 3) return -1;
    int v = 0;
    for (char c : Digits) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool IsNoOpBasic(const std::string& Name) {
    // These basic commands are accepted and change nothing. Any other unknown basic command
    // answers ERROR.
    static const char* const names[] = {"B",  "H",  "L",  "M",  "N",  "P",  "T",  "W",  "X",  "Y",  "&A", "&B",
                                        "&C", "&D", "&G", "&H", "&I", "&K", "&M", "&N", "&R", "&S", "&W", "&Y"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return Name == n; });
}

}  // namespace

std::string Noise(uint64_t& State, std::size_t Count, bool CrLf) {
    std::string out;
    out.reserve(Count);
    while (out.size() < Count) {
        // xorshift64*: cheap and the same on every run for one seed.
        State ^= State >> 12;
        State ^= State << 25;
        State ^= State >> 27;
        char c = static_cast<char>((State * 2685821657736338717ULL) >> 56);
        // A rejected byte still advances State, and the loop keeps drawing until Count bytes are
        // kept.
        if (!CrLf && (c == '\r' || c == '\n')) continue;
        out += c;
    }
    return out;
}

Engine::Engine(ModelInfo Model, Options Opts, Scenario Data, TranscriptSink Transcript, uint64_t NowMs)
    : session_(std::move(Model), std::move(Opts), std::move(Data)),
      // Byte and tick delivery are paced by the line itself (SimMain), the bursts here.
      throttle_(ParseDelivery(session_.Opts().Get("delivery", "burst")) == Delivery::Burst
                    ? static_cast<uint64_t>(std::max<long long>(0, session_.Opts().GetInt("baud", 0))) / 10
                    : 0,
                NowMs) {
    // Any name claimed by two handlers stops construction.
    for (const auto& conflict : RegistrationConflicts())
        throw std::logic_error("two handlers are registered for " + conflict);
    const Options& o = session_.Opts();
    Clock(NowMs);
    session_.transcript_ = std::move(Transcript);
    silentFault_ = o.Has("silent");
    dropEvery_ = std::max<long long>(0, o.GetInt("drop-every", 0));
    faultOn_ = o.All("fault-on");
    // Without --fault-on, faults strike from the start. With it, they wait for a matching line,
    // and EndLine recomputes this for every line.
    strikes_ = faultOn_.empty();
    // A model that does not answer is silent whatever the options say.
    session_.silent_ = (silentFault_ && strikes_) || !session_.Model().answers;
    session_.dropEvery_ = strikes_ ? dropEvery_ : 0;
    errorOn_ = o.All("error-on");
    ringOn_ = o.All("ring-on");
    garbage_ = std::max<long long>(0, o.GetInt("garbage", 0));
    if (o.Has("vanish-on")) std::tie(vanishOn_, vanishAfter_) = CommandAndCount(o.Get("vanish-on"));
    if (o.Has("pause-on")) std::tie(pauseOn_, pauseAfter_, pauseMs_) = CommandCountAndTime(o.Get("pause-on"));
    garbageCrLf_ = o.Has("garbage-crlf");
    noise_ = static_cast<uint64_t>(o.GetInt("seed", 1));
    if (noise_ == 0) noise_ = 1;  // the generator would stay at zero
    if (o.Has("ring-after")) {
        ringPending_ = true;
        // Negative delays clamp to 0, which makes the RING due at once.
        ringAt_ = NowMs + static_cast<uint64_t>(std::max<long long>(0, o.GetInt("ring-after", 0)));
        ringEvery_ = static_cast<uint64_t>(std::max<long long>(0, o.GetInt("ring-every", 0)));
    }
    // Model-specific setup hooks run last, on a session whose options and transcript are already
    // in place.
    for (const auto& hook : SetupHooks(session_.Model())) hook(session_);
}

// --- Input

void Engine::Receive(std::string_view Bytes, uint64_t NowMs) {
    Clock(NowMs);
    pending_.append(Bytes);
    Pump();
}

void Engine::Pump() {
    if (pumping_) return;  // a task that ends inside the loop below hands back to it
    pumping_ = true;
    while (pos_ < pending_.size()) {
        if (session_.task_) {
            // While a task runs, the raw bytes go to its input, capped at kInputLimit. Bytes
            // beyond the room are discarded along with pending_.
            std::size_t room = Session::kInputLimit - std::min(Session::kInputLimit, session_.input_.size());
            session_.input_.append(pending_, pos_, room);
            pending_.clear();
            pos_ = 0;
            // If the task ends here, FinishTask puts its unread input back into pending_ at pos_
            // 0, so the loop goes on feeding those bytes as command lines.
            StepTask();
            continue;
        }
        FeedByte(pending_[pos_++]);
    }
    pending_.clear();
    pos_ = 0;
    pumping_ = false;
}

void Engine::FeedByte(char C) {
    // LF is ignored and CR ends the line, so "AT\r\n" and "AT\r" are one and the same line.
    if (C == '\n') return;
    if (C == '\r') {
        EndLine();
        return;
    }
    // Bytes past kMaxLine are dropped. The flag makes the line answer ERROR after its echo,
    // without running it.
    if (line_.size() < kMaxLine) line_ += C;
    else overflow_ = true;
}

void Engine::EndLine() {
    std::string line;
    line.swap(line_);
    bool overflow = overflow_;
    overflow_ = false;
    // The transcript gets the raw line, noise before the "AT" included.
    session_.Note(line);
    // A modem takes a command from its "AT" on: what came before it (line
    // noise, a receiver's stray NAK) is no part of it.
    const std::size_t at = CommandStart(line);
    if (at == std::string::npos) return;
    line.erase(0, at);
    const std::vector<AtCommand> commands = SplitAtLine(line);
    ArmVanish(line, commands);
    ArmPause(line, commands);
    // Fault state is decided per line, before the echo, so the echo and everything the line starts
    // fall under it.
    strikes_ = Strikes(line, commands);
    session_.silent_ = (silentFault_ && strikes_) || !session_.Model().answers;
    session_.dropEvery_ = strikes_ ? dropEvery_ : 0;
    if (session_.echo_) session_.Send(line + "\r\n");
    if (garbage_ > 0 && strikes_) SendGarbage();
    if (session_.silent_) return;
    session_.inReply_ = false;
    // An overlong line has been echoed and still gets its final result, but none of its commands
    // run.
    if (overflow) {
        session_.Final(ResultCode::Error);
        return;
    }
    Execute(line, commands);
}

bool Engine::Strikes(const std::string& Line, const std::vector<AtCommand>& Cmds) const {
    return faultOn_.empty() || AnyMatches(faultOn_, Line, Cmds);
}

void Engine::ArmVanish(const std::string& Line, const std::vector<AtCommand>& Cmds) {
    // Only the first matching line arms it. Once armed, later matches change nothing.
    if (vanishArmed_ || vanishOn_.empty() || !AnyMatches({vanishOn_}, Line, Cmds)) return;
    vanishArmed_ = true;
    vanishLeft_ = vanishAfter_;
    session_.Note("vanishing after " + std::to_string(vanishAfter_) + " more bytes");
}

void Engine::ArmPause(const std::string& Line, const std::vector<AtCommand>& Cmds) {
    // A new pause is not armed while one is pending or still running.
    if (pauseArmed_ || paused_ || pauseOn_.empty() || !AnyMatches({pauseOn_}, Line, Cmds)) return;
    pauseArmed_ = true;
    pauseLeft_ = pauseAfter_;
    session_.Note("pausing " + std::to_string(pauseMs_) + " ms after " + std::to_string(pauseAfter_) + " more bytes");
}

void Engine::SendGarbage() {
    // Noise is line trouble, not an answer: it comes even from a silent modem.
    std::string noise = Noise(noise_, static_cast<std::size_t>(garbage_), garbageCrLf_);
    session_.Queue(noise);
}

// --- Commands

bool Engine::Matches(const std::vector<std::string>& Patterns, const std::string& Line, const AtCommand* Cmd) const {
    for (const auto& pattern : Patterns) {
        if (IsAtLine(pattern)) {
            // "AT..." patterns compare the whole line, case-insensitively, and only on the call
            // without a command. Other patterns are prefixes of a single command, so "+MSR"
            // matches "+MSR=1".
            if (!Cmd && SameText(pattern, Line)) return true;
        } else if (Cmd && !pattern.empty() && StartsWithNoCase(Cmd->text, pattern)) {
            return true;
        }
    }
    return false;
}

bool Engine::AnyMatches(const std::vector<std::string>& Patterns, const std::string& Line,
                        const std::vector<AtCommand>& Cmds) const {
    if (Matches(Patterns, Line, nullptr)) return true;
    return std::any_of(Cmds.begin(), Cmds.end(), [&](const AtCommand& c) { return Matches(Patterns, Line, &c); });
}

void Engine::Execute(const std::string& Line, const std::vector<AtCommand>& commands) {
    if (AnyMatches(ringOn_, Line, commands)) session_.SendCode(ResultCode::Ring);
    // A whole-line ERROR comes before any command runs, though a ring-on RING has already gone
    // out.
    if (Matches(errorOn_, Line, nullptr)) {
        session_.Final(ResultCode::Error);
        return;
    }
    for (const auto& cmd : commands) {
        // Commands run left to right. The first error ends the line with ERROR, and what earlier
        // commands changed stays changed.
        Outcome outcome = cmd.bad || Matches(errorOn_, Line, &cmd) ? Outcome::Error : Run(cmd, Line);
        switch (outcome) {
            case Outcome::Ok: continue;
            case Outcome::Error: session_.Final(ResultCode::Error); return;
            case Outcome::Replied: return;
            // The task now owns the reply, and its first step runs at once.
            case Outcome::Started: StepTask(); return;
        }
    }
    // OK only when every command returned Ok.
    session_.Final(ResultCode::Ok);
}

Outcome Engine::Run(const AtCommand& Cmd, const std::string& Line) {
    std::string prefix;
    const CommandHandler* handler = FindCommand(session_.Model(), Cmd.text, prefix);
    // An unknown extended command is an error. Basic commands fall back to the built-in set.
    if (!handler) return Cmd.extended ? Outcome::Error : RunBasic(Cmd.text);
    try {
        Outcome outcome = (*handler)(session_, Command{prefix, Cmd.text, Cmd.text.substr(prefix.size()), Line});
        // A handler that reports Started without setting a task is treated as having replied, so
        // no OK follows.
        if (outcome == Outcome::Started && !session_.task_) return Outcome::Replied;
        return outcome;
    } catch (const std::exception& e) {
        // A broken handler costs its command, not the simulator.
        std::fprintf(stderr, "modemsim: %s failed: %s\n", Cmd.text.c_str(), e.what());
        return Outcome::Error;
    }
}

Outcome Engine::RunBasic(const std::string& Text) {
    bool amp = Text[0] == '&';
    // The name is two characters after "&", otherwise one: "E1" gives "E" and "&F" gives "&F".
    std::string name = UpperCase(Text.substr(0, amp ? 2 : 1));
    if (name == "S") return RunRegister(Text);
    int n = BasicNumber(std::string_view(Text).substr(name.size()));
    if (n < 0) return Outcome::Error;
    if (name == "E" || name == "V" || name == "Q") {
        // E, V and Q take only 0 or 1, so "E2" answers ERROR. No digits reads as 0.
        if (n > 1) return Outcome::Error;
        if (name == "E") session_.echo_ = n == 1;
        else if (name == "V") session_.verbose_ = n == 1;
        else session_.quiet_ = n == 1;
        return Outcome::Ok;
    }
    if (name == "Z" || name == "&F") {
        session_.ResetSettings();
        return Outcome::Ok;
    }
    // "X4" answers OK, while an unlisted letter such as "J1" answers ERROR.
    return IsNoOpBasic(name) ? Outcome::Ok : Outcome::Error;
}

// "Sn=v" sets, "Sn?" reads (three digits, as modems report registers), "Sn" selects.
Outcome Engine::RunRegister(const std::string& Text) {
    std::size_t mark = Text.find_first_of("=?");
    // "S7=60" gives mark 2, register 7 and value 60. "S=5" has mark 1 and answers ERROR. "S7" has
    // no mark and only selects.
    int reg = BasicNumber(std::string_view(Text).substr(1, mark == std::string::npos ? std::string::npos : mark - 1));
    if (reg < 0 || reg > 255 || mark == 1) return Outcome::Error;
    if (mark == std::string::npos) return Outcome::Ok;
    if (Text[mark] == '?') {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(session_.S(reg)));
        session_.Info(digits);
        return Outcome::Ok;
    }
    int value = BasicNumber(std::string_view(Text).substr(mark + 1));
    if (value < 0 || value > 255) return Outcome::Error;
    session_.SetS(reg, static_cast<uint8_t>(value));
    return Outcome::Ok;
}

// --- Tasks

void Engine::StepTask() {
    while (session_.task_) {
        // Cleared before each step, so the task has to ask again to be stepped once more without
        // waiting.
        session_.stepNow_ = false;
        std::size_t before = session_.produced_;
        bool more = false;
        try {
            more = session_.task_->Step(session_);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "modemsim: a task failed: %s\n", e.what());
            session_.Final(ResultCode::Error);
        }
        // A step that returns false, or one that throws (after ERROR has been sent), ends the
        // task.
        if (!more) {
            FinishTask();
            return;
        }
        // Output that never reaches the queue (a silent modem, dropped bytes)
        // would never drain, so the task goes on at once instead.
        bool vanished = session_.produced_ > before && session_.output_.empty();
        // Otherwise the task waits for its output to drain (Written) or for its wake time
        // (Service).
        if (!session_.stepNow_ && !vanished) return;
    }
}

void Engine::FinishTask() {
    // Clearing the wake flag keeps a stale timer from firing for a later task.
    session_.task_.reset();
    session_.wakePending_ = false;
    // What the task left unread was sent before the bytes still pending.
    pending_.insert(pos_, session_.input_);
    session_.input_.clear();
}

// --- Timers and output

void Engine::Service(uint64_t NowMs) {
    Clock(NowMs);
    // A task's wake timer fires only while that task still runs.
    if (session_.task_ && session_.wakePending_ && NowMs >= session_.wakeAt_) {
        session_.wakePending_ = false;
        StepTask();
    }
    // The RING stays pending while a task runs or the modem is silent, and goes out at a later
    // Service call.
    if (ringPending_ && NowMs >= ringAt_ && !session_.task_ && !session_.silent_) {
        session_.inReply_ = false;
        session_.SendCode(ResultCode::Ring);
        // The next RING counts from now, not from ringAt_, so a late Service does not cause a
        // burst of catch-up RINGs.
        if (ringEvery_ > 0) ringAt_ = NowMs + ringEvery_;
        else ringPending_ = false;
    }
    Pump();
}

std::size_t Engine::Writable(uint64_t NowMs) {
    Clock(NowMs);
    // At a limited speed the line waits for a bucket of bytes rather than
    // waking for each single byte.
    if (throttle_.ReadyAt(session_.output_.size(), NowMs) > NowMs) return 0;
    std::size_t n = std::min(session_.output_.size(), throttle_.Allowed(NowMs));
    // A modem about to vanish sends no byte past its count.
    if (vanishArmed_) n = static_cast<std::size_t>(std::min<uint64_t>(n, vanishLeft_));
    // Nor does one about to fall silent, and one that is silent sends none.
    if (pauseArmed_ && pauseLeft_ == 0) StartPause(NowMs);
    if (pauseArmed_) n = static_cast<std::size_t>(std::min<uint64_t>(n, pauseLeft_));
    if (Pausing()) return 0;
    return n;
}

void Engine::Written(std::size_t Count, uint64_t NowMs) {
    Clock(NowMs);
    // Clamped so that a caller reporting too much cannot erase past the queue or overcount the
    // vanish and pause budgets.
    Count = std::min(Count, session_.output_.size());
    session_.output_.erase(0, Count);
    if (vanishArmed_) vanishLeft_ -= std::min<uint64_t>(Count, vanishLeft_);
    if (pauseArmed_) {
        pauseLeft_ -= std::min<uint64_t>(Count, pauseLeft_);
        if (pauseLeft_ == 0) StartPause(NowMs);
    }
    // A task waiting for its output to drain gets its next step as soon as the queue empties.
    if (Count > 0 && session_.output_.empty() && session_.task_) StepTask();
    // A task that streams refills the queue at once: the line runs on,
    // unless it has fallen silent: then it rests.
    throttle_.Sent(Count, NowMs, !session_.output_.empty() && !Pausing());
    // Picks up input that a task ending in StepTask handed back to pending_.
    Pump();
}

void Engine::StartPause(uint64_t NowMs) {
    pauseArmed_ = false;
    paused_ = true;
    pauseUntil_ = NowMs + pauseMs_;
}

uint64_t Engine::NextDeadline(uint64_t NowMs) {
    Clock(NowMs);
    uint64_t next = kNever;
    // The earliest of the pause end, the task's wake time, a due RING and the throttle's
    // readiness. kNever when none of them applies.
    if (Pausing()) next = pauseUntil_;
    if (session_.task_ && session_.wakePending_) next = std::min(next, session_.wakeAt_);
    // The same conditions as in Service, so the caller is not woken for a RING that would wait
    // anyway.
    if (ringPending_ && !session_.silent_ && !session_.task_) next = std::min(next, ringAt_);
    if (!session_.output_.empty()) {
        uint64_t ready = throttle_.ReadyAt(session_.output_.size(), NowMs);
        // Only a future readiness counts. Output that can go now is handled by Writable.
        if (ready > NowMs) next = std::min(next, ready);
    }
    return next;
}

}  // namespace modemsim
