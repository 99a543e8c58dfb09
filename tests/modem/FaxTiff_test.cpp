/*
 * Checks the fax writer that cuts a downloaded message into pages and writes them as a
 * little-endian TIFF with one strip per page. WriteFaxTiff reads a stream and cuts it by the 3Com
 * or the ELSA rule, undoing the DLE pairs and, for ELSA, the bit order. After the 8-byte header it
 * writes, for each page, the strip, two 8-byte resolution rationals and a 15-entry directory, and
 * it returns each page's offsets and line count as a TFaxPage. The helpers below build downloads
 * from G3-coded pages the way each modem sends them and rebuild the expected bytes, so that whole
 * files can be compared. SaveFaxTiff's handling of the files is checked separately, and whole
 * faxes are decoded again through libtiff, also after passing through a simulated 3Com modem.
 */
#include "modem/FaxTiff.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <sstream>

#include "fixtures/G3Encode.h"
#include "modem/Modem.h"
#include "platform/Files.h"
#include "tests/modem/Sim3comRig.h"
#include "tests/testkit/LibTiffCheck.h"
#include "tests/testkit/TestKit.h"

using fixtures::G3Encode;
using fixtures::G3Page;
using fixtures::G3Row;
using fixtures::G3TestPage;
using fixtures::G3Width;

namespace {

// Each int is cut to a char, so values up to 0xFF give exactly that byte.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// Low byte first; LE32 splits into two such halves, so LE32(0x12345678) gives 78 56 34 12.
std::string LE16(uint32_t v) { return Bytes({int(v & 0xFF), int(v >> 8 & 0xFF)}); }
std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }

const std::string DleEtx = Bytes({0x10, 0x03});
const std::string CrLf = "\r\n";
const std::string Connect = "CONNECT\r\n";

// The modems shield every DLE of the page data with a second one.
std::string Shield(const std::string& data) {
    std::string out;
    for (char c : data) {
        out += c;
        // Reversed ELSA bytes pass through here too, so a byte that only becomes 0x10 after the
        // reversal is the one that gets doubled.
        if (c == 0x10) out += c;
    }
    return out;
}

// A 3Com download: the 34-byte message header, then each page and DLE ETX.
std::string Msg3Com(const std::vector<std::string>& pages) {
    std::string msg;
    // The 34 header bytes run from 0xF0 down to 0xCF. The cutter skips them without unescaping
    // them, as DleRulesOf3Com shows with a header made of DLEs.
    for (int i = 0; i < 34; ++i) msg += static_cast<char>(0xF0 - i);
    for (const auto& p : pages) msg += Shield(p) + DleEtx;
    return msg;
}

// An ELSA download: each page after "CONNECT" CR LF in the modem's bit
// order and ended by DLE ETX CR LF, with the filler of the last block after it.
std::string MsgElsa(const std::vector<std::string>& pages) {
    std::string msg = "\r\nOK\r\n";
    // Bit reversal comes before shielding, matching what the ELSA cutter undoes: it first removes
    // the DLE pairs and then reverses the bits back.
    for (const auto& p : pages) msg += Connect + Shield(fixtures::G3ReverseBitOrder(p)) + DleEtx + CrLf;
    // The filler follows the last CR LF, outside any page, so it never reaches a strip.
    return msg + std::string(100, '\x1A');
}

struct TWritten {
    std::string tiff;
    std::vector<TFaxPage> pages;
};

// Runs the writer on in-memory streams. Fine selects the fine Y resolution, and the returned pages
// give the offsets into tiff.
TWritten Write(const std::string& msg, TPageCutter cutter, bool fine = false) {
    std::istringstream in(msg);
    std::ostringstream out;
    TWritten w;
    w.pages = WriteFaxTiff(in, out, cutter, fine);
    w.tiff = out.str();
    return w;
}

// Takes a page's strip out of the written file by the offset and length the writer reported.
std::string Strip(const TWritten& w, size_t page) {
    const auto& p = w.pages.at(page);
    return w.tiff.substr(static_cast<size_t>(p.StripOffset), static_cast<size_t>(p.StripBytes));
}

