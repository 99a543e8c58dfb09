#include "platform/Serial.h"

// The kernel's termios2 (for any line speed) instead of the C library's
// termios, which cannot be included beside it.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/Files.h"
#include "platform/StrUtils.h"

namespace serial {
namespace {

using Clock = std::chrono::steady_clock;

int MsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 0x7FFFFFFF));
}

// Waits without any file, so a dead device cannot make a caller's loop spin.
void Sleep(int ms) {
    if (ms > 0) ::poll(nullptr, 0, ms);
}

Clock::time_point Deadline(uint32_t multiplier, uint32_t constant, std::size_t count, bool& limited) {
    constexpr unsigned long long kLongest = 0x7FFFFFFF;
    const unsigned long long perByte =
        count > 0 && multiplier > kLongest / count ? kLongest : static_cast<unsigned long long>(multiplier) * count;
    const unsigned long long ms = std::min(perByte + constant, kLongest);
    limited = ms > 0;
    return Clock::now() + std::chrono::milliseconds(ms);
}

tcflag_t SizeFlag(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

tcflag_t ParityFlags(Parity parity) {
    switch (parity) {
        case Parity::Odd: return PARENB | PARODD;
        case Parity::Even: return PARENB;
        case Parity::Mark: return PARENB | CMSPAR | PARODD;
        case Parity::Space: return PARENB | CMSPAR;
        case Parity::None: break;
    }
    return 0;
}

termios2 MakeTermios(const termios2& current, const LineSettings& s) {
    const TerminalFlags f = MakeTerminalFlags(s);
    termios2 t = current;
    t.c_iflag = f.iflag;
    t.c_oflag = f.oflag;
    t.c_cflag = f.cflag;
    t.c_lflag = f.lflag;
    t.c_ispeed = t.c_ospeed = f.speed;
    std::memset(t.c_cc, 0, sizeof t.c_cc);
    // One byte at least per read, so that with the non-blocking descriptor
    // "nothing there" is EAGAIN and a read of 0 means the line hung up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VSTART] = f.startChar;
    t.c_cc[VSTOP] = f.stopChar;
    return t;
}

// A device that does not have modem lines (a pseudo-terminal) says so with
// these; it is not a failure.
bool NoModemLines(int err) { return err == ENOTTY || err == EINVAL; }

// Pseudo-terminal slaves have these device majors.
bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return major >= 136 && major <= 143;
}

class TtyPort : public Port {
public:
    explicit TtyPort(int fd) : fd_(fd), pseudo_(IsPseudoTerminal(fd)) {}
    ~TtyPort() override { Close(); }
    TtyPort(const TtyPort&) = delete;
    TtyPort& operator=(const TtyPort&) = delete;

    bool ApplySettings(const LineSettings& s) override {
        if (fd_ < 0 || s.dataBits < 5 || s.dataBits > 8 || s.baudRate == 0) return false;
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
        const termios2 wanted = MakeTermios(t, s);
        if (::ioctl(fd_, TCSETS2, &wanted) != 0) return false;
        termios2 got{};
        if (::ioctl(fd_, TCGETS2, &got) != 0 || !SpeedClose(got.c_ospeed, s.baudRate)) return false;
        baud_ = s.baudRate;
        return SetLine(TIOCM_DTR, s.dtrOn) && SetLine(TIOCM_RTS, s.rts != LineControl::Off);
    }

    bool ReadSettings(LineSettings& s) override {
        if (fd_ < 0) return false;
        termios2 t{};
        if (::ioctl(fd_, TCGETS2, &t) != 0) return false;
        s = SettingsOf({t.c_iflag, t.c_oflag, t.c_cflag, t.c_lflag, t.c_ospeed, t.c_cc[VSTART], t.c_cc[VSTOP]});
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return NoModemLines(errno);
        s.dtrOn = (bits & TIOCM_DTR) != 0;
        if (s.rts != LineControl::Handshake) s.rts = (bits & TIOCM_RTS) ? LineControl::On : LineControl::Off;
        return true;
    }

    bool SetupQueues(uint32_t inSize, uint32_t outSize) override {
        return fd_ >= 0 && inSize > 0 && outSize > 0;
    }

    bool SetTimeouts(const Timeouts& timeouts) override {
        if (fd_ < 0) return false;
        timeouts_ = timeouts;
        return true;
    }

    bool Purge(bool input, bool output) override {
        if (fd_ < 0) return false;
        // A pseudo-terminal has no line that bytes wait for: what was written
        // has been sent, as a real port at its speed would have sent it by the
        // next command. Flushing it would take back a command the peer has
        // not read yet.
        if (pseudo_) output = false;
        if (!input && !output) return true;
        const int which = input && output ? TCIOFLUSH : input ? TCIFLUSH : TCOFLUSH;
        return ::ioctl(fd_, TCFLSH, which) == 0;
    }

