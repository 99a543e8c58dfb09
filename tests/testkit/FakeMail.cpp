#include "tests/testkit/FakeMail.h"

#include <sys/stat.h>

#include <QJsonDocument>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace testkit {
namespace {

// One argument a line; an argument's own line breaks as \n.
std::vector<std::vector<std::string>> ReadRuns(const std::string& Folder, const std::string& Prefix) {
    // Only names starting with Prefix count. Sorting the full paths orders them by the zero-padded
    // run number, e.g. args.0002 before args.0010.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(Folder)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(Prefix)) files.push_back(e.path().string());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<std::string>> runs;
    for (const auto& f : files) {
        std::istringstream in(ReadFile(f));
        std::vector<std::string> args;
        // Each line of a run's file becomes one entry of that run, with getline dropping the
        // newline.
        for (std::string line; std::getline(in, line);) args.push_back(line);
        runs.push_back(args);
    }
    return runs;
}

// Records "$@" one a line into <folder>/<prefix><count>, numbered in order.
std::string RecordArgs(const std::string& Folder, const std::string& Prefix) {
    // The run number is the count of files already carrying the prefix, so the first run writes
    // <prefix>0000 and the second <prefix>0001. $n stays set for the rest of the script, so the
    // sendmail script reuses it to name the matching mail file.
    return "n=$(ls '" + Folder + "' | grep -c '^" + Prefix + "')\n"
           "n=$(printf '%04d' \"$n\")\n"
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + Folder + "/" + Prefix + "'\"$n\"\n";
}

void WriteScript(const std::string& Path, const std::string& Body) {
    WriteFile(Path, "#!/bin/sh\n" + Body);
    // The program under test must be able to execute the script, hence mode 0755.
    chmod(Path.c_str(), 0755);
}

}  // namespace

FakeSendmail::FakeSendmail(const std::string& Folder)
    : folder_(Folder), program_(Folder + "/sendmail"), sendmail_("PELLOW_SENDMAIL", program_) {
    std::filesystem::create_directories(folder_);
    // Stdin goes to mail.<n>, numbered like its args.<n>. The exit file is read on each run, so
    // ExitWith affects only runs that start after it; without that file the script exits 0.
    WriteScript(program_, RecordArgs(folder_, "args.") +
                              "cat > '" + folder_ + "/mail.'\"$n\"\n"
                              "[ -f '" + folder_ + "/exit' ] && exit \"$(cat '" + folder_ + "/exit')\"\n"
                              "exit 0\n");
}

void FakeSendmail::ExitWith(int Status) { WriteFile(folder_ + "/exit", std::to_string(Status) + "\n"); }

// Picks up every file whose name begins with mail. and sorts it, so messages come oldest first.
std::vector<std::string> FakeSendmail::Messages() const {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
        if (e.path().filename().string().starts_with("mail.")) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::vector<std::string>> FakeSendmail::Arguments() const { return ReadRuns(folder_, "args."); }

void WriteFakeComposer(const std::string& Folder, int Status, double Seconds) {
    std::filesystem::create_directories(Folder);
    // The sleep and exit status are fixed when the script is written. Seconds 0.5 writes "sleep
    // 0.500000", and 0 or less writes no sleep line.
    WriteScript(Folder + "/xdg-email", RecordArgs(Folder, "compose.") + (Seconds > 0 ? "sleep " + std::to_string(Seconds) + "\n" : "") +
                                           "exit " + std::to_string(Status) + "\n");
}

std::vector<std::vector<std::string>> ComposerRuns(const std::string& Folder) { return ReadRuns(Folder, "compose."); }

QJsonObject MimeSummary(const std::string& File) {
    Program::Options opt;
    // The parser's error output is discarded, so a failure shows only as an empty result.
    opt.Errors = "/dev/null";
    const RunResult r =
        RunProgramWith({PELLOW_PYTHON3, std::string(PELLOW_SOURCE_DIR) + "/tests/testkit/mime_summary.py", File}, opt, 30);
    // A nonzero exit gives an empty object, and so does output that does not parse as a JSON
    // object.
    if (r.Code != 0) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.Output)).object();
}

}  // namespace testkit
