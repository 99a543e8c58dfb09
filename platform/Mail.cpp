/*
 * Sends or composes mail through external programs. Send builds a full MIME message and pipes it
 * to a sendmail-style program under a time limit, while Compose passes the subject, body,
 * attachment paths and a mailto URI to the helper that ComposeProgram names. Recipients go through
 * PlainAddress first, so every address is checked before anything runs. FormatMime writes LF line
 * ends, turns non-ASCII headers into UTF-8 encoded words, and places attachments as base64 after
 * the text in multipart/mixed. Both waits are atomics read at each call.
 */
#include "platform/Mail.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>

#include "platform/Shell.h"
#include "platform/StrUtils.h"

namespace mail {
namespace {

// How long a compose helper may take to hand the message over; past that it
// is taken to have become the mail program, which runs on. And how long the
// sending program may take to accept a message.
std::atomic<long long> g_composeWaitMs{3000};
std::atomic<long long> g_sendWaitMs{60000};

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Breaks the encoding into lines of at most 76 characters, each ending in LF; empty bytes give "".
std::string Base64Lines(const std::string& bytes) {
    const QByteArray encoded = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64();
    std::string out;
    for (qsizetype at = 0; at < encoded.size(); at += 76) out += encoded.mid(at, 76).toStdString() + "\n";
    return out;
}

// A header text: as it is when plain ASCII, else an encoded word.
std::string HeaderText(const std::string& text) {
    if (IsAscii(text)) return text;
    // The whole text becomes one base64 encoded word, e.g. "ä" becomes "=?UTF-8?B?w6Q=?=".
    return "=?UTF-8?B?" + QByteArray(text.data(), static_cast<qsizetype>(text.size())).toBase64().toStdString() + "?=";
}

std::string Mailbox(const Recipient& r) {
    // Only the address is written when there is no name or the name is the address itself.
    if (r.name.empty() || r.name == r.address) return r.address;
    std::string name;
    if (IsAscii(r.name)) {
        name = "\"";
        for (char c : r.name) {
            // Quotes and backslashes are escaped and CR and LF are dropped, so a name cannot leave
            // its quotes or break the header line.
            if (c == '"' || c == '\\') name += '\\';
            if (c != '\r' && c != '\n') name += c;
        }
        name += "\"";
    } else {
        name = HeaderText(r.name);
    }
    return name + " <" + r.address + ">";
}

bool IsToken(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // Applied to the type before "/": printable ASCII without the MIME special characters.
        return u > 0x20 && u < 0x7F && std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
    });
}

// A file name parameter: quoted when plain, else in the extended form.
std::string NameParameter(const std::string& key, const std::string& value) {
    const bool plain = IsAscii(value) && std::all_of(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\' && c != 0x7F;
    });
    if (plain) return key + "=\"" + value + "\"";
    // A name that is not plain is written as percent-encoded UTF-8, e.g. "ä.txt" gives
    // filename*=UTF-8''%C3%A4.txt.
    return key + "*=UTF-8''" + QUrl::toPercentEncoding(Q(value)).toStdString();
}

bool PlainBody(const std::string& body) {
    std::size_t line = 0;
    for (char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line = 0;
            continue;
        }
        // A byte of 0x80 or above, a control other than tab, DEL, or a line longer than 900
        // characters makes the body go out as base64 instead of 7bit.
        if (u >= 0x80 || (u < 0x20 && c != '\t') || u == 0x7F || ++line > 900) return false;
    }
    return true;
}

// Turns CRLF and a lone CR into LF, so "a\r\nb\rc" becomes "a\nb\nc".
std::string WithLf(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::string FileNameOf(const Attachment& a) {
    if (!a.displayName.empty()) return a.displayName;
    const std::size_t slash = a.path.rfind('/');
    return slash == std::string::npos ? a.path : a.path.substr(slash + 1);
}

// The desktop's MIME database by name and content; without one (a bare
// system, or tests with private XDG folders) a WAV image is still named so.
std::string ContentType(const QMimeDatabase& types, const std::string& name, const std::string& bytes) {
    const QByteArray head(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 4096)));
    const QMimeType type = types.mimeTypeForFileNameAndData(Q(name), head);
    if (type.isValid() && !type.isDefault() && type.name() != "application/octet-stream") return type.name().toStdString();
    // RIFF at offset 0 and WAVE at offset 8 mark a WAV file when the database gives no specific
    // type.
    if (bytes.size() >= 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WAVE") == 0) return "audio/x-wav";
    return "application/octet-stream";
}