    bool QueueCounts(uint32_t& input, uint32_t& output) override {
        int in = 0, out = 0;
        if (fd_ < 0) return false;
        if (::ioctl(fd_, FIONREAD, &in) != 0 || ::ioctl(fd_, TIOCOUTQ, &out) != 0) {
            NoteFailure(errno);
            return false;
        }
        input = static_cast<uint32_t>(std::max(in, 0));
        output = static_cast<uint32_t>(std::max(out, 0));
        return true;
    }

    bool ModemStatus(uint8_t& lines) override {
        lines = 0;
        if (fd_ < 0) return false;
        int bits = 0;
        if (::ioctl(fd_, TIOCMGET, &bits) != 0) return NoModemLines(errno);
        if (bits & TIOCM_CTS) lines |= LineCts;
        if (bits & TIOCM_DSR) lines |= LineDsr;
        if (bits & TIOCM_RNG) lines |= LineRing;
        if (bits & TIOCM_CAR) lines |= LineDcd;
        return true;
    }

    bool Read(void* buffer, std::size_t count, std::size_t& got) override;
    bool ReadArrived(void* buffer, std::size_t count, std::size_t& got) override;
    bool Write(const void* data, std::size_t count, std::size_t& written) override;

    bool WaitReadable(int ms) override { return WaitFor(POLLIN, ms); }
    bool WaitWritable(int ms) override { return WaitFor(POLLOUT, ms); }

    // A hang-up shows in poll() at once and for ever, so a look without
    // waiting tells also between calls that the device is gone.
    bool Lost() override {
        if (!lost_ && fd_ >= 0) {
            pollfd p{fd_, 0, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
        }
        return lost_;
    }

    void Close() override {
        if (fd_ < 0) return;
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }

private:
    static bool SpeedClose(uint32_t got, uint32_t wanted) {
        const uint64_t diff = got > wanted ? got - wanted : wanted - got;
        return diff * 100 <= static_cast<uint64_t>(wanted) * 3;
    }

    bool SetLine(int bit, bool on) {
        if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0) return true;
        return NoModemLines(errno);
    }

    // How long Bytes take at the line speed (10 bits each), in microseconds; 0 unknown.
    int64_t LineMicros(std::size_t bytes) const {
        return baud_ == 0 ? 0 : static_cast<int64_t>(bytes) * 10000000 / baud_;
    }

    // Errors that mean the device is gone rather than that one call failed.
    void NoteFailure(int err) {
        if (err == EIO || err == ENXIO || err == ENODEV || err == EBADF) lost_ = true;
    }

    // Waits for Events on the device. A device that has hung up reports so
    // at once and for ever (and as readable and writable, though nothing
    // comes or goes): the wait ends there, and Lost() says why.
    bool WaitFor(short events, int ms) {
        if (fd_ < 0) {
            Sleep(ms);
            return false;
        }
        if (lost_) return false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
        for (;;) {
            pollfd p{fd_, events, 0};
            const int r = ::poll(&p, 1, MsUntil(deadline));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
                lost_ = true;
                return false;
            }
            if (p.revents & events) return true;
            if (MsUntil(deadline) == 0) return false;
        }
    }

    int fd_;
    bool pseudo_;
    bool lost_ = false;
    uint32_t baud_ = 0;
    Timeouts timeouts_;
};

bool TtyPort::Read(void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    if (count == 0) return true;
    auto* out = static_cast<unsigned char*>(buffer);
    const Timeouts& t = timeouts_;
    const bool atOnce = t.readInterval == Timeouts::kReturnAtOnce && t.readTotalMultiplier == 0 &&
                        t.readTotalConstant == 0;
    const uint32_t gap = t.readInterval == Timeouts::kReturnAtOnce ? 0 : t.readInterval;
    bool limited = false;
    const auto deadline = Deadline(t.readTotalMultiplier, t.readTotalConstant, count, limited);
    auto lastByte = Clock::now();
    for (;;) {
        const ssize_t n = ::read(fd_, out + got, count - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            lastByte = Clock::now();
            if (got == count) return true;
            // The rest cannot come sooner than the line carries it: sleep
            // that long (within the limits) and take it in one read, rather
            // than wake for every byte. A byte that came during the sleep
            // counts from the wake-up, so a gap limit ends no earlier.
            if (!atOnce) {
                auto wake = lastByte + std::chrono::microseconds(LineMicros(count - got));
                if (limited) wake = std::min(wake, deadline);
                if (gap > 0) wake = std::min(wake, lastByte + std::chrono::milliseconds(gap));
                if (wake > lastByte + std::chrono::microseconds(500)) std::this_thread::sleep_until(wake);
            }
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) lost_ = true;  // the end of a terminal's input: it has hung up
        if (n == 0 || errno != EAGAIN) {
            if (n < 0) NoteFailure(errno);
            return false;
        }
        if (atOnce) return true;
        int wait = limited ? MsUntil(deadline) : -1;
        if (gap > 0 && got > 0) {
            const int gapLeft = MsUntil(lastByte + std::chrono::milliseconds(gap));
            wait = wait < 0 ? gapLeft : std::min(wait, gapLeft);
        }
        if (wait == 0) return true;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            lost_ = true;
            return false;
        }
    }
}

