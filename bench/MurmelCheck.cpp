// Murmel's check of 60 new voice mails at its default 115200 baud: the
// download worker's whole run (set-up, status report, the memory pages,
// a WAV file for each message). Sets the wall time against the line-rate
// time of the bytes that crossed the line, and the CPU time against the wall
// time.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchKit.h"
#include "murmel/MurmelProfile.h"
#include "murmel/ReadThread.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/TestKit.h"

int main() {
    constexpr int kBaud = 115200, kMessages = 60;
    testkit::TempHome home;
    std::string scenario;
    for (int i = 0; i < kMessages; ++i) scenario += "[message]\ntype = voice\nseconds = 3\ntime = 12,9," + std::to_string(i) + "\n";
    testkit::WriteFile(home.Path() + "/memory.txt", scenario);
    testkit::ModemSim sim(testkit::PortLink(2), {"--model", "sportster", "--scenario", home.Path() + "/memory.txt",
                                                 "--baud", std::to_string(kBaud), "--delivery", bench::Delivery()});
    const std::string out = home.Path() + "/out";
    std::filesystem::create_directories(out);
    murmel::WriteProfileString(murmel::kOptions, "Path", out);
    murmel::WriteProfileString(murmel::kOptions, "Port", "COM2");
    bench::LineCounter line;
    const bench::Stretch s;
    const double simWaits = bench::RunQueueSeconds(sim.Pid());
    murmel::ReadThread(nullptr);
    const double wall = s.Wall(), cpu = s.Cpu();
    const bench::Turns turns{line.OurTurnSeconds(), bench::RunQueueSeconds(sim.Pid()) - simWaits};
    int wavs = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) wavs += e.path().extension() == ".wav";
    if (wavs != kMessages) {
        std::fprintf(stderr, "the check wrote %d WAV files\n", wavs);
        return 2;
    }
    // The dialogue's own waits: after the echo-off command and after each of
    // its three information queries the read ends only once the line has
    // been quiet for the read interval, 600 ms.
    constexpr double kMandatedWaits = 4 * 0.6;
    const double line_ = line.LineSeconds(kBaud), reference = line_ + kMandatedWaits;
    const std::string what = "Murmel's check of " + std::to_string(kMessages) + " new voice mails at 115200 baud, " +
                             bench::LineText() + " (" + std::to_string(line.Bytes()) + " bytes, " +
                             std::to_string(wavs) + " WAV files)";
    const bool a = bench::Figure(what + ": wall time / (line-rate time + the four 600 ms quiet waits)",
                                 bench::Seconds(wall), bench::Seconds(line_) + " + 2.400 s", wall / reference, "<= 1.02",
                                 wall <= reference * 1.02);
    const bool b = bench::Figure(what + ": CPU time / wall time", bench::Seconds(cpu), bench::Seconds(wall), cpu / wall,
                                 "< 0.05", cpu < wall * 0.05);
    bench::OurTurns(what, turns, wall);
    return a && b ? 0 : 1;
}
