// modemsim: plays a modem on a pseudo-terminal. One thread, one poll() loop:
// the line, the signals that end it, and the engine's timers.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/modemsim/SimCommandLine.h"
#include "tools/modemsim/SimEngine.h"
#include "tools/modemsim/SimPty.h"

namespace modemsim {

namespace {

uint64_t NowUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

uint64_t NowMs() { return NowUs() / 1000; }

// One line per received line, each written at once so that a reader sees it
// while the simulator runs and after it was killed.
class TranscriptFile {
public:
    explicit TranscriptFile(const std::string& Path) {
        if (Path.empty()) return;
        fd_ = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) throw std::runtime_error("cannot write the transcript " + Path + ": " + std::strerror(errno));
    }
    ~TranscriptFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    TranscriptFile(const TranscriptFile&) = delete;
    TranscriptFile& operator=(const TranscriptFile&) = delete;

    void Write(std::string_view Line) {
        if (fd_ < 0) return;
        std::string text(Line);
        text += '\n';
        std::size_t done = 0;
        while (done < text.size()) {
            ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;  // a full disk loses transcript lines, not the line
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int fd_ = -1;
};

// SIGTERM, SIGINT and SIGHUP arrive as readable bytes on a descriptor, so the
// loop ends between two steps and the link is removed on the way out.
int TerminationSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
    if (sigprocmask(SIG_BLOCK, &set, nullptr) != 0) throw std::runtime_error("sigprocmask failed");
    int fd = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0) throw std::runtime_error(std::string("signalfd: ") + std::strerror(errno));
    return fd;
}

// The line between client and modem, both ways at --baud: what the client
// sends reaches the modem byte by byte as it crosses (a command is seen
// once its last byte has), and what the modem sends reaches the client as
// --delivery says (the modem's side sees each byte at its stop bit in every
// mode). Without --baud both ways are as fast as the pseudo-
// terminal; in burst delivery the engine's throttle paces the modem's side.
class Line {
public:
    Line(const Options& Opts)
        : delivery_(ParseDelivery(Opts.Get("delivery", "burst"))),
          rate_(static_cast<uint64_t>(std::max<long long>(0, Opts.GetInt("baud", 0))) / 10),
          // The modem takes each byte as its stop bit ends, whatever the
          // client's delivery.
          in_(rate_, Delivery::Byte),
          out_(delivery_ == Delivery::Burst ? 0 : rate_, delivery_) {}

    Delivery Mode() const { return delivery_; }
    bool Limited() const { return rate_ != 0; }

    void Read(Engine& E, int Master) {
        char buffer[4096];
        const ssize_t n = ::read(Master, buffer, sizeof buffer);
        if (n <= 0) return;
        inbound_.append(buffer, static_cast<std::size_t>(n));
        Deliver(E, NowUs());
    }

    // Hands the modem what has crossed by now. The modem answers as the last
    // of these bytes arrives: its answer starts on the line then, however
    // late the simulator got to it.
    void Deliver(Engine& E, uint64_t Now) {
        const std::size_t k = in_.Arrived(inbound_.size(), Now);
        if (k == 0) return;
        const std::string bytes = inbound_.substr(0, k);
        inbound_.erase(0, k);
        in_.Taken(k, Now, !inbound_.empty());
        const bool quiet = E.Output().empty();
        E.Receive(bytes, Now / 1000);
        if (!quiet || E.Output().empty() || !in_.Limited()) return;
        out_.StartAt(in_.LastEnd());
        E.OutputDueAt(in_.LastEnd() / 1000);
    }

    std::size_t Writable(Engine& E, uint64_t Now) {
        const std::size_t n = E.Writable(Now / 1000);
        return n == 0 ? 0 : out_.Arrived(n, Now);
    }

    void Write(Engine& E, int Master) {
        const uint64_t now = NowUs();
        const std::size_t allowed = Writable(E, now);
        if (allowed == 0) return;
        const ssize_t n = ::write(Master, E.Output().data(), allowed);
        if (n <= 0) return;
        E.Written(static_cast<std::size_t>(n), now / 1000);
        // A line fallen silent rests: it does not catch up afterwards.
        out_.Taken(static_cast<std::size_t>(n), now, !E.Output().empty() && !E.Pausing());
    }

