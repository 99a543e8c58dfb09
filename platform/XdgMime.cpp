/*
 * Mirrors HKCR's file types onto the desktop's file associations. Sync reads HKCR's root keys and
 * maps each extension of the MimeExtensions table to the file type its default value names. It
 * then writes a desktop entry for every type with an open command, or adopts an installed entry
 * that InstalledHandler accepts. Per extension, it writes or removes a MIME package, rebuilding
 * the user's database, and sets the user's default in mimeapps.list unless another installed
 * handler is chosen. Put and Remove collect failures into one list, which Sync raises at the end.
 * The parsers work on plain text, so they read no files themselves.
 */
#include "platform/XdgMime.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "platform/Files.h"
#include "platform/Shell.h"
#include "platform/StrUtils.h"
#include "platform/UserDirs.h"
#include "platform/XdgAutostart.h"

// The spawned MIME builder gets this process's environment as it is.
extern char** environ;

namespace xdgmime {
namespace {

using registry::THive;
using xdgautostart::DisplayValue;
using xdgautostart::ReadText;
using xdgautostart::WriteAtomically;

// Compared with whole trimmed lines, so the letter case and inner spacing must match exactly.
constexpr const char* kDefaultsSection = "[Default Applications]";

// A directory named like an entry, list or program does not count.
bool IsFile(const std::string& path) { return files::FileExists(path) && !files::DirectoryExists(path); }

// The default (unnamed) text value of a key of HKCR; "" when there is none.
std::string DefaultText(const std::string& key) {
    registry::TRegistry reg(THive::HKCR, registry::TRegAccess::Read);
    // The leading backslash opens the key from HKCR's root rather than from a current key.
    if (!reg.OpenKeyReadOnly("\\" + key)) return "";
    const auto type = reg.GetDataType("");
    // A DWORD or binary default reads as no value, so the caller sees "" just as for a missing
    // one.
    if (type != registry::TRegDataType::rdString && type != registry::TRegDataType::rdExpandString) return "";
    return reg.ReadString("");
}

bool KeyExists(const std::string& key) {
    registry::TRegistry reg(THive::HKCR, registry::TRegAccess::Read);
    return reg.KeyExists("\\" + key);
}

// Extension keys (leading ".") and file type keys alike; an unreadable root yields no keys, so no
// type gets an entry.
std::vector<std::string> RootKeys() {
    registry::TRegistry reg(THive::HKCR, registry::TRegAccess::Read);
    if (!reg.OpenKeyReadOnly("\\")) return {};
    return reg.GetKeyNames();
}

// Empty fields are kept, a trailing one too: "a;b;" splits into "a", "b", "", and "" into one
// empty string, because the loop runs while at is at most the size.
std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find(by, at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string ApplicationsFolder() { return userdirs::DataHome() + "/applications"; }

// The ID is taken as a file name in the user's applications folder, then in each data folder's.
bool Installed(const std::string& id) {
    if (id.empty()) return false;
    if (IsFile(ApplicationsFolder() + "/" + id)) return true;
    for (const std::string& dir : userdirs::DataDirs())
        if (IsFile(dir + "/applications/" + id)) return true;
    return false;
}

// The mimeapps.list files in the order the desktop reads them.
std::vector<std::string> MimeAppsLists() {
    // Settings folders come before data folders. Within each folder, every desktop's own list
    // comes first: with XDG_CURRENT_DESKTOP "GNOME:ubuntu" that is gnome-mimeapps.list,
    // ubuntu-mimeapps.list, then mimeapps.list.
    std::vector<std::string> folders{userdirs::ConfigHome()};
    for (const std::string& d : userdirs::ConfigDirs()) folders.push_back(d);
    folders.push_back(ApplicationsFolder());
    for (const std::string& d : userdirs::DataDirs()) folders.push_back(d + "/applications");
    std::vector<std::string> desktops;
    if (const char* current = std::getenv("XDG_CURRENT_DESKTOP"))
        for (const std::string& d : Split(current, ':'))
            if (!d.empty()) desktops.push_back(LowerCase(d));
    std::vector<std::string> lists;
    for (const std::string& folder : folders) {
        for (const std::string& d : desktops) lists.push_back(folder + "/" + d + "-mimeapps.list");
        lists.push_back(folder + "/mimeapps.list");
    }
    return lists;
}

// The IDs a mimeapps.list names as MimeType's default applications.
std::vector<std::string> DefaultsIn(const std::string& text, const std::string& mimeType) {
    std::istringstream in(text);
    bool inDefaults = false;
    // Only the first line for the type inside a defaults section counts. Its IDs are trimmed and
    // empty ones dropped: "audio/x-gsm=a.desktop;;b.desktop;" gives a.desktop and b.desktop.
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (!line.empty() && line.front() == '[') {
            // Any other group header ends the section; a later defaults header starts it again.
            inDefaults = line == kDefaultsSection;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inDefaults || eq == std::string::npos || Trim(line.substr(0, eq)) != mimeType) continue;
        std::vector<std::string> ids;
        for (const std::string& id : Split(line.substr(eq + 1), ';'))
            if (!Trim(id).empty()) ids.push_back(Trim(id));
        return ids;
    }
    return {};
}

// Runs the shared MIME database's builder over the user's MIME folder.
bool UpdateDatabase(const std::string& folder) {
    const char* argv[] = {"update-mime-database", folder.c_str(), nullptr};
    pid_t pid = 0;
    // The builder is looked up in PATH. A failed spawn, a failed wait, a signal or a non-zero exit
    // all count as failure.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return false;
    int status = 0;
    // The wait is retried when a signal interrupts it, so the builder's status is not lost.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a program named as an Exec line or TryExec names it can be started:
// a path as it stands, a bare name in PATH.
bool Runnable(const std::string& program) {
    if (program.empty()) return false;
    // A path with a slash must be an executable file as it stands; a bare name must be found in
    // PATH.
    return program.find('/') != std::string::npos ? shell::IsExecutableFile(program)
                                                  : !shell::FindOnPath(program).empty();
}

// Whether the MIME database of one of the desktop's data folders (not the
// user's own) already knows the extension.
bool SystemKnows(const TMimeExtension& ext) {
    // The user's own data folder is left out on purpose: the package written there must not count
    // as the system knowing the type, or the next sync would remove it again.
    for (const std::string& dir : userdirs::DataDirs()) {
        const std::string globs = dir + "/mime/globs2";
        if (IsFile(globs) && KnowsExtension(ReadText(globs), ext)) return true;
    }
    return false;
}

std::string PackagePath(const TMimeExtension& ext) {
    std::string name = ext.mimeType;
    for (char& c : name)
        if (c == '/') c = '-';
    // Slashes become "-", so audio/x-gsm is written to "pellow-audio-x-gsm.xml", one file per MIME
    // type.
    return userdirs::DataHome() + "/mime/packages/pellow-" + name + ".xml";
}

// Removes a file that the mirror wrote before; Failures gets what failed.
void Remove(const std::string& path, std::vector<std::string>& failures) {
    // A file already gone counts as removed; errno is read right after the failed unlink.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        failures.push_back("cannot remove " + path + ": " + std::strerror(errno));
}

// Writes Text to Path when it holds something else; Failures gets what failed.
void Put(const std::string& path, const std::string& text, std::vector<std::string>& failures, bool* changed = nullptr) {
    if (changed) *changed = false;
    // Equal contents are left alone, so unchanged files are not rewritten and changed stays false,
    // which spares Sync a database rebuild.
    if (IsFile(path) && ReadText(path) == text) return;
    // The folder is the path up to its last slash; every path Sync passes holds one.
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!files::ForceDirectories(folder) || !WriteAtomically(path, text)) {
        // The message carries errno as the failing step, folder creation or the write, left it.
        failures.push_back("cannot write " + path + ": " + std::strerror(errno));
        return;
    }
    if (changed) *changed = true;
}

}  // namespace

const std::vector<TMimeExtension>& MimeExtensions() {
    // Sync indexes this table in step with its typeOf and handlerOf vectors. A row's fields go
    // unescaped into XML, so they must hold no "&", "<" or quote.
    static const std::vector<TMimeExtension> table{{".gsm", "audio/x-gsm", "GSM 06.10 audio"}};
    return table;
}

std::string DesktopFileId(const std::string& FileType) {
    std::string id = "pellow-";
    for (char c : FileType) {
        const auto u = static_cast<unsigned char>(c);
        // Each byte becomes one character, so the ID is 15 characters longer than the type's name.
        // Types differing only in case or punctuation share one ID.
        id += std::isalnum(u) || c == '_' ? static_cast<char>(std::tolower(u)) : '-';
    }
    return id + ".desktop";
}

std::vector<std::string> SplitCommand(const std::string& Command) {
    const std::size_t start = Command.find_first_not_of(" \t");
    if (start == std::string::npos) return {};
    std::string program;
    std::string rest;
    // With an unclosed quote, the rest of the command is the program and there are no arguments.
    if (Command[start] == '"') {
        const std::size_t close = Command.find('"', start + 1);
        program = Command.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
        rest = close == std::string::npos ? "" : Command.substr(close + 1);
    } else {
        // The longest run of words that names a file, as the shell looks for
        // a program whose path has blanks and no quotes.
        std::size_t end = Command.size();
        // Candidates shrink at runs of blanks. For "/opt/my tool/run -x %1", with "/opt/my
        // tool/run" a file, "/opt/my tool/run -x %1" and "/opt/my tool/run -x" fail before
        // "/opt/my tool/run" matches and " -x %1" remains.
        for (;;) {
            // Cut at blanks only: a file name may end in any other character.
            const std::string candidate = Command.substr(start, end - start);
            if (IsFile(candidate)) {
                program = candidate;
                break;
            }
            const std::size_t blank = Command.find_last_of(" \t", end - 1);
            if (blank == std::string::npos || blank < start) break;
            // The new candidate ends on the last non-blank before that run of blanks, never inside
            // it.
            end = Command.find_last_not_of(" \t", blank);
            if (end == std::string::npos || end < start) break;
            ++end;
        }
        // No candidate named a file: the first word alone is the program.
        if (program.empty()) {
            end = Command.find_first_of(" \t", start);
            if (end == std::string::npos) end = Command.size();
            program = Command.substr(start, end - start);
        } else {
            end = start + program.size();
        }
        rest = Command.substr(end);
    }
    std::vector<std::string> parts{program};
    for (const std::string& arg : shell::SplitParameters(rest)) parts.push_back(arg);
    return parts;
}

std::string ExecLine(const std::string& Command) {
    std::vector<xdgautostart::TExecArgument> args;
    for (std::string& part : SplitCommand(Command)) {
        // Only an argument that is exactly "%1", after the program, becomes the file's path;
        // "--in=%1" stays literal text.
        const bool file = !args.empty() && part == "%1";
        args.push_back({std::move(part), file});
    }
    return xdgautostart::ExecLineOf(args);
}

std::string ProgramName(const std::string& Command) {
    const std::vector<std::string> parts = SplitCommand(Command);
    if (parts.empty()) return "";
    // With no slash, npos plus one is zero and the whole word is the name.
    std::string name = parts.front().substr(parts.front().find_last_of('/') + 1);
    const std::size_t dot = name.rfind('.');
    // Only the last extension goes, and a leading dot is kept: "/x/app.tar.gz" gives "App.tar",
    // ".hidden" stays ".hidden".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

bool KnowsExtension(const std::string& Globs2, const TMimeExtension& Extension) {
    const std::string wanted = std::string("*") + Extension.extension;
    for (std::string line : Split(Globs2, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        // weight:type:glob[:flags]
        const std::vector<std::string> fields = Split(line, ':');
        // The weight must be all digits and the type must match exactly, so a malformed or
        // other-type line is skipped.
        if (fields.size() < 3 || fields[0].empty() ||
            fields[0].find_first_not_of("0123456789") != std::string::npos || fields[1] != Extension.mimeType)
            continue;
        bool caseSensitive = false;
        if (fields.size() > 3)
            for (const std::string& flag : Split(fields[3], ','))
                caseSensitive = caseSensitive || flag == "cs";
        // "50:audio/x-gsm:*.GSM" matches ".gsm"; with the flag field "cs" it does not.
        if (caseSensitive ? fields[2] == wanted : SameText(fields[2], wanted)) return true;
    }
    return false;
}

std::string EntryValue(const std::string& Entry, const std::string& Key) {
    bool inEntry = false;
    for (std::string line : Split(Entry, '\n')) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys are compared whole, so "Name[de]" never matches "Name". The first match in a
        // "Desktop Entry" group wins, and lines outside such groups are ignored.
        if (!inEntry || line.empty() || line.front() == '#' || eq == std::string::npos || Trim(line.substr(0, eq)) != Key)
            continue;
        // Trimming comes before unescaping, so a value ending in "\s" keeps its trailing blank.
        const std::string raw = Trim(line.substr(eq + 1));
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                value += raw[i];
                continue;
            }
            switch (raw[++i]) {
                case 's': value += ' '; break;
                case 'n': value += '\n'; break;
                case 't': value += '\t'; break;
                case 'r': value += '\r'; break;
                case '\\': value += '\\'; break;
                // Unknown escapes such as "\;" stay as written; a lone backslash at the end is
                // kept too.
                default:
                    value += '\\';
                    value += raw[i];
            }
        }
        return value;
    }
    return "";
}

