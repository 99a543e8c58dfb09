/*
 * Talks to a message modem over the serial port named in Murmel's settings and moves its two
 * announcements between the modem and files. opencom either reuses a port left open, dropping what
 * waits in it, or opens and configures one and has WakeModem send its commands, first under the
 * echo time-outs and then under the standard set. ReadPage and file2modem close the port only
 * after they succeed, and PlayMessage closes it whenever it opened it, so a failed exchange leaves
 * m_hCom open for the next call. Each reply is checked by one read of exactly the expected bytes,
 * and the GSM framing is left to the page and file helpers.
 */
#include "echolet/EcholetCom.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/App.h"
#include "platform/Files.h"
#include "platform/Ui.h"
#include "voice/PortSettings.h"

namespace echolet {

namespace {

// ReadReply matches replies byte for byte, the CR LF framing included, so it reads 6 bytes for OK
// and 11 for CONNECT.
constexpr std::string_view kOk = "\r\nOK\r\n";
constexpr std::string_view kConnect = "\r\nCONNECT\r\n";
// WakeModem sends ATE0 at most this many times before it gives up.
constexpr int kEchoTries = 3;
// What is read and thrown away after an answer that was not the OK.
constexpr std::size_t kEchoDiscard = 98;
// A page comes in kPageSize / kBlockSize = 32768 / 512 = 64 block reads.
constexpr std::size_t kBlockSize = 512;
// A page that comes short or with a wrong sum is asked for again while retries count down from 5
// to 0, so it is requested six times in all.
constexpr int kPageRetries = 5;
// These are seconds of reply wait, for the OK after an upload and for the end of playing;
// ReadReply turns them into a reply time-out set.
constexpr int kUploadWait = 10;
constexpr int kPlayWait = 20;

const char* const kGsmFilter = "GSM-Files (*.gsm)|*.gsm";

// The same spec serves both the save and the open dialogs for messages.
ui::FileSpec GsmFileSpec() {
    ui::FileSpec spec;
    spec.filter = kGsmFilter;
    spec.defaultExt = "gsm";
    return spec;
}

}  // namespace

void EcholetMessage(const std::string& Text, ui::Icon Icon) {
    ui::MessageSpec spec;
    spec.text = Text;
    spec.caption = app::Title();
    spec.icon = Icon;
    ui::MessageBox(spec);
}

// Each read field gets Seconds times replySecondMs, so a 20-second wait gives 20000 ms with the
// defaults; the write fields keep their own values.
serial::Timeouts TComTimeouts::Reply(int Seconds) const {
    const uint32_t ms = static_cast<uint32_t>(Seconds) * replySecondMs;
    return {ms, ms, ms, replyWriteMultiplier, replyWriteConstant};
}

// Only a busy port, whose holders are named when they are known, and a missing port add a clause;
// any other reason gives the bare sentence.
std::string PortFailureText(const std::string& Port, const serial::OpenFailure& Why) {
    std::string text = "The port " + Port + " could not be opened";
    if (Why.reason == serial::OpenFailure::Reason::Busy)
        text += ": it is in use by " + (Why.holders.empty() ? std::string("another program") : Why.holders);
    else if (Why.reason == serial::OpenFailure::Reason::NoPort)
        text += ": there is no such port";
    return text + ".\nEcholet uses the port of Murmel's options.";
}

// Reading stops at the first non-digit, so "57600 8N1" gives 57600 and "x9600" gives 0. Each step
// is capped at the uint32_t maximum, so a long run of digits saturates instead of wrapping.
uint32_t BaudOf(const std::string& Text) {
    uint64_t v = 0;
    for (char c : Text) {
        if (c < '0' || c > '9') break;
        v = std::min<uint64_t>(v * 10 + static_cast<uint64_t>(c - '0'), std::numeric_limits<uint32_t>::max());
    }
    return static_cast<uint32_t>(v);
}

CEcholetCom::~CEcholetCom() { closecom(); }

// A write that stops short is not continued, and having no port counts as a failure.
bool CEcholetCom::Send(std::string_view Bytes) {
    std::size_t written = 0;
    return m_hCom && m_hCom->Write(Bytes.data(), Bytes.size(), written) && written == Bytes.size();
}

// Got starts at 0, so having no port reports no bytes. A read that succeeds may still bring fewer
// than Count bytes, which callers check through Got.
bool CEcholetCom::ReadExactly(uint8_t* Buffer, std::size_t Count, std::size_t& Got) {
    Got = 0;
    return m_hCom && m_hCom->Read(Buffer, Count, Got);
}

int CEcholetCom::opencom() {
    if (m_hCom && m_hCom->Lost()) {
        // The modem went with its port (unplugged, switched off): this port
        // never works again, and the name may lead to a modem plugged in anew.
        closecom();
    }
    if (m_hCom) {
        // Left open by a failed exchange: what is still to come of its reply
        // is no answer to the next command.
        m_hCom->Purge(true, false);
        return 1;
    }
    // The settings are read on every fresh open, so a change to Murmel's options takes effect at
    // the next open.
    const voice::PortSettings settings = voice::ReadMurmelPortSettings();
    serial::OpenFailure why;
    serial::PortPtr port = serial::OpenPort(settings.port, &why);
    if (!port) {
        // The one failure the user can mend: a word instead of a button
        // that does nothing.
        EcholetMessage(PortFailureText(settings.port, why), ui::IconError);
        return 0;
    }
    m_hCom = std::move(port);
    // The line is always 8N1; only the speed comes from the settings text.
    serial::LineSettings line;
    line.baudRate = BaudOf(settings.baudrate);
    line.dataBits = 8;
    line.parity = serial::Parity::None;
    line.stopBits = serial::StopBits::One;
    // A failure from here on returns 0 with m_hCom already set, so the next opencom goes on with
    // this port as it is.
    if (!m_hCom->ApplySettings(line)) return 0;
    if (!m_hCom->SetTimeouts(timeouts.echo)) return 0;
    return WakeModem();
}

int CEcholetCom::WakeModem() {
    for (int tries = 1;; ++tries) {
        if (!Send("ATE0\r\n")) return 0;
        if (ReadReply(kOk, 0)) break;
        if (tries == kEchoTries) return 0;
        // The echo of the command (and what else came) goes before the next try.
        uint8_t discard[kEchoDiscard];
        std::size_t got = 0;
        ReadExactly(discard, sizeof discard, got);
    }
    // Reads switch to the standard set only once the echo is off; the later commands and a
    // ReadReply with Seconds 0 read under this set.
    if (!m_hCom->SetTimeouts(timeouts.standard)) return 0;
    if (!Send("AT&F1&B1E0Q0V1\r\n") || !ReadReply(kOk, 0)) return 0;
    if (!Send("AT+MCS=1\r\n") || !ReadReply(kOk, 0)) return 0;
    return 1;
}

void CEcholetCom::closecom() {
    if (!m_hCom) return;
    m_hCom->Close();
    m_hCom.reset();
}

// With Seconds 0 the read uses whatever set is in force. Otherwise the reply set covers this one
// read, and the standard set comes back even after a mismatch. Fewer bytes than Expected count as
// a mismatch.
int CEcholetCom::ReadReply(std::string_view Expected, int Seconds) {
    if (!m_hCom) return 0;
    if (Seconds != 0 && !m_hCom->SetTimeouts(timeouts.Reply(Seconds))) return 0;
    std::string got(Expected.size(), '\0');
    std::size_t n = 0;
    if (!ReadExactly(reinterpret_cast<uint8_t*>(got.data()), got.size(), n)) return 0;
    const bool matched = n == Expected.size() && got == Expected;
    if (Seconds != 0 && !m_hCom->SetTimeouts(timeouts.standard)) return 0;
    return matched ? 1 : 0;
}

// The exchange is the command with the page number, then two hexadecimal checksum characters, the
// 64 blocks and a closing OK.
int CEcholetCom::ReadPage(TMessage Message, uint8_t* Buffer) {
    if (!opencom()) return 0;
    char command[24];
    std::snprintf(command, sizeof command, "AT+MTP=%d\r\n", PageOf(Message));
    for (int retries = kPageRetries;; --retries) {
        if (!Send(command)) return 0;
        uint8_t hex[2];
        std::size_t got = 0;
        // A short checksum read fails at once, without a retry.
        if (!ReadExactly(hex, 2, got) || got < 2) return 0;
        const uint8_t checksum = ParseChecksum(static_cast<char>(hex[0]), static_cast<char>(hex[1]));
        bool whole = true;
        // This stops at the first short block; the rest of that page is left unread before the
        // command goes out again.
        for (std::size_t k = 0; k < kPageSize / kBlockSize && whole; ++k) {
            if (!ReadExactly(Buffer + k * kBlockSize, kBlockSize, got)) return 0;
            whole = got == kBlockSize;
        }
        if (whole) {
            if (!ReadReply(kOk, 0)) return 0;
            // The sum is checked only after the OK, so a wrong sum retries, while a missing OK
            // fails outright.
            if (PageSum(Buffer, kPageSize) == checksum) {
                closecom();
                return 1;
            }
        }
        if (retries == 0) return 0;
    }
}

int CEcholetCom::modem2file(TMessage Message) {
    std::vector<uint8_t> page;
    {
        // The wait cursor lasts only through the page read; its scope ends before any box or file
        // dialog.
        ui::WaitCursor wait;
        // The two bytes beyond the page give GsmFileOfPage room for the DLE ETX it appends.
        page.resize(kPageSize + 2);
        if (!ReadPage(Message, page.data())) return 0;
    }
    const std::size_t limit = LimitOf(Message);
    // An unwritten page, all 0xFF up to the message's limit, returns 1 after the box.
    if (PageIsEmpty(page.data(), limit)) {
        EcholetMessage("No message stored.", ui::IconWarning);
        return 1;
    }
    const auto chosen = ui::SaveFile(GsmFileSpec());
    if (!chosen) return 1;
    // Written whole: a failed save leaves the greeting of that name as it was.
    const std::size_t n = GsmFileOfPage(page.data(), limit);
    return files::ReplaceFile(*chosen, std::string_view(reinterpret_cast<const char*>(page.data()), n)) ? 1 : 0;
}

int CEcholetCom::file2modem(TMessage Message) {
    const auto chosen = ui::OpenFile(GsmFileSpec());
    if (!chosen) return 1;
    std::ifstream in(*chosen, std::ios::binary);
    if (!in) return 0;
    // At most kMaxFileRead bytes are read, so a longer file is cut there without a word.
    std::vector<uint8_t> file(kMaxFileRead);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    file.resize(static_cast<std::size_t>(in.gcount()));
    in.close();
    const std::vector<uint8_t> data = ShieldFile(file.data(), file.size());
    // Shielding doubles every DLE, so the limit is checked on the bytes that will be sent rather
    // than on the file.
    if (data.size() > LimitOf(Message)) {
        EcholetMessage("Message too long.", ui::IconError);
        return 0;
    }
    ui::WaitCursor wait;
    if (!opencom()) return 0;
    // The argument is 0 for the outgoing message and 1 for the memory-full one, and the data goes
    // out only after CONNECT.
    if (!Send(Message == TMessage::Outgoing ? "AT+MVC=0\r\n" : "AT+MVC=1\r\n") || !ReadReply(kConnect, 0)) return 0;
    if (!Send(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()))) return 0;
    if (!Send("AT\r\n") || !ReadReply(kOk, kUploadWait)) return 0;
    closecom();
    return 1;
}

void CEcholetCom::PlayMessage(TMessage Message) {
    if (!opencom()) return;
    ui::WaitCursor wait;
    // The call waits up to kPlayWait seconds for a single CR and ignores whether it came; the port
    // is closed in any case.
    if (Send(Message == TMessage::Outgoing ? "AT+MVP=0\r\n" : "AT+MVP=255\r\n")) ReadReply("\r", kPlayWait);
    closecom();
}

}  // namespace echolet