uint32_t ReadLE32(const std::string& s, int64_t at) {
    uint32_t v = 0;
    // Reads from the highest byte down, shifting left each time, so bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s.at(static_cast<size_t>(at + i)));
    return v;
}

// The directory as the file format fixes it, entry by entry.
std::string ExpectedDirectory(const TFaxPage& p, uint32_t next) {
    // Each entry is 12 bytes: tag, type, a count of 1, then the value. A SHORT (type 3) fills the
    // first two value bytes and pads with two zero bytes. LONG and RATIONAL (type 5) entries carry
    // a 32-bit value, which for a rational is its offset.
    auto shortEntry = [](int tag, uint32_t v) { return LE16(tag) + LE16(3) + LE32(1) + LE16(v) + LE16(0); };
    auto longEntry = [](int tag, uint32_t v) { return LE16(tag) + LE16(4) + LE32(1) + LE32(v); };
    auto rational = [](int tag, uint32_t v) { return LE16(tag) + LE16(5) + LE32(1) + LE32(v); };
    const auto lines = static_cast<uint32_t>(p.Lines);
    // The entry count 15 comes first, and the offset of the next directory (0 for the last) comes
    // last. That makes 2 + 15 × 12 + 4 = 186 bytes per directory.
    return LE16(15) + longEntry(254, 2) + longEntry(256, 1728) + shortEntry(257, lines) + shortEntry(258, 1) +
           shortEntry(259, 3) + shortEntry(262, 0) + shortEntry(266, 1) +
           longEntry(273, static_cast<uint32_t>(p.StripOffset)) + shortEntry(277, 1) + shortEntry(278, lines) +
           longEntry(279, static_cast<uint32_t>(p.StripBytes)) + rational(282, static_cast<uint32_t>(p.XResOffset)) +
           rational(283, static_cast<uint32_t>(p.YResOffset)) + longEntry(292, 0) + shortEntry(296, 2) + LE32(next);
}

// X rational, then Y rational, each as numerator and denominator 394. The fine Y numerator 77224
// is twice the normal one, 38612.
std::string Resolutions(bool fine) { return LE32(80376) + LE32(394) + LE32(fine ? 77224 : 38612) + LE32(394); }

// A page of Lines rows, each of G3Width zero values.
G3Page WhitePage(int lines) { return G3Page(static_cast<size_t>(lines), G3Row(G3Width, 0)); }

class FaxTiffFiles : public ::testing::Test {
protected:
    // Each test works in its own temporary home, so names such as fax.tif never collide between
    // tests.
    std::string Path(const std::string& name) const { return home.Path() + "/" + name; }
    std::string Save(const std::string& msg, TPageCutter cutter, const std::string& resolution,
                     const std::string& name = "fax.tif") {
        testkit::WriteFile(Path("download.tmp"), msg);
        // Save asserts success itself, so a test that expects a failure calls SaveFaxTiff
        // directly.
        EXPECT_TRUE(SaveFaxTiff(Path("download.tmp"), Path(name), resolution, cutter));
        return Path(name);
    }
    testkit::TempHome home;
};

// --- the layout ------------------------------------------------------------

