// The filters of the file dialogs as Qt takes them: each description with
// its patterns once, the patterns apart by blanks, as Qt reads them.
#include "platform/FileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(FileFilter, EachDescriptionShowsItsPatternsOnce) {
    const struct {
        const char* filter;
        const char* qt;
    } cases[] = {
        // The programs' own filters.
        {"GSM-Files (*.gsm)|*.gsm", "GSM-Files (*.gsm)"},
        {"WAV-Files (*.wav)|*.wav", "WAV-Files (*.wav)"},
        {"Sound-Files (*.wav;*.gsm)|*.wav; *.gsm", "Sound-Files (*.wav *.gsm)"},
        {"*.log|*.log", "*.log"},
        {"All Tiff|*.tif|All|*.*", "All Tiff (*.tif);;All (*.*)"},
        {"Pellow/Tiff|*.tif|All|*.*|", "Pellow/Tiff (*.tif);;All (*.*)"},
        // Descriptions that hold their patterns in another form.
        {"Sound (*.gsm;*.wav)|*.wav;*.gsm", "Sound (*.gsm *.wav)"},
        {"Sound ( *.wav ; *.gsm )|*.wav;*.gsm", "Sound (*.wav *.gsm)"},
        {"Sound (*.wav *.gsm)|*.wav;*.gsm", "Sound (*.wav *.gsm)"},
        {"GSM-Files (*.gsm) |*.gsm", "GSM-Files (*.gsm)"},
        {"(*.gsm)|*.gsm", "(*.gsm)"},
        {"*.wav;*.gsm|*.wav;*.gsm", "*.wav *.gsm"},
        // Descriptions that do not: the patterns follow them.
        {"Text|*.tif;*.tiff", "Text (*.tif *.tiff)"},
        {"Images (*.tif)|*.tif;*.tiff", "Images (*.tif) (*.tif *.tiff)"},
        {"Faxes (G3)|*.tif", "Faxes (G3) (*.tif)"},
        {"GSM-Files (*.GSM)|*.gsm", "GSM-Files (*.GSM) (*.gsm)"},
        {"Broken (*.gsm|*.gsm", "Broken (*.gsm (*.gsm)"},
        {"Files *.gsm|*.gsm", "Files *.gsm (*.gsm)"},
        // A description without patterns, patterns without a description, nothing.
        {"|*.gsm", "*.gsm"},
        {" |*.gsm", "*.gsm"},
        {"GSM (*.gsm)|*.gsm|Text", "GSM (*.gsm)"},
        {"Text|", ""},
        {"Text| ; ", ""},
        {"Text|;|All|*.*", "All (*.*)"},
        {"Text", ""},
        {"|", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::QtNameFilters(c.filter), c.qt) << c.filter;
}

}  // namespace
