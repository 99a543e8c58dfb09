#include "modem/CPDrv.h"

#include <QAbstractEventDispatcher>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/App.h"
#include "platform/Checked.h"
#include "platform/Clock.h"
#include "platform/StrUtils.h"

namespace {

constexpr std::array<uint32_t, 15> kBaudTable = {110,   300,   600,   1200,   2400,   4800,   9600,  14400,
                                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};
constexpr uint32_t kMinBufSize = 128;
constexpr uint32_t kMaxBufSize = 8192;
constexpr uint16_t kMinPollingDelay = 5;
constexpr uint32_t kClosedCount = 65535;
// What one read of the port takes at most: a terminal's whole input queue.
constexpr std::size_t kReadAhead = 4096;

// Reads pump pending messages every 5e-7 day. The monotonic tick clock
// measures it, so neither midnight nor a change of the wall clock stops the
// pumping.
using PumpClock = TickClock;
constexpr auto kPumpPeriod = std::chrono::microseconds(43200);

int MsCeil(PumpClock::duration d) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    return us <= 0 ? 0 : static_cast<int>((us + 999) / 1000);
}

int ClampMs(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, 0x7FFFFFFF)); }

// Ticks since Start on the wrapping 32-bit tick count.
uint32_t TicksSince(uint32_t Start) { return GetTickCount() - Start; }

}  // namespace

std::string GetPlatformTag() { return ""; }

uint32_t GetOSVersion() {
    const std::string release = app::SystemRelease();
    const auto dot = release.find('.');
    if (dot == std::string::npos) return 0;
    const auto end = release.find_first_not_of("0123456789", dot + 1);
    const int major = StrToIntDef(release.substr(0, dot), -1);
    const int minor = StrToIntDef(release.substr(dot + 1, end - dot - 1), -1);
    if (major < 0 || minor < 0 || major > 0x7FFF || minor > 0xFFFF) return 0;
    return static_cast<uint32_t>(major) * 65536u + static_cast<uint32_t>(minor);
}

uint32_t BaudOf(TBaudRate BaudRate) {
    if (BaudRate == brCustom) return 0;
    return At(kBaudTable, static_cast<int>(BaudRate) - 1);
}

uint32_t PacketMs(TBaudRate BaudRate, uint32_t Bytes) { return PacketMsAt(BaudOf(BaudRate), Bytes); }

uint32_t PacketMsAt(uint32_t BaudValue, uint32_t Bytes) {
    if (BaudValue == 0) return 0;  // no known rate: no line time to credit
    const double ms = std::nearbyint(Bytes / (BaudValue / 10.0) * 1000.0);
    if (ms > 4294967295.0) throw EIntOverflow();
    return static_cast<uint32_t>(ms);
}

TCommPortDriver::TCommPortDriver(QObject* Owner)
    : QObject(Owner), NotifyWnd(new QTimer(this)), InBuffer(FInBufSize, 0), RxBuffer(kReadAhead, 0) {
    QObject::connect(NotifyWnd, &QTimer::timeout, this, [this] { app::Guarded([this] { TimerWndProc(); }); });
}

TCommPortDriver::~TCommPortDriver() { Disconnect(); }

void TCommPortDriver::SetPort(TPortNumber Value) {
    if (Connected()) return;
    FPort = Value;
    if (Value != pnCustom) FPortName = "\\\\.\\COM" + std::to_string(static_cast<int>(Value));
}

void TCommPortDriver::SetPortName(const std::string& Value) {
    if (Connected()) return;
    FPortName = Value;
    FPort = pnCustom;
}