bool TtyPort::ReadArrived(void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    if (fd_ < 0) return false;
    if (count == 0) return true;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return true;
        if (n == 0) lost_ = true;  // the end of a terminal's input: it has hung up
        else NoteFailure(errno);
        return false;
    }
}

bool TtyPort::Write(const void* data, std::size_t count, std::size_t& written) {
    written = 0;
    if (fd_ < 0) return false;
    const auto* in = static_cast<const unsigned char*>(data);
    bool limited = false;
    const auto deadline = Deadline(timeouts_.writeTotalMultiplier, timeouts_.writeTotalConstant, count, limited);
    while (written < count) {
        const ssize_t n = ::write(fd_, in + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || errno != EAGAIN) {
            if (n < 0) NoteFailure(errno);
            return false;
        }
        const int wait = limited ? MsUntil(deadline) : -1;
        if (wait == 0) return true;
        pollfd p{fd_, POLLOUT, 0};
        const int r = ::poll(&p, 1, wait);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
        if (r > 0 && !(p.revents & POLLOUT)) return false;
    }
    return true;
}

// "murmel (process 1234)"; "process 1234" when its name cannot be read.
std::string ProcessName(const std::string& pid) {
    std::string name;
    if (std::ifstream comm("/proc/" + pid + "/comm"); comm) std::getline(comm, name);
    return name.empty() ? "process " + pid : name + " (process " + pid + ")";
}

void AddHolder(std::vector<std::string>& holders, const std::string& pid) {
    if (std::find(holders.begin(), holders.end(), pid) == holders.end()) holders.push_back(pid);
}

// Who holds the device at Path. Every program of ours holds its port with a
// lock, which /proc/locks lists with the device's file and the process that
// took it. A program that holds the port by the terminal's exclusive mode
// alone shows only as an open descriptor of the device, which Linux lets
// us see for the processes of our own user.
std::string Holders(const std::string& path) {
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0) return "";
    std::vector<std::string> pids;
    std::ifstream locks("/proc/locks");
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", ::major(device.st_dev), ::minor(device.st_dev),
                  static_cast<unsigned long long>(device.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, pid, where;
        fields >> id >> kind;
        if (kind == "->") continue;  // waiting for the lock, not holding it
        fields >> mode >> access >> pid >> where;
        if (where == file) AddHolder(pids, pid);
    }
    if (pids.empty() && S_ISCHR(device.st_mode)) {
        const std::string self = std::to_string(::getpid());
        std::error_code ec;
        for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
            const std::string pid = process.path().filename().string();
            if (pid == self || pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code fdError;
            for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
                struct stat st {};
                if (::stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device.st_rdev)
                    AddHolder(pids, pid);
            }
        }
    }
    std::string text;
    for (const std::string& pid : pids) text += (text.empty() ? "" : ", ") + ProcessName(pid);
    return text;
}

PortPtr Refuse(OpenFailure* why, OpenFailure::Reason reason, const std::string& path = "") {
    if (why) {
        why->reason = reason;
        why->holders = reason == OpenFailure::Reason::Busy ? Holders(path) : "";
    }
    return nullptr;
}

// An open that fails because of the device, not because of its holder.
OpenFailure::Reason OpenError(int err) {
    switch (err) {
        case EBUSY: return OpenFailure::Reason::Busy;  // in exclusive mode for another opener
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
        case EIO:
        case ELOOP: return OpenFailure::Reason::NoPort;
        default: return OpenFailure::Reason::Refused;
    }
}

