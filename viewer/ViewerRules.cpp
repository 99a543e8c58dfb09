/*
 * Reads the viewer's command line and checks, converts and steps what the user types in its page
 * and zoom boxes, and chooses the page range to print. It keeps no state of its own. Each check
 * works on plain text and key codes, so the window passes in the box's text, the caret and the
 * decimal separator it uses.
 */
#include "viewer/ViewerRules.h"

#include <QChar>
#include <QString>
#include <charconv>
#include <cmath>

namespace viewerrules {

namespace {

constexpr char32_t Backspace = 8;
constexpr char32_t Enter = 13;

bool IsDigit(char32_t C) { return C >= '0' && C <= '9'; }

std::u32string Wide(const std::string& Text) { return QString::fromStdString(Text).toStdU32String(); }

bool IsBlank(char32_t C) { return C == ' ' || C == '\t'; }

}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& Arguments) {
    TCommandLine line;
    for (const auto& a : Arguments) {
        // The switch must match exactly, in capitals; any other argument is taken as the file, so
        // the last one wins, and the file stays empty when none is given.
        if (a == "/TEMP") line.temporary = true;
        else line.file = a;
    }
    return line;
}

bool PageKeyPasses(char32_t Key) { return Key == Backspace || Key == Enter || IsDigit(Key); }

std::optional<int32_t> PageFromText(const std::string& Text, int32_t PageCount) {
    // Up to nine digits can reach at most 999999999, so the sum below never leaves int32_t.
    if (Text.empty() || Text.size() > 9) return std::nullopt;
    int32_t n = 0;
    for (char c : Text) {
        // Each byte is widened through unsigned char; bytes of characters beyond ASCII are never
        // digits and fail the test.
        if (!IsDigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > PageCount) return std::nullopt;
    return n;
}

bool ZoomKeyPasses(char32_t Key, const std::u32string& Text, std::size_t Caret, char32_t DecimalSeparator) {
    if (Key == Backspace || Key == Enter || IsDigit(Key)) return true;
    // A separator is let through only while the text has none, and a minus sign only at the start
    // of text without one: with the caret at 0 in "25", '-' passes; with the caret at 1 it does
    // not.
    if (Key == DecimalSeparator) return Text.find(DecimalSeparator) == std::u32string::npos;
    if (Key == '-') return Caret == 0 && Text.find(U'-') == std::u32string::npos;
    return false;
}

std::string ZoomText(double Zoom, char32_t DecimalSeparator) {
    // With a point whatever the C library's numeric locale; the separator
    // given decides alone.
    QString text = QString::number(Zoom, 'g', 7);
    // Up to seven significant digits: 150.5 with ',' gives "150,5".
    text.replace(QLatin1Char('.'), QString::fromUcs4(&DecimalSeparator, 1));
    return text.toStdString();
}

std::optional<double> ReadNumber(const std::string& Text, char32_t DecimalSeparator) {
    const std::u32string wide = Wide(Text);
    std::size_t i = 0, end = wide.size();
    while (i < end && IsBlank(wide[i])) ++i;
    while (end > i && IsBlank(wide[end - 1])) --end;
    // [sign] digits [separator digits] [E [sign] digits], at least one digit
    // before the exponent.
    std::string plain;
    std::size_t p = i;
    // The plain text is built in the form std::from_chars reads, with '.' in place of the
    // separator: " 1,5E2 " with ',' becomes "1.5e2" and reads as 150.
    if (p < end && (wide[p] == '-' || wide[p] == '+')) plain += static_cast<char>(wide[p++]);
    int digits = 0;
    while (p < end && IsDigit(wide[p])) plain += static_cast<char>(wide[p++]), ++digits;
    if (p < end && wide[p] == DecimalSeparator) {
        plain += '.';
        ++p;
        while (p < end && IsDigit(wide[p])) plain += static_cast<char>(wide[p++]), ++digits;
    }
    // A lone sign or a lone separator holds no digit and is not a number.
    if (digits == 0) return std::nullopt;
    if (p < end && (wide[p] == 'e' || wide[p] == 'E')) {
        plain += 'e';
        ++p;
        if (p < end && (wide[p] == '-' || wide[p] == '+')) plain += static_cast<char>(wide[p++]);
        int exponent = 0;
        while (p < end && IsDigit(wide[p])) plain += static_cast<char>(wide[p++]), ++exponent;
        if (exponent == 0) return std::nullopt;
    }
    // Anything left after the number, such as "12%", rejects the whole text.
    if (p != end) return std::nullopt;
    double value = 0;
    // std::from_chars takes no leading '+', so it is skipped; plain is never empty here because it
    // holds at least one digit.
    const char* first = plain.data() + (plain[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, plain.data() + plain.size(), value);
    if (ptr != plain.data() + plain.size()) return std::nullopt;
    // A number beyond the type's range is still a number: far above any zoom,
    // or (with a large negative exponent) as good as 0.
    if (ec == std::errc::result_out_of_range) {
        // "1e-400" gives 0 and "-1e400" gives minus infinity.
        if (plain.find("e-") != std::string::npos) return 0.0;
        return plain[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return value;
}

std::optional<TZoomEntry> ApplyZoomText(const std::string& Text, char32_t DecimalSeparator) {
    const auto value = ReadNumber(Text, DecimalSeparator);
    if (!value) return std::nullopt;
    // Out-of-range values come back with the text to put in the box: 0.5 gives 2 with "2", and
    // infinity gives 3000 with "3000"; an accepted value such as 150 comes back with no text.
    if (*value < 2) return TZoomEntry{2, "2"};
    if (*value > 3000) return TZoomEntry{3000, "3000"};
    return TZoomEntry{static_cast<float>(*value), std::nullopt};
}

// Steps of 20: 6533 becomes 6553, while 6534 and above stay as they are.
float ZoomedIn(float Zoom) { return Zoom < 6534 ? Zoom + 20 : Zoom; }

// 50 becomes 30; below 22 the step would go under 2, so 21 gives 2.
float ZoomedOut(float Zoom) { return Zoom >= 22 ? Zoom - 20 : 2; }

TPageRange PrintRange(int16_t Option, int32_t Start, int32_t End, int32_t Page, int32_t PageCount) {
    // Option 1 is the range given, option 2 the current page alone, and any other option the whole
    // document.
    switch (Option) {
        case 1: return {Start, End};
        case 2: return {Page, Page};
        default: return {1, PageCount};
    }
}

}  // namespace viewerrules