void TCommPortDriver::SetBaudRate(TBaudRate Value) {
    const uint32_t value = BaudOf(Value);
    FBaudRate = Value;
    if (Value != brCustom) FBaudRateValue = value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetBaudRateValue(uint32_t Value) {
    FBaudRateValue = Value;
    FBaudRate = brCustom;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetDataBits(TDataBits Value) {
    FDataBits = Value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetStopBits(TStopBits Value) {
    FStopBits = Value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetParity(TParity Value) {
    FParity = Value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetHwFlow(THwFlowControl Value) {
    FHwFlow = Value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetSwFlow(TSwFlowControl Value) {
    FSwFlow = Value;
    ReapplyWhenOpen();
}

void TCommPortDriver::SetInBufSize(uint32_t Value) {
    if (Connected()) return;
    FInBufSize = std::clamp(Value, kMinBufSize, kMaxBufSize);
    InBuffer.assign(FInBufSize, 0);
    SetPacketSize(FPacketSize);
}

void TCommPortDriver::SetOutBufSize(uint32_t Value) {
    if (Connected()) return;
    FOutBufSize = std::clamp(Value, kMinBufSize, kMaxBufSize);
}

// A packet never exceeds the largest receive buffer, and while the port is
// open the buffer cannot grow, so the packet is held to the buffer there.
void TCommPortDriver::SetPacketSize(int16_t Value) {
    if (Value <= 0) {
        FPacketSize = -1;
        return;
    }
    FPacketSize = static_cast<int16_t>(std::min<uint32_t>(static_cast<uint32_t>(Value), kMaxBufSize));
    if (static_cast<uint32_t>(FPacketSize) <= FInBufSize) return;
    if (Connected()) FPacketSize = static_cast<int16_t>(FInBufSize);
    else SetInBufSize(static_cast<uint32_t>(FPacketSize));
}

void TCommPortDriver::SetPacketTimeout(int32_t Value) {
    if (Value <= 0) FPacketTimeout = -1;
    else if (Value < FPollingDelay) FPacketTimeout = FPollingDelay + FPollingDelay * 40 / 100;
    else FPacketTimeout = Value;
}

void TCommPortDriver::SetPollingDelay(uint16_t Value) {
    const uint16_t value = std::max(Value, kMinPollingDelay);
    if (value == FPollingDelay) return;
    FPollingDelay = value;
    if (Connected() && NotifyWnd->isActive()) {
        NotifyWnd->stop();
        NotifyWnd->start(FPollingDelay);
    }
    SetPacketTimeout(FPacketTimeout);
}

void TCommPortDriver::ReapplyWhenOpen() {
    if (Connected()) ApplySettings();
}

bool TCommPortDriver::Connect() {
    if (Connected()) return true;
    PortHandle = serial::OpenPort(FPortName, &OpenFailure);
    if (!PortHandle) return false;
    RxHead = RxTail = 0;
    Streaming = false;
    GatherFinds = true;
    if (!ApplySettings()) {
        Disconnect();
        return false;
    }
    // Reads and writes come back at once; the loops below do all the waiting.
    serial::Timeouts t;
    t.readInterval = 1;
    t.readTotalConstant = 1;
    t.writeTotalConstant = 1;
    PortHandle->SetTimeouts(t);
    // The polling timer only runs where messages are processed at all.
    if (QAbstractEventDispatcher::instance()) NotifyWnd->start(FPollingDelay);
    return true;
}

bool TCommPortDriver::PortLost() const { return Connected() && PortHandle->Lost(); }

void TCommPortDriver::Disconnect() {
    if (!Connected()) return;
    NotifyWnd->stop();
    PortHandle->Close();
    PortHandle.reset();
    RxHead = RxTail = 0;
}

serial::LineSettings TCommPortDriver::MakeLineSettings() const {
    serial::LineSettings s;
    s.baudRate = FBaudRateValue;
    s.dtrOn = FEnableDTROnOpen;
    s.rts = FHwFlow == hfNONE ? serial::LineControl::Off
            : FHwFlow == hfRTSCTS ? serial::LineControl::Handshake
                                  : serial::LineControl::On;
    s.ctsOutputFlow = FHwFlow == hfRTSCTS;
    s.xonXoffOutput = s.xonXoffInput = FSwFlow == sfXONXOFF;
    uint32_t limit = FInBufSize / 4;
    if (GetPlatformTag() == "WNT" && GetOSVersion() >= 0x40000) limit = std::min<uint32_t>(limit, 4096);
    s.xonLimit = s.xoffLimit = limit;
    s.dataBits = static_cast<int>(FDataBits) + 5;
    static constexpr std::array kParities = {serial::Parity::None, serial::Parity::Odd, serial::Parity::Even,
                                             serial::Parity::Mark, serial::Parity::Space};
    static constexpr std::array kStops = {serial::StopBits::One, serial::StopBits::OneAndHalf,
                                          serial::StopBits::Two};
    s.parity = At(kParities, static_cast<int>(FParity));
    s.stopBits = At(kStops, static_cast<int>(FStopBits));
    s.xonChar = 17;
    s.xoffChar = 19;
    return s;
}

bool TCommPortDriver::ApplySettings() {
    if (!Connected()) return false;
    return PortHandle->ApplySettings(MakeLineSettings()) && PurgeBuffers(true, true) &&
           PortHandle->SetupQueues(FInBufSize, FOutBufSize);
}

uint8_t TCommPortDriver::GetLineStatus() {
    uint8_t lines = 0;
    if (!Connected() || !PortHandle->ModemStatus(lines)) return 0;
    return lines;
}

bool TCommPortDriver::PurgeBuffers(bool Input, bool Output) {
    if (!Connected()) return false;
    // The bytes read ahead are part of the receive queue, and go with it.
    if (Input) {
        RxHead = RxTail = 0;
        Streaming = false;
    }
    if (!PortHandle->Purge(Input, Output)) return false;
    PacketStart = -1;
    return true;
}

uint32_t TCommPortDriver::InputCount() {
    if (!Connected()) return kClosedCount;
    uint32_t in = 0, out = 0;
    const auto ahead = static_cast<uint32_t>(RxTail - RxHead);
    return PortHandle->QueueCounts(in, out) ? ahead + in : ahead;
}

uint16_t TCommPortDriver::OutputFree() {
    if (!Connected()) return kClosedCount;
    uint32_t in = 0, out = 0;
    if (!PortHandle->QueueCounts(in, out)) return 0;
    return static_cast<uint16_t>(out >= FOutBufSize ? 0 : FOutBufSize - out);
}

uint32_t TCommPortDriver::SendDataTimeout(const void* Data, uint32_t Count, uint32_t TimeoutMs) {
    if (!Connected()) return 0;
    const auto* next = static_cast<const uint8_t*>(Data);
    uint32_t written = 0;
    uint32_t start = GetTickCount();
    while (written < Count) {
        const uint16_t free = OutputFree();
        if (free > 0) {
            if (FCheckLineStatus && GetLineStatus() == 0) return written;
            std::size_t n = 0;
            PortHandle->Write(next, std::min<uint32_t>(Count - written, free), n);
            if (n >= 1) {
                written += static_cast<uint32_t>(n);
                next += n;
                start = LineActivity = GetTickCount();
                continue;
            }
        }
        if (PortHandle->Lost() || WaitsAbortedFlag) return written;
        const uint32_t elapsed = TicksSince(start);
        if (elapsed > TimeoutMs) return written;
        PortHandle->WaitWritable(ClampMs(int64_t{TimeoutMs} - elapsed + 1));
    }
    return written;
}

uint32_t TCommPortDriver::SendData(const void* Data, uint32_t Count) {
    return SendDataTimeout(Data, Count, FOutputTimeout);
}

bool TCommPortDriver::SendByte(uint8_t Value) { return SendData(&Value, 1) == 1; }

bool TCommPortDriver::SendString(const std::string& Text) {
    const uint32_t count = CheckedCast<uint32_t>(Text.size());
    return SendData(Text.data(), count) == count;
}

// Count bytes known to wait: those read ahead first, the rest from the port.
uint32_t TCommPortDriver::ReadWaiting(uint32_t Count, void* Buffer) {
    auto* out = static_cast<uint8_t*>(Buffer);
    const uint32_t ahead = TakeAhead(out, Count);
    if (ahead == Count) return ahead;
    std::size_t got = 0;
    PortHandle->Read(out + ahead, Count - ahead, got);
    return ahead + static_cast<uint32_t>(got);
}

uint32_t TCommPortDriver::TakeAhead(void* Buffer, uint32_t Count) {
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(Count, RxTail - RxHead));
    std::copy_n(RxBuffer.begin() + static_cast<std::ptrdiff_t>(RxHead), n, static_cast<uint8_t*>(Buffer));
    RxHead += n;
    return n;
}

uint32_t TCommPortDriver::ReadPort() {
    if (RxHead == RxTail) {
        RxHead = RxTail = 0;
    } else if (RxTail == RxBuffer.size()) {
        std::copy(RxBuffer.begin() + static_cast<std::ptrdiff_t>(RxHead), RxBuffer.end(), RxBuffer.begin());
        RxTail -= RxHead;
        RxHead = 0;
    }
    std::size_t got = 0;
    if (RxTail < RxBuffer.size()) PortHandle->ReadArrived(RxBuffer.data() + RxTail, RxBuffer.size() - RxTail, got);
    Streaming = got > 0;
    if (got == 0) return 0;
    RxTail += got;
    LineActivity = GetTickCount();
    return static_cast<uint32_t>(got);
}

std::span<const uint8_t> TCommPortDriver::Arrived() const {
    return {RxBuffer.data() + RxHead, RxTail - RxHead};
}

void TCommPortDriver::Take(uint32_t Count) {
    if (Count == 0) return;
    RxHead += std::min<std::size_t>(Count, RxTail - RxHead);
    ReadCount = 1;
}

TCommPortDriver::TWait TCommPortDriver::StartWait() const { return {GetTickCount(), PumpClock::now() + kPumpPeriod}; }

bool TCommPortDriver::PumpWhenDue(TWait& W) {
    if (PumpClock::now() - W.PumpMark >= kPumpPeriod) {
        W.PumpMark = PumpClock::now();
        app::ProcessMessages();
    }
    // A handler run by the pump may have closed the port, or asked that
    // nothing wait any longer.
    return Connected() && !WaitsAbortedFlag;
}

void TCommPortDriver::SleepLineTime(uint32_t Bytes, int LimitMs) const {
    if (FBaudRateValue == 0 || LimitMs <= 0) return;
    const auto line = std::chrono::microseconds(static_cast<int64_t>(Bytes) * 10000000 / FBaudRateValue);
    std::this_thread::sleep_for(std::min<std::chrono::microseconds>(line, std::chrono::milliseconds(LimitMs)));
}

// One look at the port for each wake-up: while bytes are coming and the
// reader wants several more, it sleeps their line time (up to the next pump
// or its time-out) and reads what came, once; otherwise it waits in poll()
// and reads when poll() says bytes have come. A byte that came during a
// sleep counts from the wake-up, so the time-out never ends a wait before
// the silence it allows.
bool TCommPortDriver::AwaitBytes(TWait& W, uint32_t GatherBytes, bool Known) {
    // Less than two bytes' line time is not worth a sleep: poll() wakes for the next byte.
    constexpr uint32_t kLeastGather = 2;
    for (;;) {
        if (!PumpWhenDue(W)) return false;
        // No room for more: what has been read ahead is to be taken first.
        if (RxHead == 0 && RxTail == RxBuffer.size()) return true;
        const uint32_t elapsed = TicksSince(W.Start);
        const int untilTimeout = ClampMs(int64_t{FInputTimeout} - elapsed + 1);
        const int untilPump = MsCeil(W.PumpMark + kPumpPeriod - PumpClock::now());
        if (Streaming && (Known || GatherFinds) && GatherBytes >= kLeastGather) {
            SleepLineTime(GatherBytes, std::min(untilTimeout, untilPump));
            GatherBytes = 0;
            // Nothing in that time: the line has paused, or brings its bytes
            // in bursts; poll() waits for them.
            if (ReadPort() > 0) break;
            if (!Known) GatherFinds = false;
            continue;
        }
        if (W.Readable) {
            const uint32_t got = ReadPort();
            if (got > 0) {
                if (got <= kLeastGather) GatherFinds = true;
                break;
            }
            // A wait that saw bytes the read then did not find: give the line
            // discipline a moment rather than asking again at once.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (elapsed > FInputTimeout) return false;
        // Sleep in poll() until bytes come, the time-out is over or the next pump is due.
        W.Readable = PortHandle->WaitReadable(std::min(untilTimeout, untilPump));
        // Nothing more comes from a device that has gone away.
        if (!W.Readable && PortHandle->Lost()) return false;
    }
    W.Readable = false;
    W.Start = GetTickCount();
    return true;
}

bool TCommPortDriver::AwaitMore(uint32_t GatherBytes) {
    if (!Connected() || WaitsAbortedFlag) return false;
    const TReading reading(*this);
    TWait wait = StartWait();
    return AwaitBytes(wait, GatherBytes, false);
}

// Each read takes what the line has brought (one read of the port fills
// the read-ahead buffer, and lines and blocks are cut from it). A reader
// that has part of its bytes lets all but the last of the rest gather
// while it sleeps their line time, and then waits for the last in poll():
// it wakes as that byte comes, not at the end of a sleep that may run late.
uint32_t TCommPortDriver::ReadData(void* Buffer, uint32_t Count) {
    if (!Connected()) return 0;
    const TReading reading(*this);
    auto* next = static_cast<uint8_t*>(Buffer);
    uint32_t total = 0;
    TWait wait = StartWait();
    while (total < Count && !WaitsAbortedFlag) {
        const uint32_t n = TakeAhead(next, Count - total);
        if (n > 0) {
            total += n;
            ReadCount = total;
            next += n;
            continue;
        }
        if (!AwaitBytes(wait, total > 0 ? Count - total - 1 : 0, true)) break;
    }
    return total;
}

void TCommPortDriver::DrainInput(uint32_t QuietMs, uint32_t LimitMs) {
    if (!Connected()) return;
    const TReading reading(*this);
    const uint32_t start = GetTickCount();
    while (!PortHandle->Lost() && TicksSince(start) < LimitMs) {
        RxHead = RxTail = 0;
        if (ReadPort() > 0) continue;
        const uint32_t quiet = TicksSince(LineActivity);
        if (quiet >= QuietMs) return;
        PortHandle->WaitReadable(ClampMs(std::min<int64_t>(QuietMs - quiet, int64_t{LimitMs} - TicksSince(start))));
    }
    RxHead = RxTail = 0;
}

bool TCommPortDriver::ReadByte(uint8_t& Value) {
    uint8_t b = 0;
    if (ReadData(&b, 1) != 1) return false;
    Value = b;
    return true;
}

void TCommPortDriver::TimerWndProc() {
    if (!Connected() || PollingPause > 0) return;
    const uint32_t waiting = InputCount();
    if (FPacketSize > 0) {
        PollPackets(waiting);
        return;
    }
    if (waiting == 0) return;
    // More than the buffer holds is taken over several ticks, never past its end.
    const uint32_t n = ReadWaiting(std::min<uint32_t>(waiting, static_cast<uint32_t>(InBuffer.size())), InBuffer.data());
    if (n > 0 && OnReceiveData) OnReceiveData(this, InBuffer.data(), n);
}

void TCommPortDriver::PollPackets(uint32_t Waiting) {
    const auto size = static_cast<uint32_t>(FPacketSize);
    const uint32_t now = GetTickCount();
    if (Waiting < size) {
        if (FPacketTimeout > 0 && PacketStart != -1 &&
            static_cast<int32_t>(now - static_cast<uint32_t>(PacketStart)) > FPacketTimeout) {
            const uint32_t n = ReadWaiting(Waiting, InBuffer.data());
            if (n > 0 && FPacketMode == pmPass && OnReceivePacket) OnReceivePacket(this, InBuffer.data(), n);
            PacketStart = -1;
        } else if (Waiting > 0 && PacketStart == -1) {
            PacketStart = now;
        }
        return;
    }
    while (Waiting >= size && Connected()) {
        if (ReadWaiting(size, InBuffer.data()) < size) return;  // the device failed
        if (OnReceivePacket) OnReceivePacket(this, InBuffer.data(), size);
        // The rest began to arrive one packet's line time after this packet.
        const uint32_t base = PacketStart == -1 ? now : static_cast<uint32_t>(PacketStart);
        PacketStart = static_cast<uint32_t>(base + PacketMsAt(FBaudRateValue, size));
        Waiting -= size;
        if (Waiting == 0) PacketStart = -1;
    }
}
