// The viewer's page render of a fine fax page at best fit in the window of
// Leafor's first start: the imaging control opens the file, decodes the
// page, fits it and paints it; set beside libtiff alone decoding the same
// page into rows, in the same run (best of five rounds each; the decode's
// time the mean of as many decodes as fill a tenth of a second). A repaint
// of the shown page is the second figure.
#include <tiffio.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchKit.h"
#include "fixtures/FaxLetter.h"
#include "fixtures/G3Encode.h"
#include "modem/FaxTiff.h"
#include "platform/Ui.h"
#include "tests/testkit/App.h"
#include "tests/testkit/TestKit.h"
#include "viewer/imaging/ImgEdit.h"
#include "viewer/imaging/ImgLibrary.h"

namespace {
std::string Millis(double S) {
    char t[32];
    std::snprintf(t, sizeof t, "%.3f ms", S * 1000);
    return t;
}
}  // namespace

int main() {
    testkit::App();
    constexpr int kRounds = 5;
    testkit::TempHome home;
    const std::string download = home.Path() + "/download", tiff = home.Path() + "/fine.tif";
    testkit::WriteFile(download, std::string(34, '\0') + fixtures::G3Shield(fixtures::CodedFaxLetterPage(1, 0, 1, true)));
    if (!SaveFaxTiff(download, tiff, "T4F", TPageCutter::Cut3Com)) return 2;
    imaging::SetHostUi(&ui::Current);

    double renderBest = 1e9, repaintBest = 1e9, decodeBest = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        imaging::TImgEditControl edit(nullptr);
        edit.resize(1000, 700);
        edit.show();
        QApplication::processEvents();
        bench::Stretch s;
        edit.SetImage(tiff);
        edit.SetPage(1);
        edit.ShowImage();
        edit.FitImage(0, true);
        edit.grab();
        renderBest = std::min(renderBest, s.Wall());
        s = bench::Stretch();
        edit.RepaintImage();
        edit.grab();
        repaintBest = std::min(repaintBest, s.Wall());

        // One decode takes less than a millisecond, below what one reading
        // of the clock resolves well: it is repeated for a tenth of a
        // second and the mean taken.
        s = bench::Stretch();
        int decodes = 0;
        do {
            TIFF* t = TIFFOpen(tiff.c_str(), "r");
            uint32_t length = 0;
            TIFFGetField(t, TIFFTAG_IMAGELENGTH, &length);
            std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)));
            for (uint32_t y = 0; y < length; ++y) TIFFReadScanline(t, row.data(), y);
            TIFFClose(t);
            ++decodes;
        } while (s.Wall() < 0.1);
        decodeBest = std::min(decodeBest, s.Wall() / decodes);
    }
    bench::Figure("Viewer: fine page opened, decoded, fitted and painted / libtiff decoding it alone",
                  Millis(renderBest), Millis(decodeBest) + " (libtiff)", renderBest / decodeBest, "",
                  true);
    bench::Figure("Viewer: repaint of the fitted page / libtiff decoding it alone", Millis(repaintBest),
                  Millis(decodeBest) + " (libtiff)", repaintBest / decodeBest, "", true);
    return 0;
}
