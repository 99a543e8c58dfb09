#include "murmel/ModemDialogue.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "murmel/DebugLog.h"
#include "murmel/ModemReplies.h"
#include "murmel/MurmelProfile.h"
#include "murmel/WorkerMessages.h"

namespace murmel {

namespace {

constexpr std::size_t kLongestLine = 4096;
// What a broken-off transfer can leave on the line: the rest of a page and
// the whole of the page asked again behind it, each with its checksum and OK.
constexpr std::size_t kMostLeft = 2 * (32768 + 2 + 6);
// A run ended in the middle of the dialogue: the modem may still be sending.
std::atomic<bool> g_lineUnsettled{false};
// The receive buffer of a terminal line, which stands for the driver's
// receive queue the port properties name.
constexpr long kReceiveQueue = 4096;

[[noreturn]] void Fail(int code) { throw RunEnd{code}; }

}  // namespace

WorkerTimeouts& Timeouts() {
    static WorkerTimeouts timeouts;
    return timeouts;
}

int ReadReply(serial::Port& Port, const char* Expected) {
    char buffer[100];
    const std::size_t count = std::strlen(Expected);
    if (count > sizeof buffer) return 0;
    std::size_t got = 0;
    if (!Port.Read(buffer, count, got)) return 0;
    return got == count && std::memcmp(buffer, Expected, count) == 0 ? 1 : 0;
}

void requirereply(serial::Port& Port, const char* Expected) {
    if (!ReadReply(Port, Expected)) Fail(ErrorModem);
}

void sendcommand(serial::Port& Port, const std::string& Command) {
    std::size_t written = 0;
    if (!Port.Write(Command.data(), Command.size(), written) || written != Command.size()) Fail(ErrorModem);
}

std::string readsome(serial::Port& Port, std::size_t Count) {
    std::string text(Count, '\0');
    std::size_t got = 0;
    if (!Port.Read(text.data(), Count, got)) Fail(ErrorModem);
    text.resize(got);
    return text;
}

std::string readline(serial::Port& Port, std::size_t Keep, std::size_t& Length) {
    std::string line;
    Length = 0;
    for (;;) {
        char c = 0;
        std::size_t got = 0;
        if (!Port.Read(&c, 1, got) || got != 1 || Length == kLongestLine) Fail(ErrorModem);
        ++Length;
        if (line.size() < Keep) line += c;
        if (c == '\n') return line;
    }
}

namespace {

std::mutex g_inUseLock;
std::string g_inUse;

void NotePortInUse(const serial::OpenFailure& Why) {
    std::string note;
    if (Why.reason == serial::OpenFailure::Reason::Busy)
        note = "\n\nThe port is in use by " + (Why.holders.empty() ? std::string("another program") : Why.holders) + ".";
    std::lock_guard<std::mutex> guard(g_inUseLock);
    g_inUse = note;
}

}  // namespace

std::string PortInUseNote() {
    std::lock_guard<std::mutex> guard(g_inUseLock);
    return g_inUse;
}

void drainline(serial::Port& Port) {
    const serial::Timeouts standard = Timeouts().standard;
    // Each read ends after the read interval without a byte.
    serial::Timeouts quiet = standard;
    quiet.readTotalMultiplier = 0;
    quiet.readTotalConstant = standard.readInterval;
    if (!Port.SetTimeouts(quiet)) Fail(ErrorModem);
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<long long>(standard.readTotalMultiplier) * kMostLeft +
                                                 standard.readTotalConstant);
    std::size_t dropped = 0;
    char buffer[512];
    for (;;) {
        std::size_t got = 0;
        if (!Port.Read(buffer, sizeof buffer, got)) Fail(ErrorModem);
        dropped += got;
        if (got == 0 || dropped >= kMostLeft || std::chrono::steady_clock::now() >= until) break;
    }
    if (!Port.SetTimeouts(standard)) Fail(ErrorModem);
    DebugLog("   Leitung ruhig, %li Bytes verworfen.", static_cast<long>(dropped));
}

void ForgetBrokenRun() { g_lineUnsettled = false; }

serial::PortPtr setupport() {
    const std::string name = GetProfileString(kOptions, "Port", kWorkerPort);
    const std::string speedText = GetProfileString(kOptions, "Baudrate", kWorkerBaudrate);
    const long speed = DecimalAt(speedText, 0);
    DebugLog("   Port: %s, Baudrate: %li", name.c_str(), speed);
    serial::OpenFailure why;
    serial::PortPtr port = serial::OpenPort(name, &why);
    NotePortInUse(why);
    if (!port) Fail(ErrorCom);
    if (DebugSwitch()) {
        uint32_t in = 0, out = 0;
        if (!port->QueueCounts(in, out)) Fail(ErrorCom);
        DebugLog("   (Inputbuffer: %li)", kReceiveQueue);
    }
    // The speed and 8N1; flow control, DTR and RTS stay as the port has them.
    serial::LineSettings settings;
    if (!port->ReadSettings(settings)) Fail(ErrorCom);
    settings.baudRate = static_cast<uint32_t>(speed);
    settings.dataBits = 8;
    settings.parity = serial::Parity::None;
    settings.stopBits = serial::StopBits::One;
    if (!port->ApplySettings(settings) || !port->SetTimeouts(Timeouts().standard)) Fail(ErrorCom);
    DebugLog("   Port geöffnet.");
    // The run before broke off inside a reply: its rest is no answer to ours.
    if (g_lineUnsettled.exchange(false)) drainline(*port);
    sendcommand(*port, "ATE0\r\n");
    readsome(*port, 100);
    sendcommand(*port, "AT&F1&B1E0Q0V1\r\n");
    requirereply(*port, "\r\nOK\r\n");
    sendcommand(*port, "AT+MCS=1\r\n");
    requirereply(*port, "\r\nOK\r\n");
    DebugLog("   Modem initialisiert.");
    return port;
}

void erasememory(serial::Port& Port) {
    DebugLog("   Modemspeicher löschen.");
    PostToMainWindow(WM_DELETINGMEMORY, 0, 0);
    if (!Port.SetTimeouts(Timeouts().erase)) Fail(ErrorModem);
    sendcommand(Port, "AT+MEM\r\n");
    requirereply(Port, "\r\nOK\r\n");
    PostToMainWindow(WM_NEWMESSAGES, GetProfileInt(kOptions, "Counter", 1) - 1LL, 255);
    WriteProfileString(kModem, "Identstring", "Deleted");
    DebugLog("   Modemspeicher gelöscht.");
}

void runworker(const char* BeginText, const std::function<void(serial::PortPtr& Port)>& Body) {
    DebugLog(" ");
    DebugLog("%s", BeginText);
    serial::PortPtr port;
    int code = NoError;
    try {
        Body(port);
    } catch (const RunEnd& end) {
        code = end.code;
    } catch (const std::bad_alloc&) {
        code = ErrorMemory;
    } catch (const std::exception& e) {
        // Nothing the dialogue does should raise; should it, the modem counts as not answering.
        DebugLog("   Fehler: %s", e.what());
        code = ErrorModem;
    }
    if (code == ErrorModem) g_lineUnsettled = true;
    DebugLog("   Ergebnis: %i", code);
    PostToMainWindow(WM_THREADERROR, 0, code);
    if (port) port->Close();
    DebugLog("Thread beenden.");
}

}  // namespace murmel
