#pragma once
// What the desktop starts from a desktop entry: GLib's launcher (`gio
// launch`) runs the entry, and the program it starts is a small script that
// writes the arguments it was given into a file, each ended by a zero byte.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Shell.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace giolaunch {

inline bool Available() { return !shell::FindOnPath("gio").empty(); }

// A program at Path (its folders made) that records its own path as it was
// started and its arguments into the file named by PELLOW_ARGV_RECORD.
inline void MakeRecorder(const std::string& Path) {
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    testkit::WriteFile(Path,
                       "#!/bin/sh\n"
                       "printf '%s\\0' \"$0\" \"$@\" > \"$PELLOW_ARGV_RECORD.part\" &&\n"
                       "mv \"$PELLOW_ARGV_RECORD.part\" \"$PELLOW_ARGV_RECORD\"\n");
    ::chmod(Path.c_str(), 0755);
}

// Launches Entry (with Files as the files to open) the way the desktop does
// and gives the arguments the started program recorded, its own path first;
// nothing when gio refused the entry or nothing was started within 20 s.
inline std::optional<std::vector<std::string>> Launch(const std::string& Entry, const std::string& Record,
                                                      const std::vector<std::string>& Files = {},
                                                      std::string* Complaint = nullptr) {
    std::filesystem::remove(Record);
    const std::string errors = Record + ".gio";
    std::filesystem::remove(errors);
    std::vector<std::string> args{"gio", "launch", Entry};
    args.insert(args.end(), Files.begin(), Files.end());
    testkit::Program::Options opt;
    opt.Env = {{"PELLOW_ARGV_RECORD", Record}};
    opt.Errors = errors;
    int code = -1;
    try {
        code = testkit::RunProgramWith(args, opt).Code;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
    if (Complaint) *Complaint = testkit::ReadFile(errors);
    if (code != 0) return std::nullopt;
    // The program runs on its own after gio has ended: wait for its record.
    if (!testkit::WaitFor([&] { return std::filesystem::exists(Record); }, 20, 0.01)) return std::nullopt;
    const std::string text = testkit::ReadFile(Record);
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end = text.find('\0', at); end != std::string::npos; end = text.find('\0', at)) {
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Folder names that a path may hold, every character of meaning to a shell,
// to an Exec line or to a desktop entry among them.
struct PathCase {
    const char* what;
    std::string folder;
};
inline const std::vector<PathCase>& PathCases() {
    static const std::vector<PathCase> cases = {
        {"plain", "plain"},
        {"blanks", "two  blanks"},
        {"a quote that would end the quoted path", "qd\"$b`s\\x\" \"y"},
        {"a double quote", "quote\"d"},
        {"a dollar", "dollar$HOME"},
        {"backticks", "back`tick`"},
        {"a backslash", "back\\slash"},
        {"a backslash at the end", "end\\"},
        {"a single quote", "single'quote"},
        {"semicolon and ampersand", "semi;colon&amp"},
        {"a percent", "pct%x"},
        {"a field code", "pct%f"},
        {"a doubled percent", "100%%"},
        {"a line feed", "new\nline"},
        {"a line feed at the end", "ends\n"},
        {"a tab", "tab\there"},
        {"a carriage return", "cr\rhere"},
        {"a control character", "ctl\x01x"},
        {"an escape", "esc\x1b[0m"},
        {"bytes that are no UTF-8", "bad\xff\xfe"},
        {"a character cut off", "cut\xea\xa4"},
        {"UTF-8", "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"},
        {"a leading blank", " lead"},
        {"a leading dash", "-dash"},
        {"shell patterns", "~star*?[a]#(x)|<y>"},
        {"an equals sign", "a=b"},
    };
    return cases;
}

}  // namespace giolaunch