    // The next time something is due on the line, in microseconds; UINT64_MAX for none.
    uint64_t NextDue(Engine& E, uint64_t Now) {
        uint64_t next = UINT64_MAX;
        if (!inbound_.empty()) next = in_.NextAt(inbound_.size(), Now);
        const std::size_t out = E.Writable(Now / 1000);
        if (out > 0 && out_.Limited()) next = std::min(next, out_.NextAt(out, Now));
        return next;
    }

private:
    Delivery delivery_;
    uint64_t rate_;
    LineDirection in_;
    LineDirection out_;
    std::string inbound_;  // read from the client, not yet across
};

// How long a vanishing modem waits at most for its client to take the last
// bytes it sent, and how long the line must have held none of them.
constexpr uint64_t kDeliveryLimitMs = 2000;
constexpr uint64_t kDeliveryQuietMs = 100;

// Waits until the line has held no byte for its reader for kDeliveryQuietMs:
// the terminal layer passes written bytes on behind the reader's back, so
// one look at an empty line is not enough.
void AwaitReader(const PtyLine& Line) {
    const uint64_t start = NowMs();
    uint64_t heldAt = start;
    for (uint64_t now = start; now - start < kDeliveryLimitMs; now = NowMs()) {
        if (Line.Unread() > 0) heldAt = now;
        else if (now - heldAt >= kDeliveryQuietMs) return;
        ::poll(nullptr, 0, 2);
    }
}

// A modem unplugged says nothing more, tidies nothing up (the link stays,
// pointing nowhere) and is gone for its clients at once: the simulator dies
// as if killed hard. What it sent before has reached its client first, as a
// line carries its bytes while the reader takes them in: the kernel drops
// what the reader of a hung-up line has not read yet, so dying at once
// would leave it to the scheduler how much of them the client gets (on a
// busy machine, none).
void Vanish(const Engine& E, const PtyLine& Line) {
    if (!E.Vanishing()) return;
    if (E.VanishesAfterBytes()) AwaitReader(Line);
    ::raise(SIGKILL);
}

int Run(Engine& E, Line& L, const PtyLine& Pty, int Signals) {
    for (;;) {
        uint64_t now = NowUs();
        L.Deliver(E, now);
        E.Service(now / 1000);
        Vanish(E, Pty);
        uint64_t deadline = UINT64_MAX;
        const uint64_t engineDue = E.NextDeadline(now / 1000);
        if (engineDue != Engine::kNever) deadline = engineDue * 1000;
        deadline = std::min(deadline, L.NextDue(E, now));
        timespec wait{};
        timespec* timeout = nullptr;
        if (deadline != UINT64_MAX) {
            const uint64_t us = deadline <= now ? 0 : deadline - now;
            wait.tv_sec = static_cast<time_t>(us / 1000000);
            wait.tv_nsec = static_cast<long>(us % 1000000) * 1000;
            timeout = &wait;
        }
        pollfd fds[2] = {{Pty.Master(), static_cast<short>(POLLIN | (L.Writable(E, now) > 0 ? POLLOUT : 0)), 0},
                         {Signals, POLLIN, 0}};
        if (::ppoll(fds, 2, timeout, nullptr) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
        }
        if (fds[1].revents & POLLIN) return 0;
        if (fds[0].revents & POLLIN) L.Read(E, Pty.Master());
        if (fds[0].revents & POLLOUT) L.Write(E, Pty.Master());
        Vanish(E, Pty);
        // The simulator holds the slave itself, so a hang-up should not come;
        // if the line breaks anyway, end rather than spin on it.
        if ((fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) {
            std::fprintf(stderr, "modemsim: the line %s broke\n", Pty.SlaveName().c_str());
            return 1;
        }
    }
}

int Main(const std::vector<std::string>& Args) {
    Options opts = ParseCommandLine(Args);
    if (opts.Has("help")) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    if (opts.Get("link").empty()) throw UsageError("--link PATH is required");
    ModelInfo model = SelectModel(opts);
    Scenario scenario;
    if (opts.Has("scenario")) scenario = LoadScenario(opts.Get("scenario"));
    TranscriptFile transcript(opts.Get("transcript"));
    int signals = TerminationSignals();
    std::string link = opts.Get("link");
    Line wire(opts);
    // A byte every 87 us at 115200 baud: the kernel's default timer slack
    // (50 us) would bunch them.
    if (wire.Limited() && wire.Mode() == Delivery::Byte) ::prctl(PR_SET_TIMERSLACK, 1UL);
    Engine engine(std::move(model), std::move(opts), std::move(scenario),
                  [&transcript](std::string_view l) { transcript.Write(l); }, NowMs());
    // The link comes last: once it exists, the line answers.
    PtyLine line(link);
    int rc = Run(engine, wire, line, signals);
    ::close(signals);
    return rc;
}

}  // namespace

}  // namespace modemsim

// Started by a test (MODEMSIM_PARENT holds its process number), the simulator
// ends with it: a killed test must not leave it behind holding the test's
// output. The signal arrives like any other SIGTERM and ends it cleanly.
static bool FollowParent() {
    const char* parent = std::getenv("MODEMSIM_PARENT");
    if (!parent || !*parent) return true;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    return std::to_string(::getppid()) == parent;
}

int main(int argc, char** argv) {
    if (!FollowParent()) return 0;
    try {
        return modemsim::Main(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const modemsim::UsageError& e) {
        std::fprintf(stderr, "modemsim: %s\n(modemsim --help lists the options)\n", e.what());
        return 2;
    } catch (const std::invalid_argument& e) {  // an option value that is not a number
        std::fprintf(stderr, "modemsim: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "modemsim: %s\n", e.what());
        return 1;
    }
}