PortPtr OpenDevice(const std::string& path, OpenFailure* why) {
    if (path.empty()) return Refuse(why, OpenFailure::Reason::NoPort);
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Refuse(why, OpenError(errno), path);
    if (!::isatty(fd)) {
        ::close(fd);
        return Refuse(why, OpenFailure::Reason::Refused);
    }
    // The lock keeps out every other opener of ours, also one running as
    // root, whom the terminal's exclusive mode lets through.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const OpenFailure::Reason reason =
            errno == EWOULDBLOCK ? OpenFailure::Reason::Busy : OpenFailure::Reason::Refused;
        ::close(fd);
        return Refuse(why, reason, path);
    }
    ::ioctl(fd, TIOCEXCL);
    if (why) *why = OpenFailure{};
    return std::make_shared<TtyPort>(fd);
}

std::mutex g_factoryLock;
PortFactory g_factory;

// The number n of "COMn", 0 when Text is not such a name.
int ComNumber(const std::string& text) {
    if (text.size() < 4 || !SameText(text.substr(0, 3), "COM") || text[3] == '0') return 0;
    int n = 0;
    for (std::size_t i = 3; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        n = n * 10 + (text[i] - '0');
        if (n > 255) return 0;
    }
    return n;
}

}  // namespace

// Raw bytes in both directions; the line lives on without carrier (the
// programs watch DCD themselves) and DTR drops when the port is closed.
TerminalFlags MakeTerminalFlags(const LineSettings& s) {
    TerminalFlags f;
    if (s.xonXoffOutput) f.iflag |= IXON;
    if (s.xonXoffInput) f.iflag |= IXOFF;
    f.cflag = SizeFlag(s.dataBits) | ParityFlags(s.parity) | CREAD | CLOCAL | HUPCL | BOTHER;
    // A UART sends one and a half stop bits for five data bits when asked
    // for two; with more data bits two is the nearest it can do.
    if (s.stopBits != StopBits::One) f.cflag |= CSTOPB;
    if (s.ctsOutputFlow || s.rts == LineControl::Handshake) f.cflag |= CRTSCTS;
    f.speed = s.baudRate;
    f.startChar = s.xonChar;
    f.stopChar = s.xoffChar;
    return f;
}

LineSettings SettingsOf(const TerminalFlags& f) {
    LineSettings s;
    s.baudRate = f.speed;
    switch (f.cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
    }
    if (f.cflag & PARENB) {
        const bool odd = (f.cflag & PARODD) != 0;
        if (f.cflag & CMSPAR) s.parity = odd ? Parity::Mark : Parity::Space;
        else s.parity = odd ? Parity::Odd : Parity::Even;
    }
    // Two stop bits of five data bits are the one and a half a UART sends.
    if (f.cflag & CSTOPB) s.stopBits = s.dataBits == 5 ? StopBits::OneAndHalf : StopBits::Two;
    if (f.cflag & CRTSCTS) {
        s.ctsOutputFlow = true;
        s.rts = LineControl::Handshake;
    }
    const bool cooked = (f.lflag & ICANON) != 0;
    s.xonXoffOutput = !cooked && (f.iflag & IXON) != 0;
    s.xonXoffInput = !cooked && (f.iflag & IXOFF) != 0;
    s.xonChar = f.startChar;
    s.xoffChar = f.stopChar;
    return s;
}

std::string DevicePath(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const std::string prefix = "\\\\.\\";
    const std::string bare = name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name;
    const int n = ComNumber(bare);
    if (n == 0) return "";
    const std::string link = files::StateDir() + "/ports/COM" + std::to_string(n);
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) return link;
    return "/dev/ttyS" + std::to_string(n - 1);
}

PortPtr OpenDevicePort(const std::string& name, OpenFailure* why) { return OpenDevice(DevicePath(name), why); }

PortPtr OpenPort(const std::string& name, OpenFailure* why) {
    PortFactory factory;
    {
        std::lock_guard<std::mutex> guard(g_factoryLock);
        factory = g_factory;
    }
    if (!factory) return OpenDevicePort(name, why);
    PortPtr port = factory(name);
    if (why) *why = OpenFailure{port ? OpenFailure::Reason::None : OpenFailure::Reason::NoPort, ""};
    return port;
}

PortFactory SetPortFactory(PortFactory factory) {
    std::lock_guard<std::mutex> guard(g_factoryLock);
    std::swap(g_factory, factory);
    return factory;
}

bool Port::ReadSettings(LineSettings& settings) {
    settings = LineSettings{};
    return true;
}

bool Port::ReadArrived(void* buffer, std::size_t count, std::size_t& got) {
    got = 0;
    uint32_t in = 0, out = 0;
    if (!QueueCounts(in, out)) return false;
    if (in == 0 || count == 0) return true;
    return Read(buffer, std::min<std::size_t>(count, in), got);
}

}  // namespace serial
