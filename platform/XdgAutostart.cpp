/*
 * Mirrors the string values of a hive's Run key as .desktop files in that hive's XDG autostart
 * folder. RunArguments splits each command, and ExecLineOf writes it as an Exec value, either
 * directly or wrapped in /bin/sh -c when some argument cannot be written there literally.
 * EntryText adds Name, TryExec and a marker line naming the hive. Sync writes only entries whose
 * text differs, and deletes .desktop files that carry this hive's marker but match no value. It
 * gathers its failures into one exception. OnRegistryChange runs Sync for HKCU and HKLM changes
 * that concern the Run key.
 */
#include "platform/XdgAutostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QStringDecoder>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/StrUtils.h"
#include "platform/UserDirs.h"
#include "platform/wholefile/WholeFile.h"

namespace xdgautostart {
namespace {

using registry::THive;

constexpr const char* kMarkKey = "X-Pellow-Run=";

}  // namespace

// Desktop-file string escapes: "a\b" becomes "a\\b", a line break becomes backslash n. Only the
// first of several leading blanks becomes "\s".
std::string EscapedValue(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    // A leading blank would be taken for the space around "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// Decoding through QString turns invalid UTF-8 into replacement characters, so Name always holds
// valid UTF-8 even when the value name does not.
std::string DisplayValue(const std::string& Text) {
    return EscapedValue(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())).toStdString());
}

std::string ExecArgument(const std::string& arg, bool quote) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    if (arg.empty() || arg.find_first_of(reserved) != std::string::npos) quote = true;
    std::string out = quote ? "\"" : "";
    for (char c : arg) {
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

namespace {

// The whole text is decoded once; any invalid sequence sets hasError.
bool IsUtf8(const std::string& Text) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(Text.data(), static_cast<qsizetype>(Text.size())));
    return !utf8.hasError();
}

// Whether an Exec line can carry the argument as it is: a string value holds
// UTF-8 with no control characters but those it has escapes for; the
// program is looked up as the line stands, before "%%" is undone.
bool Carried(const TExecArgument& Arg, bool Program) {
    // A file place is written as %f, never as text, so it always fits.
    if (Arg.File) return true;
    if (Program && Arg.Text.find('%') != std::string::npos) return false;
    const bool control = std::any_of(Arg.Text.begin(), Arg.Text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && c != '\n' && c != '\t' && c != '\r') || b == 0x7F;
    });
    return !control && IsUtf8(Arg.Text);
}

// Text as a printf format that prints exactly its bytes: letters, digits
// and a few plain signs as they are, every other byte as an octal escape
// (so the format holds no quote, "%" or backslash of its own and never
// starts with "-").
std::string PrintfFormat(const std::string& Text) {
    std::string out;
    for (char c : Text) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '.' || c == '_' || c == ',' || c == ' ') {
            out += c;
        } else {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", b);
            out += octal;
        }
    }
    return out;
}

// The arguments rebuilt by the shell: each text printed by printf from its
// octal escapes (with a "_" after it that is taken off again, as the
// shell's command substitution would drop line ends at the end), each
// file place as the next parameter of the call.
std::string ShellExecLine(const std::vector<TExecArgument>& Args) {
    std::string script;
    std::string command = "exec";
    std::size_t texts = 0, files = 0;
    for (const TExecArgument& a : Args) {
        if (a.File) {
            command += " \"$" + std::to_string(++files) + "\"";
            continue;
        }
        const std::string var = "a" + std::to_string(texts++);
        script += var + "=$(printf '" + PrintfFormat(a.Text) + "_'); ";
        command += " \"${" + var + "%_}\"";
    }
    // The script goes through ExecArgument with quotes, which doubles its "%" for the launcher to
    // undo. The trailing "sh" fills $0, so the first %f lands in $1.
    std::string line = "/bin/sh -c " + ExecArgument(script + command, true) + " sh";
    for (std::size_t f = 0; f < files; ++f) line += " %f";
    return line;
}