TEST(FaxTiffLayout, TwoPagesOf3ComByteForByte) {
    const std::string p1 = G3Encode(G3TestPage(2, 1));
    const std::string p2 = G3Encode(G3TestPage(3, 2));
    const TWritten w = Write(Msg3Com({p1, p2}), TPageCutter::Cut3Com);
    ASSERT_EQ(w.pages.size(), 2u);

    // The first strip starts after the 8-byte header. Its directory follows the strip plus two
    // 8-byte rationals (+16), and the next strip follows that 186-byte directory.
    const uint32_t s1 = 8, l1 = static_cast<uint32_t>(p1.size()), d1 = s1 + l1 + 16;
    const uint32_t s2 = d1 + 186, l2 = static_cast<uint32_t>(p2.size()), d2 = s2 + l2 + 16;
    // Fields in the order StripOffset, StripBytes, XResOffset, YResOffset, DirOffset, Lines, as
    // the checks below read them by name.
    TFaxPage e1{s1, l1, s1 + l1, s1 + l1 + 8, d1, 2};
    TFaxPage e2{s2, l2, s2 + l2, s2 + l2 + 8, d2, 3};
    // "II", 42, then the offset of the first directory. Each strip is the page's own G3 coding
    // unchanged, since Msg3Com's shielding is undone.
    const std::string expected = Bytes({0x49, 0x49, 42, 0}) + LE32(d1) + p1 + Resolutions(false) +
                                 ExpectedDirectory(e1, d2) + p2 + Resolutions(false) + ExpectedDirectory(e2, 0);
    EXPECT_EQ(w.tiff, expected);
    EXPECT_EQ(w.tiff.size(), d2 + 186u);
    // The next-directory field is the last 4 of the 186 bytes: d2 + 182.
    EXPECT_EQ(ReadLE32(w.tiff, d2 + 182), 0u);  // the last directory ends the chain
    for (size_t i = 0; i < 2; ++i) {
        const TFaxPage& p = w.pages[i];
        const TFaxPage& e = i == 0 ? e1 : e2;
        EXPECT_EQ(p.StripOffset, e.StripOffset);
        EXPECT_EQ(p.StripBytes, e.StripBytes);
        EXPECT_EQ(p.StripOffset + p.StripBytes, p.XResOffset);  // S + L is X
        EXPECT_EQ(p.YResOffset, e.YResOffset);
        EXPECT_EQ(p.DirOffset, e.DirOffset);
        EXPECT_EQ(p.Lines, e.Lines);
    }
}

TEST(FaxTiffLayout, ElsaPageByteForByte) {
    const std::string p = G3Encode(G3TestPage(4, 3));
    // The strip equals the original coding, so the cutter reverses the ELSA bit order back.
    // Passing true writes the fine Y numerator.
    const TWritten w = Write(MsgElsa({p}), TPageCutter::CutElsa, true);
    ASSERT_EQ(w.pages.size(), 1u);
    const uint32_t l = static_cast<uint32_t>(p.size());
    TFaxPage e{8, l, 8 + l, 16 + l, 24 + l, 4};
    EXPECT_EQ(w.tiff, Bytes({0x49, 0x49, 42, 0}) + LE32(24 + l) + p + Resolutions(true) + ExpectedDirectory(e, 0));
}

TEST(FaxTiffLayout, ResolutionRationals) {
    const std::string msg = Msg3Com({G3Encode(WhitePage(5))});
    for (bool fine : {false, true}) {
        const TWritten w = Write(msg, TPageCutter::Cut3Com, fine);
        ASSERT_EQ(w.pages.size(), 1u);
        const TFaxPage& p = w.pages[0];
        EXPECT_EQ(ReadLE32(w.tiff, p.XResOffset), 80376u);
        EXPECT_EQ(ReadLE32(w.tiff, p.XResOffset + 4), 394u);
        EXPECT_EQ(ReadLE32(w.tiff, p.YResOffset), fine ? 77224u : 38612u);
        EXPECT_EQ(ReadLE32(w.tiff, p.YResOffset + 4), 394u);
    }
    // Only the exact text "T4F" selects fine; letter case, a trailing blank, an empty text or a
    // shorter one all give normal.
    EXPECT_TRUE(IsFineResolution("T4F"));
    for (const char* text : {"T4N", "t4f", "T4F ", "", "T4"}) EXPECT_FALSE(IsFineResolution(text)) << text;
}