std::optional<std::vector<Recipient>> PlainRecipients(const std::vector<Recipient>& to) {
    std::vector<Recipient> out;
    for (const auto& r : to) {
        auto address = PlainAddress(r.address);
        if (!address) return std::nullopt;
        // A name that equals the raw address is replaced by the plain address, so Mailbox later
        // writes the address alone.
        out.push_back({r.name == r.address ? *address : r.name, *address});
    }
    return out;
}

// Writes Data to the non-blocking Fd until all of it is written, the reader
// has gone, or Limit has passed. A reader that has gone raises SIGPIPE on the
// write: it is held back in this thread meanwhile and taken back, so that it
// never ends the program.
void WriteUntil(int Fd, std::string_view Data, std::chrono::steady_clock::time_point Limit) {
    sigset_t pipe, saved, pending;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // With SIGPIPE blocked, writing to a pipe whose reader has gone fails with EPIPE, and the
    // errno check below ends the loop.
    pthread_sigmask(SIG_BLOCK, &pipe, &saved);
    sigpending(&pending);
    // A SIGPIPE that was already pending before this call is left alone; only the ones raised here
    // are drained.
    const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
    while (!Data.empty()) {
        const ssize_t n = ::write(Fd, Data.data(), Data.size());
        if (n > 0) {
            Data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write or any error other than EAGAIN, EPIPE included, stops writing. On
        // EAGAIN the loop waits below for room until Limit.
        if (n >= 0 || errno != EAGAIN) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(Limit - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{Fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
    if (!pendingBefore) {
        const timespec none{};
        // A zero timeout takes each pending SIGPIPE without waiting, before the old mask is
        // restored.
        while (sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

std::string SendmailProgram() {
    const char* p = std::getenv("PELLOW_SENDMAIL");
    return p && *p ? p : "/usr/sbin/sendmail";
}

std::string ComposeProgram() { return shell::FindOnPath("xdg-email"); }

bool Available() { return shell::IsExecutableFile(SendmailProgram()) || !ComposeProgram().empty(); }

std::optional<std::string> PlainAddress(const std::string& Address) {
    std::string a = Address;
    // A leading "SMTP:" prefix, as SameText matches it, is dropped first.
    if (a.size() >= 5 && SameText(a.substr(0, 5), "SMTP:")) a = a.substr(5);
    if (a.empty()) return std::nullopt;
    for (char c : a) {
        const auto u = static_cast<unsigned char>(c);
        // Blanks, controls and the address specials are refused, so "Name <x>" or a list is
        // rejected whole instead of being passed into a header or a command line.
        if (u <= 0x20 || u == 0x7F || std::string_view("<>(),;:\\\"[]").find(c) != std::string_view::npos) return std::nullopt;
    }
    return a;
}

std::string FormatMime(const std::string& Subject, const std::string& Body, const std::vector<Recipient>& To,
                       const std::vector<Part>& Parts, const std::string& Date, const std::string& Boundary) {
    std::string m;
    if (!To.empty()) {
        m += "To: ";
        // Further recipients go on continuation lines, with a comma, LF and a blank between them.
        for (std::size_t i = 0; i < To.size(); ++i) m += (i ? ",\n " : "") + Mailbox(To[i]);
        m += "\n";
    }
    const std::string subject = WithLf(Subject);
    // Only the first line of the subject is kept, so a line break cannot add a header.
    m += "Subject: " + HeaderText(subject.substr(0, subject.find('\n'))) + "\n";
    if (!Date.empty()) m += "Date: " + Date + "\n";
    m += "MIME-Version: 1.0\n";
    const std::string body = WithLf(Body);
    const bool plain = PlainBody(body);
    std::string text = "Content-Type: text/plain; charset=UTF-8\n";
    // The line end after plain text belongs to the boundary that follows.
    text += plain ? "Content-Transfer-Encoding: 7bit\n\n" + body + "\n"
                  : "Content-Transfer-Encoding: base64\n\n" + Base64Lines(body);
    // Without attachments, the text part's headers follow the top-level headers directly and make
    // a single-part message.
    if (Parts.empty()) return m + text;
    m += "Content-Type: multipart/mixed; boundary=\"" + Boundary + "\"\n\n";
    m += "--" + Boundary + "\n" + text;
    for (const auto& p : Parts) {
        // The type is kept only when its part before "/" is a token; otherwise the part falls back
        // to application/octet-stream.
        const std::string type = IsToken(p.contentType.substr(0, p.contentType.find('/'))) ? p.contentType
                                                                                           : "application/octet-stream";
        m += "--" + Boundary + "\n";
        m += "Content-Type: " + type + "; " + NameParameter("name", p.fileName) + "\n";
        m += "Content-Transfer-Encoding: base64\n";
        m += "Content-Disposition: attachment; " + NameParameter("filename", p.fileName) + "\n\n";
        m += Base64Lines(p.bytes);
    }
    m += "--" + Boundary + "--\n";
    return m;
}

Result Compose(const Message& M) {
    const std::string helper = ComposeProgram();
    if (helper.empty()) return Result::NoRoute;
    const auto to = PlainRecipients(M.to);
    if (!to) return Result::BadRecipient;
    std::vector<std::string> args = {"--utf8", "--subject", M.subject, "--body", M.body};
    for (const auto& a : M.attachments) {
        // Attachments are read only to check that they can be; the helper gets their paths.
        if (!ReadAll(a.path)) return Result::BadAttachment;
        args.push_back("--attach");
        args.push_back(a.path);
    }
    // Addresses go in as one mailto URI, so that none can pass for an option.
    if (!to->empty()) {
        std::string uri = "mailto:";
        for (std::size_t i = 0; i < to->size(); ++i)
            uri += (i ? "," : "") + QUrl::toPercentEncoding(Q((*to)[i].address), "@").toStdString();
        args.push_back(uri);
    }
    const shell::HelperResult run = shell::RunHelper(helper, args, ComposeWait());
    if (!run.started) return Result::NoRoute;
    // A helper that is still running when the wait ends counts as Done.
    return !run.ended || run.exitCode == 0 ? Result::Done : Result::Failed;
}

Result Send(const Message& M) {
    const std::string program = SendmailProgram();
    if (!shell::IsExecutableFile(program)) return Result::NoRoute;
    const auto to = PlainRecipients(M.to);
    // -t takes the recipients from the headers, so a message without any recipient is refused
    // here.
    if (!to || to->empty()) return Result::BadRecipient;
    std::vector<Part> parts;
    QMimeDatabase types;
    for (const auto& a : M.attachments) {
        auto bytes = ReadAll(a.path);
        if (!bytes) return Result::BadAttachment;
        const std::string type = ContentType(types, FileNameOf(a), *bytes);
        parts.push_back({FileNameOf(a), type, std::move(*bytes)});
    }
    std::string boundary;
    // A new boundary is drawn until it does not occur in the body as it will be written.
    do {
        boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
    } while (WithLf(M.body).find(boundary) != std::string::npos);
    const std::string date = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString();
    const std::string text = FormatMime(M.subject, M.body, *to, parts, date, boundary);

    // The message goes in on the program's standard input, a pipe of its own;
    // its output and errors go where ours go.
    int input[2];
    // The write end is made non-blocking so that WriteUntil can stop at the limit.
    if (::pipe2(input, O_CLOEXEC) != 0) return Result::NoRoute;
    ::fcntl(input[1], F_SETFL, ::fcntl(input[1], F_GETFL) | O_NONBLOCK);
    // -t: the recipients come from the headers; -i: a line of one dot is text.
    const pid_t pid = shell::Spawn({program, "-i", "-t"}, input[0]);
    ::close(input[0]);
    // With our read end closed, a program that exits makes further writes fail with EPIPE; a
    // failed spawn closes the write end too.
    if (pid < 0) {
        ::close(input[1]);
        return Result::NoRoute;
    }
    // One deadline covers both writing the message and waiting for the program to end.
    const auto limit = std::chrono::steady_clock::now() + SendWait();
    WriteUntil(input[1], text, limit);
    ::close(input[1]);
    // The write end is closed before waiting, so the program sees end of input.
    const shell::HelperResult run = shell::AwaitHelper(pid, limit);
    // Past the deadline the program is killed and reaped below, and the send counts as Failed.
    if (run.ended) return run.exitCode == 0 ? Result::Done : Result::Failed;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return Result::Failed;
}

std::chrono::milliseconds ComposeWait() { return std::chrono::milliseconds(g_composeWaitMs.load()); }
std::chrono::milliseconds SendWait() { return std::chrono::milliseconds(g_sendWaitMs.load()); }
// Each Compose or Send reads the current value once, so a change affects only later calls.
void SetComposeWait(std::chrono::milliseconds Wait) { g_composeWaitMs = Wait.count(); }
void SetSendWait(std::chrono::milliseconds Wait) { g_sendWaitMs = Wait.count(); }

}  // namespace mail
