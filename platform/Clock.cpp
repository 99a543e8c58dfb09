/*
 * Holds date-times as days since 1899-12-30, with the time of day as the fraction, and converts
 * them to and from civil dates with integer day arithmetic and to text through the default
 * QLocale. Now adds an offset to the local wall clock: SetNow sets the offset and ResetClock
 * clears it, so a moved clock keeps running. The tick clock follows the steady clock until
 * HoldTicks freezes it; after that only AdvanceTicks moves it, and TickWaitMs cuts waits to a
 * millisecond so that waiting threads see each move. All decoding goes through Split, which rounds
 * to the millisecond first.
 */
#include "platform/Clock.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QString>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/Exceptions.h"

namespace {
// Days added to the real reading. SetNow stores Moment minus the real clock, so Now equals Moment
// at that instant and then advances at real speed.
std::atomic<double> g_offset{0.0};

// The tick clock as a test holds it, in nanoseconds.
std::atomic<bool> g_ticksHeld{false};
// Meaningful only while g_ticksHeld is set. HoldTicks stores it before raising the flag, so a
// reader that sees the flag also sees this reading.
std::atomic<int64_t> g_heldTicks{0};
std::atomic<uint64_t> g_tickWaits{0};

constexpr double kMsPerDay = 86400000.0;

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years start in March so that the leap day ends the year. Trace for 2000-03-01: era 5, yoe 0,
    // doy 0, doe 0, result 5*146097 - 719468 = 11017 days after 1970-01-01.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil: z counts days from 1970-01-01 and is split into a 400-year era, a
// year of that era and a March-based day, which are then mapped back to a January-based month and
// year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

constexpr int64_t kDelphiEpochFromUnix = 25569;  // 1899-12-30 -> 1970-01-01

// The date and second come from localtime_r, so the value follows the local zone and daylight
// saving; the millisecond comes from the same system_clock reading.
TDateTime RealNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm lt{};
    localtime_r(&t, &lt);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const int64_t days = DaysFromCivil(lt.tm_year + 1900, static_cast<unsigned>(lt.tm_mon + 1),
                                       static_cast<unsigned>(lt.tm_mday)) + kDelphiEpochFromUnix;
    const double frac = ((lt.tm_hour * 60.0 + lt.tm_min) * 60.0 + lt.tm_sec) * 1000.0 + static_cast<double>(ms);
    return static_cast<double>(days) + frac / kMsPerDay;
}

// Splits a value into whole days and milliseconds of the day, rounding to the
// millisecond as the class library does.
void Split(TDateTime v, int64_t& days, int64_t& msOfDay) {
    // Rounding before flooring makes a value within half a millisecond of midnight decode as the
    // next day at 0 ms. Example: v = -0.25 gives total -21600000, days -1 and msOfDay 64800000,
    // which is 18:00 of the day before.
    const double total = std::round(v * kMsPerDay);
    days = static_cast<int64_t>(std::floor(total / kMsPerDay));
    msOfDay = static_cast<int64_t>(total - static_cast<double>(days) * kMsPerDay);
}

// The user's locale is the default one: the system's, unless a test names
// the one it checks.
QString LocaleDate(TDateTime v) {
    int y, m, d;
    DecodeDate(v, y, m, d);
    return QLocale().toString(QDate(y, m, d), QLocale::ShortFormat);
}

QString LocaleTime(TDateTime v) {
    int h, mi, s, ms;
    DecodeTime(v, h, mi, s, ms);
    return QLocale().toString(QTime(h, mi, s, ms), QString::fromStdString(LocaleTimeFormat()));
}
}  // namespace

std::string LocaleTimeFormat() {
    // The long time format with seconds, without the zone that Qt's long format adds.
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    // A blank plus t is removed first, then any t that is left, so "HH:mm:ss t" becomes
    // "HH:mm:ss".
    fmt.remove(QLatin1String(" t")).remove(QLatin1Char('t'));
    return fmt.trimmed().toStdString();
}

TDateTime Now() { return RealNow() + g_offset.load(); }