// A SameText prefix test on backslash-separated paths: "Software" is an ancestor of "Software\X",
// but "Software\Micro" is not one of "Software\Microsoft", because a separator must follow the
// prefix.
bool IsAncestorOrSelf(const std::string& key, const std::string& of) {
    if (key.size() > of.size() || !SameText(of.substr(0, key.size()), key)) return false;
    return key.size() == of.size() || of[key.size()] == '\\';
}

}  // namespace

// A file that cannot be opened reads as an empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Reads errno as it stands when called, so each call comes straight after the step that failed.
std::string Failure(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

// Readers of the folder (the session starting up) never see half an entry.
bool WriteAtomically(const std::string& path, const std::string& text) {
    files::TReplaceOptions options;
    options.newMode = 0644;
    return files::ReplaceFile(path, text, options);
}

namespace {

// The entries Hive's Run key stands for: file name -> text.
std::map<std::string, std::string> WantedEntries(THive Hive) {
    std::map<std::string, std::string> wanted;
    registry::TRegistry reg(Hive, registry::TRegAccess::Read);
    if (!reg.OpenKeyReadOnly(std::string("\\") + RunKey)) return wanted;
    for (const std::string& name : reg.GetValueNames()) {
        const auto type = reg.GetDataType(name);
        if (name.empty() || (type != registry::TRegDataType::rdString &&
                             type != registry::TRegDataType::rdExpandString))
            continue;
        const std::string text = EntryText(name, reg.ReadString(name), Hive);
        if (!text.empty()) wanted[EntryFileName(name)] = text;
    }
    return wanted;
}

}  // namespace

// HKLM entries go only into the first system config folder. HKCR has no folder, and the "" makes
// Sync return at once.
std::string Folder(THive Hive) {
    switch (Hive) {
        case THive::HKCU: return userdirs::ConfigHome() + "/autostart";
        case THive::HKLM: return userdirs::FirstConfigDir() + "/autostart";
        case THive::HKCR: break;
    }
    return "";
}

// "%" is escaped first so that the other escapes stay unambiguous: "a/b" gives "a%2Fb.desktop" and
// ".x" gives "%2Ex.desktop", so the name neither forms a path nor makes a hidden file.
std::string EntryFileName(const std::string& ValueName) {
    std::string out;
    for (std::size_t i = 0; i < ValueName.size(); ++i) {
        const char c = ValueName[i];
        if (c == '%') out += "%25";
        else if (c == '/') out += "%2F";
        else if (c == '.' && i == 0) out += "%2E";
        else out += c;
    }
    return out + ".desktop";
}

// Passes Program as false, so a "%" in the path does not drop the line; a path with a control
// character or invalid UTF-8 gets no TryExec line.
std::string TryExecLine(const std::string& Program) {
    if (Program.empty() || !Carried({Program}, false)) return "";
    return "TryExec=" + EscapedValue(Program) + "\n";
}

// Gives "" when there are no arguments, when the first is a file place or when the program is
// empty. One argument that does not fit switches the whole line to the shell wrapper. Otherwise
// the program is always quoted: {"/usr/bin/app", "-x"} gives the program in double quotes, then
// -x. EscapedValue then doubles any backslashes the quoting added.
std::string ExecLineOf(const std::vector<TExecArgument>& Args) {
    if (Args.empty() || Args.front().File || Args.front().Text.empty()) return "";
    bool carried = true;
    for (std::size_t i = 0; i < Args.size(); ++i) carried = carried && Carried(Args[i], i == 0);
    if (!carried) return EscapedValue(ShellExecLine(Args));
    std::string line;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        if (i > 0) line += ' ';
        line += Args[i].File ? "%f" : ExecArgument(Args[i].Text, i == 0);
    }
    return EscapedValue(line);
}

