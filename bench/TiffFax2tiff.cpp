// A 3Com fax of 200 fine letter pages to a TIFF file, as SaveFaxMsg does it
// after the download (the resolution probe, then the writer with the 3Com
// cutter), beside libtiff's fax2tiff making a TIFF of the same G3 pages, in
// the same run: best CPU time of five rounds each. Goal: at least as fast.
// fax2tiff's start-up (a run on one page) is measured apart and shown
// beside it: at a few pages it is most of fax2tiff's time.
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchKit.h"
#include "fixtures/FaxLetter.h"
#include "fixtures/G3Encode.h"
#include "modem/FaxTiff.h"
#include "modem/g3resolution.h"
#include "tests/testkit/TestKit.h"

int main() {
    constexpr int kPages = 200, kDistinct = 10, kRounds = 5;
    testkit::TempHome home;
    std::string message(34, '\0');
    QStringList pages;
    long long g3 = 0;
    for (int p = 0; p < kPages; ++p) {
        const int d = p % kDistinct;
        const std::string code = fixtures::CodedFaxLetterPage(d / 2 + 1, d % 2, 2, true);
        message += fixtures::G3Shield(code);
        const std::string file = home.Path() + "/page" + std::to_string(d) + ".g3";
        if (p < kDistinct) testkit::WriteFile(file, code);
        pages << QString::fromStdString(file);
        g3 += static_cast<long long>(code.size());
    }
    const std::string download = home.Path() + "/download", ours = home.Path() + "/ours.tif";
    double oursBest = 1e9, refBest = 1e9, startBest = 1e9;
    const auto fax2tiff = [&](const QStringList& Pages) {
        const double c0 = bench::CpuSeconds(RUSAGE_CHILDREN);
        QProcess p;
        p.start(PELLOW_FAX2TIFF, QStringList{"-M", "-1", "-R", "196", "-o",
                                        QString::fromStdString(home.Path() + "/fax2tiff.tif")} + Pages);
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "fax2tiff failed: %s\n", p.readAllStandardError().constData());
            return -1.0;
        }
        return bench::CpuSeconds(RUSAGE_CHILDREN) - c0;
    };
    for (int round = 0; round < kRounds; ++round) {
        testkit::WriteFile(download, message);
        const bench::Stretch s;
        std::string resolution = "T4N";
        G3TifResolution probe;
        probe.DetectResolution(download, resolution);
        if (resolution != "T4F" || !SaveFaxTiff(download, ours, resolution, TPageCutter::Cut3Com)) return 2;
        oursBest = std::min(oursBest, s.Cpu());

        const double ref = fax2tiff(pages), start = fax2tiff(QStringList{pages.front()});
        if (ref < 0 || start < 0) return 2;
        refBest = std::min(refBest, ref);
        startBest = std::min(startBest, start);
    }
    char what[128];
    std::snprintf(what, sizeof what, "TIFF writing with the resolution probe, %d fine pages (%lld kB of G3)", kPages,
                  g3 / 1024);
    return bench::Figure(std::string(what) + ": fax2tiff's CPU time / ours", bench::Seconds(oursBest),
                         bench::Seconds(refBest) + " (fax2tiff; its start-up with one page " +
                             bench::Seconds(startBest) + ")",
                         refBest / oursBest, ">= 1", refBest >= oursBest)
               ? 0
               : 1;
}