TEST(FaxTiffLayout, NoPageLeavesTheHeaderOnly) {
    // With no page, the first-directory offset stays 0 and nothing follows the header.
    const std::string headerOnly = Bytes({0x49, 0x49, 42, 0, 0, 0, 0, 0});
    struct Case { const char* name; std::string msg; TPageCutter cutter; };
    const Case cases[] = {
        {"empty 3Com download", "", TPageCutter::Cut3Com},
        {"3Com header cut short", std::string(20, 'x'), TPageCutter::Cut3Com},
        {"3Com header only", std::string(34, 'x'), TPageCutter::Cut3Com},
        {"ELSA without CONNECT", "\r\nOK\r\nRING\r\n" + std::string(1000, '\x1A'), TPageCutter::CutElsa},
        {"ELSA with a cut CONNECT", "xxCONNECT\r", TPageCutter::CutElsa},
        {"ELSA with connect in small letters", "connect\r\nabc", TPageCutter::CutElsa},
        {"empty ELSA download", "", TPageCutter::CutElsa},
    };
    for (const auto& c : cases) {
        const TWritten w = Write(c.msg, c.cutter);
        EXPECT_EQ(w.tiff, headerOnly) << c.name;
        EXPECT_TRUE(w.pages.empty()) << c.name;
    }
}

// --- the cutters -----------------------------------------------------------

struct TCutCase {
    const char* name;
    std::string msg;
    std::vector<std::string> strips;
};

void ExpectStrips(const TCutCase& c, TPageCutter cutter) {
    const TWritten w = Write(c.msg, cutter);
    ASSERT_EQ(w.pages.size(), c.strips.size()) << c.name;
    for (size_t i = 0; i < c.strips.size(); ++i) EXPECT_EQ(Strip(w, i), c.strips[i]) << c.name << " page " << i;
}

TEST(FaxTiffCutter, DleRulesOf3Com) {
    const std::string h(34, '\x10');  // header bytes are skipped, not unescaped
    const TCutCase cases[] = {
        {"four DLEs give two", h + Bytes({0x10, 0x10, 0x10, 0x10}), {Bytes({0x10, 0x10})}},
        {"DLE pair before ETX", h + Bytes({0x10, 0x10, 0x03, 0x41}), {Bytes({0x10, 0x03, 0x41})}},
        {"DLE before another byte is dropped", h + Bytes({0x41, 0x10, 0x42}), {"AB"}},
        {"DLE cut off by the end", h + Bytes({0x41, 0x10}), {"A"}},
        {"no DLE ETX: one page of all data", h + "ABC", {"ABC"}},
        {"nothing after the last DLE ETX", h + "A" + DleEtx, {"A"}},
        {"a page after the last DLE ETX", h + "A" + DleEtx + "B", {"A", "B"}},
        {"empty pages", h + DleEtx + DleEtx, {"", ""}},
        {"ETX alone is data", h + Bytes({0x03, 0x41}), {Bytes({0x03, 0x41})}},
    };
    for (const auto& c : cases) ExpectStrips(c, TPageCutter::Cut3Com);
}

TEST(FaxTiffCutter, ElsaReversesAndCutsAtDleEtxCrLf) {
    // 0x41 = 01000001 reverses to 10000010 = 0x82, and 0x42 reverses to itself. Likewise DLE gives
    // 0x08, ETX gives 0xC0 and CR gives 0xB0 below.
    const std::string r = Bytes({0x82, 0x42});  // 0x41 0x42 reversed
    const TCutCase cases[] = {
        {"DLE ETX inside the data", Connect + Bytes({0x10, 0x03, 0x41, 0x42}) + DleEtx + CrLf,
         {Bytes({0x08, 0xC0, 0x82, 0x42})}},
        {"DLE ETX CR without LF is data", Connect + DleEtx + "\rA" + DleEtx + CrLf,
         {Bytes({0x08, 0xC0, 0xB0, 0x82})}},
        {"DLE ETX at the very end", Connect + "AB" + DleEtx, {r + Bytes({0x08, 0xC0})}},
        {"DLE pair", Connect + Bytes({0x10, 0x10, 0x41}) + DleEtx + CrLf, {Bytes({0x08, 0x82})}},
        {"DLE before another byte is dropped", Connect + Bytes({0x10, 0x41, 0x42}) + DleEtx + CrLf, {r}},
        {"page running to the end", "junk" + Connect + "AB", {r}},
        {"two pages, junk around", "x" + Connect + "A" + DleEtx + CrLf + "OK\r\n" + Connect + "B" + DleEtx + CrLf + "z",
         {Bytes({0x82}), Bytes({0x42})}},
        {"CONNECT inside a page is data", Connect + "A" + Connect + "B" + DleEtx + CrLf,
         {fixtures::G3ReverseBitOrder("A" + Connect + "B")}},
        {"CONNECT found after a false start", "CONNECONNECT\r\nA" + DleEtx + CrLf, {Bytes({0x82})}},
        {"empty page at the end", "OK" + Connect, {""}},
    };
    for (const auto& c : cases) ExpectStrips(c, TPageCutter::CutElsa);
}