std::time_t LocalToTimeT(TDateTime Value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(Value, y, mo, d);
    DecodeTime(Value, h, mi, s, ms);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
TDateTime Date() { return std::floor(Now()); }
TDateTime Time() {
    const TDateTime n = Now();
    return n - std::floor(n);
}

void SetNow(TDateTime Moment) { g_offset.store(Moment - RealNow()); }
void ResetClock() { g_offset.store(0.0); }

TickClock::time_point TickClock::now() noexcept {
    if (g_ticksHeld.load()) return time_point(duration(g_heldTicks.load()));
    return time_point(std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

uint32_t GetTickCount() {
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps every 2^32 ms, about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(TickClock::now().time_since_epoch()).count());
}

int TickWaitMs(int Ms) {
    // A negative Ms (no limit) passes through uncounted, even on a held clock.
    if (!g_ticksHeld.load() || Ms < 0) return Ms;
    ++g_tickWaits;
    // Example on a held clock: 250 becomes 1 and 0 stays 0; both are counted.
    return std::min(Ms, 1);
}

void HoldTicks() {
    // On a clock that is already held this reads the held value, so a second call keeps the clock
    // where it stands.
    g_heldTicks.store(TickClock::now().time_since_epoch().count());
    g_ticksHeld.store(true);
}

void AdvanceTicks(TickClock::duration By) {
    // Zero and negative steps are ignored, so a held clock never runs backwards; on a running
    // clock the call does nothing.
    if (g_ticksHeld.load() && By.count() > 0) g_heldTicks.fetch_add(By.count());
}

bool TicksHeld() { return g_ticksHeld.load(); }
void ReleaseTicks() { g_ticksHeld.store(false); }
uint64_t TickWaits() { return g_tickWaits.load(); }

bool IsLeapYear(int Year) { return (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0; }

TDateTime EncodeDate(int Year, int Month, int Day) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Years run from 1 to 9999, and February gets a 29th day only when IsLeapYear holds.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > kDays[Month - 1] + (Month == 2 && IsLeapYear(Year) ? 1 : 0))
        throw EConvertError("Invalid argument to date encode");
    // EncodeDate(1970, 1, 1) gives 25569.0.
    return static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) +
                               kDelphiEpochFromUnix);
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        throw EConvertError("Invalid argument to time encode");
    // EncodeTime(12, 0, 0, 0) gives 43200000 / 86400000 = 0.5.
    return (((Hour * 60.0 + Min) * 60.0 + Sec) * 1000.0 + MSec) / kMsPerDay;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
    int64_t days, ms;
    Split(Value, days, ms);
    CivilFromDays(days - kDelphiEpochFromUnix, Year, Month, Day);
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
    int64_t days, ms;
    Split(Value, days, ms);
    MSec = static_cast<int>(ms % 1000);
    ms /= 1000;
    Sec = static_cast<int>(ms % 60);
    ms /= 60;
    Min = static_cast<int>(ms % 60);
    Hour = static_cast<int>(ms / 60);
}

std::string DateToStr(TDateTime Value) { return LocaleDate(Value).toStdString(); }
std::string TimeToStr(TDateTime Value) { return LocaleTime(Value).toStdString(); }

std::string DateTimeToStr(TDateTime Value) {
    int h, m, s, ms;
    DecodeTime(Value, h, m, s, ms);
    std::string r = DateToStr(Value);
    // The time is left out only when it decodes to exactly 00:00:00.000.
    if (h || m || s || ms) r += " " + TimeToStr(Value);
    return r;
}

std::string FormatDateTime(const std::string& Format, TDateTime Value) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(Value, y, mo, d);
    DecodeTime(Value, h, mi, s, ms);
    auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    std::string out;
    const std::string f = Format;
    // At each position the tokens are tried longest first, so yyyy beats yy and mm beats m; mm is
    // always the month and minutes use nn. Example: "yyyy-mm-dd hh:nn" on 25569.5 gives
    // "1970-01-01 12:00".
    for (std::size_t i = 0; i < f.size();) {
        auto take = [&](const char* tok) {
            const std::size_t n = std::char_traits<char>::length(tok);
            // The format is lowercased before comparing, so tokens match in any case; a token
            // longer than what is left never matches.
            if (f.size() - i < n) return false;
            for (std::size_t k = 0; k < n; ++k)
                if (std::tolower(static_cast<unsigned char>(f[i + k])) != tok[k]) return false;
            i += n;
            return true;
        };
        // Quoted text is copied as it stands, and an unmatched quote copies the rest of the
        // format.
        if (f[i] == '"' || f[i] == '\'') {
            const char q = f[i++];
            while (i < f.size() && f[i] != q) out += f[i++];
            if (i < f.size()) ++i;
        } else if (take("yyyy")) out += std::to_string(y);
        else if (take("yy")) out += two(y % 100);
        else if (take("mm")) out += two(mo);
        else if (take("m")) out += std::to_string(mo);
        else if (take("dd")) out += two(d);
        else if (take("d")) out += std::to_string(d);
        else if (take("hh")) out += two(h);
        else if (take("h")) out += std::to_string(h);
        else if (take("nn")) out += two(mi);
        else if (take("n")) out += std::to_string(mi);
        else if (take("ss")) out += two(s);
        else if (take("s")) out += std::to_string(s);
        else if (take("zzz")) out += (ms < 100 ? (ms < 10 ? "00" : "0") : "") + std::to_string(ms);
        else out += f[i++];
    }
    return out;
}