std::string ExecProgram(const std::string& Exec) {
    const std::size_t start = Exec.find_first_not_of(" \t");
    if (start == std::string::npos) return "";
    // Unquoted, the program runs to the first blank. When there is none, npos minus start is huge
    // and substr takes the rest.
    if (Exec[start] != '"') return Exec.substr(start, Exec.find_first_of(" \t", start) - start);
    std::string program;
    for (std::size_t i = start + 1; i < Exec.size(); ++i) {
        const char c = Exec[i];
        if (c == '"') return program;
        // Only the backslash before a quote, backquote, dollar or backslash is undone, applied
        // after EntryValue has undone the string escapes. An unclosed quote yields "".
        if (c == '\\' && i + 1 < Exec.size() && std::string_view("\"`$\\").find(Exec[i + 1]) != std::string_view::npos)
            program += Exec[++i];
        else
            program += c;
    }
    return "";
}

std::string InstalledHandler(const std::string& Command, const std::vector<std::string>& MimeTypes) {
    const std::vector<std::string> parts = SplitCommand(Command);
    if (parts.empty()) return "";
    const std::string name = parts.front().substr(parts.front().find_last_of('/') + 1);
    // A program path ending in a slash names nothing to look up.
    if (name.empty()) return "";
    const std::string id = name + ".desktop";
    std::vector<std::string> folders{ApplicationsFolder()};
    for (const std::string& d : userdirs::DataDirs()) folders.push_back(d + "/applications");
    for (const std::string& folder : folders) {
        // The first folder holding the ID decides alone; if that entry fails a check, copies in
        // later folders are not tried.
        if (!IsFile(folder + "/" + id)) continue;
        // The first one found is the one the desktop uses.
        const std::string entry = ReadText(folder + "/" + id);
        if (EntryValue(entry, "Type") != "Application" || EntryValue(entry, "Hidden") == "true") return "";
        std::vector<std::string> served;
        for (const std::string& m : Split(EntryValue(entry, "MimeType"), ';'))
            if (!Trim(m).empty()) served.push_back(Trim(m));
        // With no MIME types this check passes, so any application entry named after the program
        // qualifies.
        for (const std::string& m : MimeTypes)
            if (std::find(served.begin(), served.end(), m) == served.end()) return "";
        const std::string tryExec = EntryValue(entry, "TryExec");
        if (!Runnable(ExecProgram(EntryValue(entry, "Exec"))) || (!tryExec.empty() && !Runnable(tryExec))) return "";
        return id;
    }
    return "";
}