// The download is read in blocks and the strip written in pieces: a page end,
// a DLE pair or a "CONNECT" that falls across a power-of-two offset of the
// download (where any block ends) is cut as anywhere else, and a page longer
// than a piece is written whole.
TEST(FaxTiffCutter, MarksAcrossTheReadBlocks) {
    const std::string h(34, '\x10');
    for (size_t shift = 0; shift <= 12; ++shift) {
        SCOPED_TRACE(shift);
        // After the 34-byte header, the DLE pair sits at 65536 − shift, so for shifts 0 and 1 it
        // starts at or crosses that offset. The DLE ETX lands at 131072 − shift.
        const std::string a(65536 - 34 - shift, 'A'), b(65534, 'B');
        ExpectStrips({"3Com", h + a + Bytes({0x10, 0x10}) + b + DleEtx + "C", {a + "\x10" + b, "C"}},
                     TPageCutter::Cut3Com);
        // CONNECT CR LF starts at 65536 − shift, so for shifts 1 to 8 it crosses the offset. The
        // 131063-byte page then ends at 196608 − shift, a multiple of 65536.
        const std::string junk(65536 - shift, 'z'), page(65527 + 65536, 'A');
        ExpectStrips({"ELSA", junk + Connect + page + DleEtx + CrLf + Connect + "B" + DleEtx + CrLf,
                      {fixtures::G3ReverseBitOrder(page), fixtures::G3ReverseBitOrder("B")}},
                     TPageCutter::CutElsa);
    }
}

// --- line counts as image length and rows per strip ------------------------

TEST(FaxTiffLines, ImageLengthIsTheCodedLinesOfThePage) {
    const G3Page page = G3TestPage(57, 4);
    const std::string rtc1 = G3Encode(page, {.RtcEols = 1});
    struct Case { const char* name; std::string data; int64_t lines; };
    // Line counts come from the coded lines alone: EOL alignment, the length of the end-of-page
    // sequence, and data or zero fill after it change nothing.
    const Case cases[] = {
        {"plain", G3Encode(page), 57},
        {"EOLs on byte boundaries", G3Encode(page, {.AlignEol = true}), 57},
        {"end-of-page sequence of two EOLs", G3Encode(page, {.RtcEols = 2}), 57},
        {"last line without an end-of-page sequence", G3Encode(page, {.RtcEols = 0}), 57},
        {"data after the end-of-page sequence", G3Encode(page) + "\xFF\x13\x77", 57},
        {"zero fill after the page", G3Encode(page) + std::string(40, '\0'), 57},
        // Readers refuse a page of no rows, so such a page is kept as one.
        {"only EOLs", G3Encode({}), 1},
        {"no EOL at all", "\xFF\xFF\xFF", 1},
        {"no data", "", 1},
        {"fine page", G3Encode(WhitePage(2287)), 2287},
        {"normal page", G3Encode(WhitePage(1143)), 1143},
    };
    for (const auto& c : cases) {
        for (TPageCutter cutter : {TPageCutter::Cut3Com, TPageCutter::CutElsa}) {
            // Each case goes through both cutters, each in its own download form, and must give
            // the same count.
            const std::string msg = cutter == TPageCutter::Cut3Com ? Msg3Com({c.data}) : MsgElsa({c.data});
            const TWritten w = Write(msg, cutter);
            ASSERT_EQ(w.pages.size(), 1u) << c.name;
            EXPECT_EQ(w.pages[0].Lines, c.lines) << c.name;
            const TFaxPage& p = w.pages[0];
            // Entries 3 (image length) and 10 (rows per strip) carry it.
            EXPECT_EQ(ReadLE32(w.tiff, p.DirOffset + 2 + 2 * 12 + 8), static_cast<uint32_t>(c.lines)) << c.name;
            EXPECT_EQ(ReadLE32(w.tiff, p.DirOffset + 2 + 9 * 12 + 8), static_cast<uint32_t>(c.lines)) << c.name;
        }
    }
}

