/*
 * Turns message, time and setting values into the texts, names and numbers the main window shows
 * and stores: type cells, date cells without seconds, counts, the memory gauge, column layout, fax
 * and viewer file names, load progress, log lines and command-line checks. Each function stands
 * alone, working from its arguments, the locale and the platform helpers it calls.
 */
#include "mainapp/MainRules.h"

#include <QLocale>
#include <QString>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "platform/App.h"
#include "platform/Files.h"
#include "platform/StrUtils.h"
#include "support/Unit2.h"

namespace mainrules {

// Packs three yes/no flags into decimal digits: type in the ones, status in the tens, state in the
// hundreds. Any value other than 1 counts as no, so type 1, status 0, state 1 gives 101.
int TypeKey(int MsgType, int MsgStatus, int MsgState) {
    return (MsgType == 1 ? 1 : 0) + (MsgStatus == 1 ? 10 : 0) + (MsgState == 1 ? 100 : 0);
}

// Takes keys made by TypeKey. Key 101 gives {4, "Voice: ERROR"}, and any key not listed gives
// index -1 with an empty text.
TypeCell TypeCellOf(int Key) {
    switch (Key) {
        case 111: return {0, "New Voice"};
        case 110: return {1, "New Fax"};
        case 11: return {2, "Voice"};
        case 10: return {3, "Fax"};
        case 101: return {4, "Voice: ERROR"};
        case 100: return {5, "Fax: ERROR"};
        case 1: return {6, "Voice: ERROR"};
        case 0: return {7, "Fax: ERROR"};
        default: return {-1, ""};
    }
}

std::string FormatWithoutSeconds(const std::string& Format) {
    // Cutting the last three characters of the time text only drops the
    // seconds where the format ends with them; a 12-hour format ends with
    // its AM/PM mark, so the seconds are taken out of the format instead.
    QString fmt = QString::fromStdString(Format);
    // Only the first run of 's' is removed. For "h:mm:ss AP", s sits at 5, the ':' before it goes
    // too, the run ends at 7, and "h:mm AP" is left. A format without 's' only loses outer blanks.
    const qsizetype s = fmt.indexOf(QLatin1Char('s'));
    if (s >= 0) {
        qsizetype from = s;
        while (from > 0 && !QString("hHmAapP").contains(fmt[from - 1])) --from;
        qsizetype to = s;
        while (to < fmt.size() && fmt[to] == QLatin1Char('s')) ++to;
        fmt.remove(from, to - from);
    }
    return fmt.trimmed().toStdString();
}

std::string TimeWithoutSeconds(TDateTime D) {
    int h, mi, sec, ms;
    DecodeTime(D, h, mi, sec, ms);
    return QLocale()
        .toString(QTime(h, mi, sec, ms), QString::fromStdString(FormatWithoutSeconds(LocaleTimeFormat())))
        .toStdString();
}

std::string DateCellText(TDateTime D) {
    // A zero date stands for no date and shows an empty cell.
    if (D == 0) return "";
    return DateToStr(D) + " " + TimeWithoutSeconds(D);
}

std::string NewMessagesText(int K, const std::string& Singular, const std::string& Plural) {
    // Counts below 2, zero included, take the singular. Nothing is put between number and word, so
    // a blank must be part of the word text.
    return IntToStr(K) + (K < 2 ? Singular : Plural);
}

std::string WithCount(const std::string& Format, uint32_t Count) {
    std::string out = Format;
    const auto at = out.find("%u");
    // Only the first "%u" is replaced; a format without one comes back unchanged.
    if (at != std::string::npos) out.replace(at, 2, IntToStr(Count));
    return out;
}

int GaugePosition(int FreeMemory) { return std::clamp(FreeMemory, 0, 100); }

// The switch is inclusive: position 30 takes the first colour, 31 the second.
uint32_t GaugeColor(int Position) { return Position <= 30 ? 0xFF0000u : 0x000080u; }

bool IsNamedBaudRate(int32_t Rate) {
    static constexpr int32_t kRates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return std::find(std::begin(kRates), std::end(kRates), Rate) != std::end(kRates);
}

int32_t ScaledWidth(int32_t OriginalPixels, double AverageLetterWidth) {
    if (AverageLetterWidth <= 0) return OriginalPixels;
    // Scales in proportion and rounds to nearest: at twice OriginalAverageLetterWidth, 100 pixels
    // become 200.
    return static_cast<int32_t>(std::lround(OriginalPixels * AverageLetterWidth / OriginalAverageLetterWidth));
}

std::array<int32_t, 4> ScaledColumnWidths(double AverageLetterWidth) {
    std::array<int32_t, 4> out{};
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = ScaledWidth(DefaultColumnWidths[k], AverageLetterWidth);
    return out;
}

// Positions count only when they name 0 to 3 each once. With {0, 2, 2, 3}, the check fails at the
// second 2 and all four are reset to 0, 1, 2, 3. Negative widths are replaced column by column
// from Defaults.
ColumnLayout Sanitized(const ColumnLayout& Stored, const std::array<int32_t, 4>& Defaults) {
    ColumnLayout out = Stored;
    std::array<bool, 4> seen{};
    bool permutation = true;
    for (int32_t p : Stored.Position) {
        if (p < 0 || p > 3 || seen[static_cast<std::size_t>(p)]) {
            permutation = false;
            break;
        }
        seen[static_cast<std::size_t>(p)] = true;
    }
    if (!permutation) out.Position = {0, 1, 2, 3};
    for (std::size_t k = 0; k < 4; ++k)
        if (out.Width[k] < 0) out.Width[k] = Defaults[k];
    return out;
}

std::string CallerIdCellText(const std::string& CallerId) {
    // Only trailing blanks go; an empty or all-blank ID gives an empty text.
    const auto end = CallerId.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : CallerId.substr(0, end + 1);
}

std::string ColumnPositionName(int K) { return "cColumn" + IntToStr(K); }
std::string ColumnWidthName(int K) { return "cColumnW" + IntToStr(K); }

std::string FolderOfFile(const std::string& Path) { return files::FolderOfFile(Path); }

std::string WithSeparator(const std::string& Folder) {
    // An empty folder becomes "/".
    return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + "/";
}

std::string AutoSaveFaxName(const std::string& Folder, TDateTime D, TDateTime NowValue) {
    const std::string dir = WithSeparator(Folder);
    // With a receive time, the year is padded to four digits and the other fields to two, so 7
    // becomes "07".
    if (D != 0) {
        int y, mo, d, h, mi, s, ms;
        DecodeDate(D, y, mo, d);
        DecodeTime(D, h, mi, s, ms);
        auto pad = [](int v, int w) {
            std::string r;
            PadLeft(IntToStr(v), '0', w, r);
            return r;
        };
        return dir + " FAX" + pad(y, 4) + "." + pad(mo, 2) + "." + pad(d, 2) + " " + pad(h, 2) + "." +
               pad(mi, 2) + "." + pad(s, 2) + ".tif";
    }
    // The number with a point whatever the C library's numeric locale, then
    // with the separator of the user's locale, which decides alone.
    std::string text = QString::number(NowValue, 'f', 6).toStdString();
    const QString point = QLocale().decimalPoint();
    const auto dot = text.find('.');
    // NowValue 0.5 gives "0.500000", or "0,500000" where the user's locale uses a comma.
    if (dot != std::string::npos) text.replace(dot, 1, point.toStdString());
    return dir + "FAX-unkown" + text + ".tif";
}

std::string ViewerFileName(const std::string& UniqueName) {
    // Swaps the last three characters for "TIF", so "msg01.raw" becomes "msg01.TIF". A name
    // shorter than three becomes just "TIF".
    return UniqueName.substr(0, UniqueName.size() >= 3 ? UniqueName.size() - 3 : 0) + "TIF";
}

std::string ViewerParameters(const std::string& FaxFile) { return "\"" + FaxFile + "\" /TEMP"; }

std::string ViewerErrorText(const std::string& Program, int Code) {
    std::string reason;
    // Codes 2, 3, 5 and 8 have their own text; any other shows its number.
    switch (Code) {
        case 2: reason = "Program not found!"; break;
        case 3: reason = "Path not found!"; break;
        case 5: reason = "Access denied!"; break;
        case 8: reason = "Out of memory!"; break;
        default: reason = "Errorcode: " + IntToStr(Code); break;
    }
    return "Error occured on excecution of " + Program + "\r\n" + reason;
}

std::string ProgressText(const std::string& LoadingText, int32_t Progress, TDateTime Start, TDateTime NowValue) {
    const TDateTime elapsed = NowValue - Start;
    // Projects the total from the share done: 0.01 days at 20 % gives 0.05 total and 0.04
    // remaining. Progress must be above zero.
    const TDateTime total = elapsed * 100 / Progress;
    const TDateTime remaining = std::max(0.0, total - elapsed);
    return LoadingText + " " + IntToStr(Progress) + "%   -   " + TimeToStr(remaining);
}

// A log above 59999 bytes, or with a negative size, is begun anew.
bool LogStartsAfresh(long long Size) { return Size > 59999 || Size < 0; }

std::string LogFirstLine() { return "Start von Pellow! " + std::string(49, '#'); }

std::string LogSystemLine() { return app::SystemName() + " " + app::SystemRelease(); }

bool IsAutostartSwitch(const std::string& Arg) { return UpperCase(Arg) == "-AUTOSTART"; }

std::string UnknownParameterText(const std::string& Arg) {
    return "In the command line, there is an unkown parameter:\r" + Arg;
}

}  // namespace mainrules