// Candidate closing quotes are those followed by a blank or by the end. The first candidate is
// taken, and each later one whose quoted text is an executable file replaces it. Example:
// "\"/opt/my app/run\" -v" gives {"/opt/my app/run", "-v"}. With no candidate the whole string is
// split as it is.
std::vector<std::string> RunArguments(const std::string& Data) {
    if (Data.empty() || Data.front() != '"') return shell::SplitParameters(Data);
    std::size_t close = std::string::npos;
    for (std::size_t at = Data.find('"', 1); at != std::string::npos; at = Data.find('"', at + 1)) {
        if (at + 1 < Data.size() && Data[at + 1] != ' ') continue;
        if (close == std::string::npos || shell::IsExecutableFile(Data.substr(1, at - 1))) close = at;
    }
    if (close == std::string::npos) return shell::SplitParameters(Data);
    std::vector<std::string> args{Data.substr(1, close - 1)};
    for (std::string& option : shell::SplitParameters(Data.substr(close + 1))) args.push_back(std::move(option));
    return args;
}

// Every argument is text here; none is a file place.
std::string ExecLine(const std::string& Data) {
    std::vector<TExecArgument> args;
    for (std::string& a : RunArguments(Data)) args.push_back({std::move(a)});
    return ExecLineOf(args);
}

// An empty Exec means the value gets no entry. Because exec is non-empty, RunArguments(Data) is
// non-empty too, so front() exists.
std::string EntryText(const std::string& ValueName, const std::string& Data, THive Hive) {
    const std::string exec = ExecLine(Data);
    if (exec.empty()) return "";
    return "[Desktop Entry]\nType=Application\nName=" + DisplayValue(ValueName) + "\nExec=" + exec + "\n" +
           TryExecLine(RunArguments(Data).front()) + kMarkKey + registry::HiveRootName(Hive) + "\n";
}

// Each line is compared exactly, with a trailing CR stripped, so one hive never claims the other's
// entries.
bool IsOwnEntry(const std::string& Text, THive Hive) {
    std::istringstream in(Text);
    const std::string mark = kMarkKey + registry::HiveRootName(Hive);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == mark) return true;
    }
    return false;
}

// The folder is created only when something is to be written. Files with the same text are left
// untouched. Cleanup keeps any file named in wanted, any file that is not a regular .desktop file
// and any file without this hive's marker. A missing folder ends the directory loop at once
// through ec. All failures are gathered, so one failure does not stop the rest, and pop_back drops
// the final ";".
void Sync(THive Hive) {
    const std::string folder = Folder(Hive);
    if (folder.empty()) return;
    const auto wanted = WantedEntries(Hive);
    std::vector<std::string> failures;
    if (!wanted.empty() && !files::ForceDirectories(folder)) failures.push_back(Failure("cannot make", folder));
    for (const auto& [name, text] : wanted) {
        const std::string path = folder + "/" + name;
        if (files::FileExists(path) && ReadText(path) == text) continue;
        if (!WriteAtomically(path, text)) failures.push_back(Failure("cannot write", path));
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (wanted.count(name) || entry.path().extension() != ".desktop" || !entry.is_regular_file(ec)) continue;
        const std::string path = entry.path().string();
        if (IsOwnEntry(ReadText(path), Hive) && ::unlink(path.c_str()) != 0)
            failures.push_back(Failure("cannot remove", path));
    }
    if (failures.empty()) return;
    std::string message = "Autostart entries not in step with the registry:";
    for (const std::string& f : failures) message += " " + f + ";";
    message.pop_back();
    throw std::runtime_error(message);
}

// A value write or delete matters only on RunKey itself. Any other kind of change matters on
// RunKey or any of its ancestors, because removing a parent key also removes the Run values.
void OnRegistryChange(const registry::TRegChange& Change) {
    if (Change.Hive == THive::HKCR) return;
    const bool concerned = Change.Kind == registry::TRegChange::ValueWritten ||
                                   Change.Kind == registry::TRegChange::ValueDeleted
                               ? SameText(Change.Key, RunKey)
                               : IsAncestorOrSelf(Change.Key, RunKey);
    if (concerned) Sync(Change.Hive);
}

}  // namespace xdgautostart