TEST(FaxTiffLines, APageBeyondShortRangeWritesLongCounts) {
    // 70000 lines is more than a 16-bit SHORT can hold, so entries 3 and 10 must switch to LONG.
    const TWritten w = Write(Msg3Com({G3Encode(WhitePage(70000))}), TPageCutter::Cut3Com);
    ASSERT_EQ(w.pages.size(), 1u);
    const TFaxPage& p = w.pages[0];
    EXPECT_EQ(p.Lines, 70000);
    for (int entry : {2, 9}) {
        const int64_t at = p.DirOffset + 2 + entry * 12;
        // The 4 bytes read at at + 2 are the type and the low half of the count. Masking to the
        // low 16 bits leaves the type, which is 4.
        EXPECT_EQ(ReadLE32(w.tiff, at + 2) & 0xFFFF, 4u);  // LONG
        EXPECT_EQ(ReadLE32(w.tiff, at + 8), 70000u);
    }
}

// --- files -----------------------------------------------------------------

TEST_F(FaxTiffFiles, SaveOverwritesTheTargetAndDeletesTheDownload) {
    // The older file is far longer than the new fax, so a leftover tail would make the file differ
    // from the direct output below.
    testkit::WriteFile(Path("fax.tif"), std::string(100000, 'z'));
    const std::string msg = Msg3Com({G3Encode(WhitePage(3))});
    const std::string path = Save(msg, TPageCutter::Cut3Com, "T4N");
    EXPECT_FALSE(files::FileExists(Path("download.tmp")));
    std::istringstream in(msg);
    std::ostringstream direct;
    // Writing with fine false matches the file saved with "T4N", so "T4N" maps to normal
    // resolution.
    WriteFaxTiff(in, direct, TPageCutter::Cut3Com, false);
    EXPECT_EQ(testkit::ReadFile(path), direct.str());
}

TEST_F(FaxTiffFiles, FailuresAreToldToTheCallerOnly) {
    // The scripted UI records any prompt, so an empty list at the end shows that the failures
    // reached only the return value.
    testkit::ScopedScriptedUi ui;
    // A target that cannot be created: the download is deleted all the same.
    testkit::WriteFile(Path("download.tmp"), Msg3Com({"AB"}));
    EXPECT_FALSE(SaveFaxTiff(Path("download.tmp"), Path("no/such/folder/fax.tif"), "T4N", TPageCutter::Cut3Com));
    EXPECT_FALSE(files::FileExists(Path("download.tmp")));
    // A download that is missing: no file under the name, and an older file
    // of that name is kept as it was.
    EXPECT_FALSE(SaveFaxTiff(Path("gone.tmp"), Path("fax.tif"), "T4N", TPageCutter::CutElsa));
    EXPECT_FALSE(files::FileExists(Path("fax.tif")));
    testkit::WriteFile(Path("older.tif"), "older");
    EXPECT_FALSE(SaveFaxTiff(Path("gone.tmp"), Path("older.tif"), "T4N", TPageCutter::CutElsa));
    EXPECT_EQ(testkit::ReadFile(Path("older.tif")), "older");
    EXPECT_TRUE(ui->Prompts().empty());
    // Nothing half written is left beside them.
    for (const auto& e : std::filesystem::directory_iterator(home.Path())) {
        // Neither a ".part" work file nor any other hidden file may remain after a failed save.
        EXPECT_EQ(e.path().filename().string().find(".part"), std::string::npos) << e.path();
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    }
}

