#include "tests/testkit/ModemSim.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/Files.h"
#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace testkit {

namespace {

namespace fs = std::filesystem;

// Whether Link names a line: a symbolic link to a device that exists.
bool LinkReady(const std::string& Link) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(Link, ec))) return false;
    return fs::exists(fs::status(Link, ec));
}

}  // namespace

std::string PortLink(int Port) { return files::StateDir() + "/ports/COM" + std::to_string(Port); }

ModemSim::ModemSim(std::string Link, std::vector<std::string> Args)
    : link_(std::move(Link)), transcript_(link_ + ".transcript") {
    std::vector<std::string> argv = {BinDir() + "/modemsim", "--link", link_};
    auto own = std::find(Args.begin(), Args.end(), "--transcript");
    if (own != Args.end() && own + 1 != Args.end()) transcript_ = *(own + 1);
    else argv.insert(argv.end(), {"--transcript", transcript_});
    argv.insert(argv.end(), Args.begin(), Args.end());

    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(link_, ec))) fs::remove(link_, ec);
    fs::path folder = fs::path(link_).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);

    // The simulator ends with the test, also when the test is killed; what
    // it says (a sanitizer's report) stands in the test's output. It holds
    // none of the test's descriptors (a client's end of another line would
    // keep that line from vanishing).
    Program::Options opt;
    opt.Env = {{"MODEMSIM_PARENT", std::to_string(::getpid())}};
    opt.TestsOutput = true;
    program_ = std::make_unique<Program>(argv, opt);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LinkReady(link_)) {
        const int ended = program_->Wait(0);
        if (ended >= 0) throw std::runtime_error("modemsim ended at start with status " + std::to_string(ended));
        if (std::chrono::steady_clock::now() > until) {
            Kill();
            throw std::runtime_error("modemsim did not make its link " + link_);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The line's number stays taken while this object lives, also after the
    // simulator has vanished: the kernel would hand it to the next line made,
    // another test's simulator, and a client that opens the link again
    // (the modem "plugged in again") would reach that one.
    keeper_ = ::open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

ModemSim::~ModemSim() {
    if (Running()) Stop();
    if (keeper_ >= 0) ::close(keeper_);
}

pid_t ModemSim::Pid() const { return program_ ? program_->Pid() : -1; }

int ModemSim::Stop() { return program_->Stop(5); }

void ModemSim::Kill() { program_->Kill(); }

std::vector<std::string> ModemSim::TranscriptLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(transcript_));
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

}  // namespace testkit