std::string EntryText(const std::string& Description, const std::string& Command,
                      const std::vector<std::string>& MimeTypes) {
    const std::string exec = ExecLine(Command);
    // Sync skips a type whose command yields no Exec line.
    if (exec.empty()) return "";
    std::string text = "[Desktop Entry]\nType=Application\nName=" + DisplayValue(ProgramName(Command)) + "\n";
    if (!Description.empty()) text += "Comment=" + DisplayValue(Description) + "\n";
    text += "Exec=" + exec + "\n" + xdgautostart::TryExecLine(SplitCommand(Command).front()) + "NoDisplay=true\n";
    if (!MimeTypes.empty()) {
        text += "MimeType=";
        for (const std::string& m : MimeTypes) text += m + ";";
        text += "\n";
    }
    return text;
}

std::string PackageText(const TMimeExtension& Extension) {
    // The table's fields are inserted unescaped into the XML.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                       "  <mime-type type=\"") +
           Extension.mimeType + "\">\n    <comment>" + Extension.comment + "</comment>\n    <glob pattern=\"*" +
           Extension.extension + "\"/>\n  </mime-type>\n</mime-info>\n";
}

std::string ChosenDefault(const std::string& MimeType) {
    for (const std::string& list : MimeAppsLists()) {
        if (!IsFile(list)) continue;
        // A named ID that is not installed is passed over, and the search goes on in the same list
        // and then in later lists.
        for (const std::string& id : DefaultsIn(ReadText(list), MimeType))
            if (Installed(id)) return id;
    }
    return "";
}