// The work file beside the fax is made anew: a link planted under the name
// it once had leads nowhere, and the fax keeps the mode its older file had.
TEST_F(FaxTiffFiles, TheFaxIsNeverWrittenThroughALinkAndKeepsItsMode) {
    testkit::WriteFile(Path("victim"), "someone else's file");
    // A link under the name of the work file, pointing to another file that must come through
    // untouched.
    ASSERT_EQ(symlink(Path("victim").c_str(), Path(".fax.tif.part").c_str()), 0);
    testkit::WriteFile(Path("fax.tif"), "older");
    ASSERT_EQ(chmod(Path("fax.tif").c_str(), 0600), 0);
    testkit::WriteFile(Path("download.tmp"), Msg3Com({"AB"}));
    EXPECT_TRUE(SaveFaxTiff(Path("download.tmp"), Path("fax.tif"), "T4N", TPageCutter::Cut3Com));
    const std::string left = testkit::ReadFile(Path("victim"));
    EXPECT_TRUE(left == "someone else's file") << "the fax was written through a link (" << left.size() << " bytes)";
    EXPECT_EQ(testkit::ReadFile(Path("fax.tif")).substr(0, 4), std::string("II*\0", 4));
    struct stat st {};
    // lstat looks at the name itself, so the check proves fax.tif is a plain file and not a link.
    ASSERT_EQ(lstat(Path("fax.tif").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A fax takes its name only when it is whole, and then replaces an older one.
TEST_F(FaxTiffFiles, AWholeFaxReplacesAnOlderFileOfItsName) {
    testkit::WriteFile(Path("fax.tif"), "older");
    testkit::WriteFile(Path("download.tmp"), Msg3Com({"AB"}));
    EXPECT_TRUE(SaveFaxTiff(Path("download.tmp"), Path("fax.tif"), "T4N", TPageCutter::Cut3Com));
    EXPECT_EQ(testkit::ReadFile(Path("fax.tif")).substr(0, 4), std::string("II*\0", 4));
    EXPECT_FALSE(files::FileExists(Path(".fax.tif.part")));
}

TEST_F(FaxTiffFiles, DownloadFilesAreFreshTemporaryFiles) {
    std::string a, b;
    {
        // TMPDIR decides where the files go, and it is restored when this block ends.
        const testkit::ScopedEnv tmpdir("TMPDIR", home.Path());
        a = MakeFaxDownloadFile();
        b = MakeFaxDownloadFile();
    }
    EXPECT_NE(a, b);
    for (const auto& f : {a, b}) {
        EXPECT_EQ(f.rfind(home.Path() + "/", 0), 0u) << f;
        EXPECT_EQ(f.substr(f.size() - 4), ".tmp");
        // Each call creates a new, empty file with a name no other call has given.
        EXPECT_EQ(files::FileSize(f), 0);
    }
}

// --- round trips through libtiff --------------------------------------------

struct TRoundTrip {
    const char* name;
    std::vector<G3Page> pages;
    std::string resolution;
};

std::vector<TRoundTrip> RoundTrips() {
    return {
        {"normal page", {G3TestPage(1143, 11)}, "T4N"},
        {"fine page", {G3TestPage(2287, 12)}, "T4F"},
        {"page of 2000 lines", {G3TestPage(2000, 13)}, "T4F"},
        {"two-page fax", {G3TestPage(1143, 14), G3TestPage(600, 15)}, "T4N"},
    };
}

TEST_F(FaxTiffFiles, RoundTripsThroughLibTiff) {
    for (const auto& rt : RoundTrips()) {
        for (TPageCutter cutter : {TPageCutter::Cut3Com, TPageCutter::CutElsa}) {
            SCOPED_TRACE(std::string(rt.name) + (cutter == TPageCutter::Cut3Com ? " 3Com" : " ELSA"));
            std::vector<std::string> coded;
            for (size_t i = 0; i < rt.pages.size(); ++i)
                coded.push_back(G3Encode(rt.pages[i], {.AlignEol = i % 2 == 1}));
            const std::string msg = cutter == TPageCutter::Cut3Com ? Msg3Com(coded) : MsgElsa(coded);
            const std::string path = Save(msg, cutter, rt.resolution);
            EXPECT_EQ(tiffcheck::TiffInfoComplaints(path), "");
            const tiffcheck::Decoded d = tiffcheck::Read(path);
            EXPECT_EQ(d.errors, std::vector<std::string>{});
            ASSERT_EQ(d.pages.size(), rt.pages.size());
            for (size_t i = 0; i < rt.pages.size(); ++i) {
                EXPECT_TRUE(d.pages[i] == rt.pages[i]) << "page " << i << " differs";
                // The Y resolution read back is the rational written, 77224 / 394 for "T4F" and
                // 38612 / 394 otherwise.
                EXPECT_FLOAT_EQ(d.yResolutions[i], rt.resolution == "T4F" ? 77224.0f / 394 : 38612.0f / 394);
            }
        }
    }
}

// The same pages stored in the simulated 3Com modem, fetched by the family
// page by page, probed for their resolution and cut the 3Com way. (The ELSA
// family's round trips are among its own tests.)
TEST(FaxTiffThrough3Com, RoundTripsThroughLibTiff) {
    const std::vector<TRoundTrip> trips = RoundTrips();
    const testkit::TempHome pages;
    std::string scenario;
    for (std::size_t m = 0; m < trips.size(); ++m) {
        // One message section per trip, listing a g3 file for each of its pages.
        scenario += "[message]\ntype = fax\n";
        for (std::size_t i = 0; i < trips[m].pages.size(); ++i) {
            const std::string g3 = pages.Path() + "/m" + std::to_string(m) + "p" + std::to_string(i) + ".g3";
            testkit::WriteFile(g3, G3Encode(trips[m].pages[i], {.AlignEol = i % 2 == 1}));
            scenario += "g3 = " + g3 + "\n";
        }
    }
    testkit::ScopedScriptedUi ui;
    sim3comtest::Rig r(scenario);
    r.modem.Refresh();
    // The modem is expected to hold one message per trip, numbered from 1 as SaveFaxMsg is called
    // below.
    ASSERT_EQ(r.modem.GetMsgCount(), static_cast<int32_t>(trips.size()));
    for (std::size_t m = 0; m < trips.size(); ++m) {
        const TRoundTrip& rt = trips[m];
        SCOPED_TRACE(rt.name);
        const std::string path = pages.Path() + "/fax" + std::to_string(m) + ".tif";
        r.modem.SaveFaxMsg(static_cast<int32_t>(m + 1), path, "");
        EXPECT_EQ(tiffcheck::TiffInfoComplaints(path), "");
        const tiffcheck::Decoded d = tiffcheck::Read(path);
        EXPECT_EQ(d.errors, std::vector<std::string>{});
        ASSERT_EQ(d.pages.size(), rt.pages.size());
        for (std::size_t i = 0; i < rt.pages.size(); ++i) {
            EXPECT_TRUE(d.pages[i] == rt.pages[i]) << "page " << i << " differs";
            EXPECT_FLOAT_EQ(d.yResolutions[i], rt.resolution == "T4F" ? 77224.0f / 394 : 38612.0f / 394);
        }
    }
    EXPECT_TRUE(ui->Prompts().empty());
}

TEST_F(FaxTiffFiles, APageWithoutLinesKeepsTheNextPagesReadable) {
    const G3Page first = G3TestPage(50, 21), last = G3TestPage(60, 22);
    // The empty middle page and the "zz" after the last DLE ETX give four pages. Each page without
    // coded lines is still written with one line, so libtiff goes on reading past it.
    const std::string msg = Msg3Com({G3Encode(first), "", G3Encode(last)}) + "zz";
    const std::string path = Save(msg, TPageCutter::Cut3Com, "T4N");
    const tiffcheck::Decoded d = tiffcheck::Read(path);
    ASSERT_EQ(d.pages.size(), 4u);
    EXPECT_TRUE(d.pages[0] == first);
    EXPECT_LE(d.pages[1].size(), 1u);  // what a reader makes of no data
    EXPECT_TRUE(d.pages[2] == last);
    EXPECT_LE(d.pages[3].size(), 1u);
}

}  // namespace
