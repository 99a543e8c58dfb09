// Pellow's Reload of a 60-message memory, as the modem sees it: the
// detection on the configured port, the family's Refresh (self mode, clock,
// memory summary) and every column of the list for each message; at its
// default 57600 baud and at 115200 (or the rates given). Sets the wall time
// against the line-rate time of the bytes that crossed the line and the CPU
// time against the wall time.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "modem/CommClass.h"
#include "modem/Modem_3com.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/TestKit.h"

namespace {

constexpr int kMessages = 60;

bool Run(int Baud) {
    testkit::TempHome home;
    std::string scenario;
    for (int i = 0; i < kMessages; ++i)
        scenario += i % 4 == 3 ? "[message]\ntype = fax\npages = 1\nletter = 1\n"
                               : "[message]\ntype = voice\nseconds = 1\ncaller = \"0301 23456" + std::to_string(i % 10) +
                                     "\"\n";
    testkit::WriteFile(home.Path() + "/memory.txt", scenario);
    std::vector<std::string> args = {"--model", "56k-message", "--scenario", home.Path() + "/memory.txt"};
    for (const std::string& a : bench::LineArgs(Baud)) args.push_back(a);
    testkit::ModemSim sim(testkit::PortLink(2), args);
    bench::LineCounter line;
    TCommClass comm;
    comm.SetBaudRateValue(static_cast<uint32_t>(Baud));
    const bench::Stretch s;
    const double simWaits = bench::RunQueueSeconds(sim.Pid());
    std::string found;
    comm.DetectModem(2, found);
    TModem3comClass modem(&comm);
    modem.Refresh();
    for (int n = 1; n <= modem.GetMsgCount(); ++n) {
        std::string text;
        modem.GetMsgType(n);
        modem.GetMsgCallerId(n, text);
        modem.GetMsgDateTime(n);
        modem.GetMsgSize(n, text);
        modem.GetMsgState(n);
        modem.GetMsgStatus(n);
    }
    const double wall = s.Wall(), cpu = s.Cpu();
    const bench::Turns turns{line.OurTurnSeconds(), bench::RunQueueSeconds(sim.Pid()) - simWaits};
    if (found != "3comMsgPlus" || modem.GetMsgCount() != kMessages) {
        std::fprintf(stderr, "detected \"%s\", %d messages\n", found.c_str(), modem.GetMsgCount());
        return false;
    }
    return bench::Transfer("Pellow's Reload of " + std::to_string(kMessages) + " messages at " + std::to_string(Baud) +
                               " baud, " + bench::LineText() + " (" + std::to_string(line.Bytes()) + " bytes)",
                           wall, cpu, line.LineSeconds(Baud), turns);
}

}  // namespace

int main(int argc, char** argv) { return bench::AtEachBaud(argc, argv, Run); }