std::string WithDefault(const std::string& MimeApps, const std::string& MimeType, const std::string& Id) {
    std::vector<std::string> lines = Split(MimeApps, '\n');
    // The final newline's empty piece is dropped here and added back below, so the output ends
    // with one newline.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    const std::string entry = MimeType + "=" + Id;
    std::size_t section = lines.size();
    // The last defaults header wins when there are several.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (Trim(lines[i]) == kDefaultsSection) section = i;
    if (section == lines.size()) {
        // A new section is set off by one blank line from text before it.
        if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
        lines.push_back(kDefaultsSection);
        lines.push_back(entry);
    } else {
        std::size_t end = section + 1;
        bool replaced = false;
        for (; end < lines.size(); ++end) {
            const std::string line = Trim(lines[end]);
            if (!line.empty() && line.front() == '[') break;
            const std::size_t eq = line.find('=');
            if (eq != std::string::npos && Trim(line.substr(0, eq)) == MimeType) {
                // The type's whole list is replaced by the single ID.
                lines[end] = entry;
                replaced = true;
            }
        }
        if (!replaced) {
            std::size_t at = end;
            while (at > section + 1 && Trim(lines[at - 1]).empty()) --at;
            lines.insert(lines.begin() + static_cast<long>(at), entry);
        }
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

void Sync() {
    std::vector<std::string> failures;
    const std::vector<std::string> keys = RootKeys();
    // The file type each known extension names, as its key is stored.
    std::vector<std::string> typeOf(MimeExtensions().size());
    for (std::size_t e = 0; e < MimeExtensions().size(); ++e) {
        const std::string named = DefaultText(MimeExtensions()[e].extension);
        for (const std::string& k : keys)
            if (!named.empty() && SameText(k, named)) typeOf[e] = k;
    }
    // The desktop file ID that opens each known extension's files; "" for none.
    std::vector<std::string> handlerOf(MimeExtensions().size());
    for (const std::string& key : keys) {
        // Extension keys are no file types.
        if (key.empty() || key.front() == '.') continue;
        const std::string command = DefaultText(key + "\\shell\\open\\command");
        std::vector<std::string> mimeTypes;
        for (std::size_t e = 0; e < MimeExtensions().size(); ++e)
            if (typeOf[e] == key) mimeTypes.push_back(MimeExtensions()[e].mimeType);
        const std::string text = EntryText(DefaultText(key), command, mimeTypes);
        if (text.empty()) continue;
        const std::string own = ApplicationsFolder() + "/" + DesktopFileId(key);
        // An installed entry of the program replaces the mirror's own, which is then removed;
        // otherwise the own entry is written.
        std::string handler = InstalledHandler(command, mimeTypes);
        if (handler.empty()) {
            Put(own, text, failures);
            handler = DesktopFileId(key);
        } else if (IsFile(own)) {
            Remove(own, failures);
        }
        for (std::size_t e = 0; e < MimeExtensions().size(); ++e)
            if (typeOf[e] == key) handlerOf[e] = handler;
    }
    for (std::size_t e = 0; e < MimeExtensions().size(); ++e) {
        const TMimeExtension& ext = MimeExtensions()[e];
        // An extension without a key in HKCR gets no package and no default.
        if (!KeyExists(ext.extension)) continue;
        const std::string mimeFolder = userdirs::DataHome() + "/mime";
        const std::string package = PackagePath(ext);
        if (SystemKnows(ext)) {
            if (IsFile(package)) {
                Remove(package, failures);
                if (!UpdateDatabase(mimeFolder)) failures.push_back("cannot update the MIME database in " + mimeFolder);
            }
        } else {
            bool changed = false;
            Put(package, PackageText(ext), failures, &changed);
            // A missing mime.cache forces a rebuild even when the package was already in place.
            if ((changed || !IsFile(mimeFolder + "/mime.cache")) && !UpdateDatabase(mimeFolder))
                failures.push_back("cannot update the MIME database in " + mimeFolder);
        }
        const std::string id = handlerOf[e];
        if (id.empty()) continue;
        const std::string chosen = ChosenDefault(ext.mimeType);
        // Another handler already chosen stays; the same one still goes on, so the user's own list
        // names it first.
        if (!chosen.empty() && chosen != id) continue;
        const std::string list = userdirs::ConfigHome() + "/mimeapps.list";
        const std::string old = IsFile(list) ? ReadText(list) : "";
        const std::vector<std::string> ids = DefaultsIn(old, ext.mimeType);
        // Already first in the user's list: nothing to write.
        if (!ids.empty() && ids.front() == id) continue;
        Put(list, WithDefault(old, ext.mimeType, id), failures);
    }
    if (failures.empty()) return;
    std::string message = "File associations not in step with the registry:";
    for (const std::string& f : failures) message += " " + f + ";";
    // Drops the final ";" of the list of failures.
    message.pop_back();
    throw std::runtime_error(message);
}

void OnRegistryChange(const registry::TRegChange& Change) {
    // Any change in HKCR runs a full Sync, which may raise.
    if (Change.Hive == THive::HKCR) Sync();
}

}  // namespace xdgmime
