#pragma once
// Serial ports as the programs use them: opened by name, held exclusively,
// set up with line settings, read and written within time-out limits that
// wait in poll() instead of spinning. A port is reached through the abstract
// Port, so the driver above can run on a real terminal device or on a
// scripted port of the tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace serial {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };
// How an output line is driven: held off, held on, or by the flow control.
enum class LineControl { Off, On, Handshake };

struct LineSettings {
    uint32_t baudRate = 9600;
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool ctsOutputFlow = false;  // hold our output while CTS is off
    LineControl rts = LineControl::On;
    bool dtrOn = true;
    bool xonXoffOutput = false;  // stop sending when the other side sends XOFF
    bool xonXoffInput = false;   // send XOFF when our input fills up
    // The fill levels for XON/XOFF; the kernel's terminal layer uses its own
    // and ignores these.
    uint32_t xonLimit = 0;
    uint32_t xoffLimit = 0;
    uint8_t xonChar = 17;
    uint8_t xoffChar = 19;
    bool operator==(const LineSettings&) const = default;
};

// The terminal settings (as the kernel's termios2 holds them) that line
// settings come to; the devices get these.
struct TerminalFlags {
    uint32_t iflag = 0;
    uint32_t oflag = 0;
    uint32_t cflag = 0;
    uint32_t lflag = 0;
    uint32_t speed = 0;
    uint8_t startChar = 0;
    uint8_t stopChar = 0;
};
TerminalFlags MakeTerminalFlags(const LineSettings& settings);
// The line settings that terminal settings stand for, the other way round:
// speed, frame, RTS/CTS flow (CRTSCTS: CTS holds the output, RTS shakes
// hands) and XON/XOFF with its characters; DTR and RTS as lines are not
// in them (on and, without handshake, on). A line still in the terminal
// layer's cooked mode (ICANON: no program has set it up as a data line, a
// port as the system boots it) has the XON/XOFF of a console, not of a
// line set up for data: it reads as none.
LineSettings SettingsOf(const TerminalFlags& flags);

// Read and write limits in milliseconds. A read ends when Count bytes came,
// when `readTotalMultiplier` * Count + `readTotalConstant` ms have passed
// (both 0: no total limit), or when more than `readInterval` ms pass between
// two bytes after the first (0: no gap limit). `readInterval` kReturnAtOnce
// with both totals 0 returns what is waiting. Writes likewise with their total.
struct Timeouts {
    static constexpr uint32_t kReturnAtOnce = 0xFFFFFFFFu;
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
    bool operator==(const Timeouts&) const = default;
};

// Modem status lines as reported by ModemStatus.
enum StatusLine : uint8_t { LineCts = 1, LineDsr = 2, LineRing = 4, LineDcd = 8 };

class Port {
public:
    virtual ~Port() = default;
    virtual bool ApplySettings(const LineSettings& settings) = 0;
    // The settings the port has now, as the device keeps them between
    // opens (the last program's, or the system's): a device's terminal
    // settings as SettingsOf reads them, and DTR and RTS as the lines stand
    // (on where the device has no such lines). By default, for a port that
    // keeps none of its own, the defaults of LineSettings. False when the
    // device cannot tell.
    virtual bool ReadSettings(LineSettings& settings);
    // The queue sizes the caller means to use; the kernel's queues are fixed,
    // so this only checks them.
    virtual bool SetupQueues(uint32_t inSize, uint32_t outSize) = 0;
    virtual bool SetTimeouts(const Timeouts& timeouts) = 0;
    // Drops what waits in the chosen directions.
    virtual bool Purge(bool input, bool output) = 0;
    // Bytes waiting to be read and bytes not yet sent.
    virtual bool QueueCounts(uint32_t& input, uint32_t& output) = 0;
    // The StatusLine bits; a device that cannot report them gives 0 and True.
    virtual bool ModemStatus(uint8_t& lines) = 0;
    // Reads up to Count bytes within the read limits; False when the device failed.
    virtual bool Read(void* buffer, std::size_t count, std::size_t& got) = 0;
    // What has arrived, up to Count bytes, without waiting and whatever the
    // read limits: the one read of a reader that cuts lines and blocks from
    // its own buffer. False when the device failed. By default through the
    // input count and Read.
    virtual bool ReadArrived(void* buffer, std::size_t count, std::size_t& got);
    virtual bool Write(const void* data, std::size_t count, std::size_t& written) = 0;
    // Waits until input waits or Ms pass. True when input waits. On a device
    // that has gone away it returns False at once: a caller that loops on it
    // asks Lost() and stops.
    virtual bool WaitReadable(int ms) = 0;
    // Waits until the port can take output or Ms pass; False at once on a
    // device that has gone away.
    virtual bool WaitWritable(int ms) = 0;
    // Whether the device has gone away under its open port (a USB adapter
    // pulled, the other end of a pseudo-terminal closed): it then never
    // comes back on this descriptor, every call fails and no wait waits.
    // The port is still to be closed; opening the name again may find the
    // device back.
    virtual bool Lost() = 0;
    virtual void Close() = 0;
};

using PortPtr = std::shared_ptr<Port>;

// The device path of a port name: "COMn" and "\\.\COMn" (any letter case)
// mean the link <state dir>/ports/COMn when it exists, else /dev/ttyS(n-1); a
// name with "/" is a path. Empty for any other name.
std::string DevicePath(const std::string& name);

// Why an open gave no port.
struct OpenFailure {
    enum class Reason {
        None,     // the port was opened
        NoPort,   // the name means nothing, or no device is there
        Busy,     // the device is there and another opener holds it
        Refused,  // the device is there but is no terminal or may not be opened
    };
    Reason reason = Reason::None;
    // Who holds a busy port, as far as Linux tells: "murmel (process 1234)",
    // several separated by ", "; "" when it does not tell.
    std::string holders;
};

// Opens a port by name for this process alone (another open of the same
// device, in this or another process, fails until it is closed). Null when
// the name means nothing, the device cannot be opened, is not a terminal or
// is held; Why, when given, tells which. Goes through the factory when one
// is installed (a factory's refusal counts as no port).
PortPtr OpenPort(const std::string& name, OpenFailure* why = nullptr);

// OpenPort without the factory: the device itself, for a factory that
// wraps the real ports (the benchmarks count the bytes that cross the line).
PortPtr OpenDevicePort(const std::string& name, OpenFailure* why = nullptr);

// A factory replaces the opening of devices (tests hand out scripted ports).
using PortFactory = std::function<PortPtr(const std::string& name)>;
PortFactory SetPortFactory(PortFactory factory);  // returns the previous one

class ScopedPortFactory {
public:
    explicit ScopedPortFactory(PortFactory factory) : previous_(SetPortFactory(std::move(factory))) {}
    ~ScopedPortFactory() { SetPortFactory(std::move(previous_)); }
    ScopedPortFactory(const ScopedPortFactory&) = delete;
    ScopedPortFactory& operator=(const ScopedPortFactory&) = delete;

private:
    PortFactory previous_;
};

}  // namespace serial
