// The main window on a real line speed: the simulator throttled to 2400,
// 9600, 19200 and 115200 baud, where a reply's last bytes (its LF, a late
// line) still travel when the next command goes out. Each operation must
// give what it gives on an unthrottled line: the same list, the same fax
// byte for byte, the same release, with no page asked for twice.
//
// Times (a 3Com memory page is 32776 bytes on the line, whatever it holds):
// a page takes 137 s at 2400 baud, 34 s at 9600, 17 s at 19200 and 3 s at
// 115200. The 3Com fax and release at 2400 are the slowest tests of the
// suite, and kept: 2400 baud is where a page read one byte late was first
// seen. The ELSA faxes are small: one to three blocks of 1024 bytes, 4.3 s
// each at 2400 baud.
#include <filesystem>
#include <tuple>

#include "modem/CommClass.h"
#include "tests/mainapp/MainSimKit.h"

using namespace maintest;

namespace {

struct Speed {
    std::string family;     // "3com" or "elsa"
    std::string operation;  // "list", "fax" or "release"
    int baud;
};

std::string Name(const ::testing::TestParamInfo<Speed>& Info) {
    return Info.param.family + "_" + Info.param.operation + "_" + std::to_string(Info.param.baud);
}

void PrintTo(const Speed& S, std::ostream* Out) { *Out << S.family << " " << S.operation << " at " << S.baud; }

// What an operation left to see: the rows of the list and the status text
// after it, the bytes of the fax saved, the boxes shown, the page commands.
struct Outcome {
    std::vector<std::vector<std::string>> rows;
    std::string status;
    std::string fax;
    std::vector<std::string> boxes;
    std::vector<std::string> pages;
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& O, std::ostream* Out) {
    *Out << O.rows.size() << " rows, status \"" << O.status << "\", fax of " << O.fax.size() << " bytes, "
         << O.boxes.size() << " boxes, " << O.pages.size() << " page commands";
}

class MainSimSlowLine : public MainSimTest, public ::testing::WithParamInterface<Speed> {
protected:
    void SetUp() override {
        MainSimTest::SetUp();
        testkit::WriteFile(home.Path() + "/small.g3", fixtures::G3Encode(fixtures::G3TestPage(300, 7)));
    }
    std::string Memory() const {
        if (GetParam().family == "elsa")
            return "[message]\ntype = fax\ncaller = \"0221 987654\"\ndate = 01.02.2001\ntime = 10:20\n"
                   "lines = 120\nseed = 5\n"
                   "[message]\ntype = fax\nflags =\nlines = 200\nseed = 6\n"
                   "[message]\ntype = fax\nlines = 20\nseed = 8\n";
        // The fax and the two voice mails all lie in memory page 4.
        return "[message]\ntype = fax\nstate = new\ncaller = \"0221 987654\"\ntime = 66,9,5\ng3 = " + home.Path() +
               "/small.g3\n"
               "[message]\ntype = voice\nstate = old\nseconds = 1\ntime = 60,8,0\n"
               "[message]\ntype = voice\nstate = new\nseconds = 1\n";
    }
    // The operation against a modem at Baud (0: unthrottled), on a fresh window.
    Outcome RunAt(int Baud) {
        std::vector<std::string> args = {"--model", GetParam().family == "elsa" ? "elsa" : "sportster"};
        if (Baud > 0) args.insert(args.end(), {"--baud", std::to_string(Baud)});
        Modem(args, Memory());
        ui->ClearPrompts();
        TFormMain& f = Run();
        Outcome o;
        const std::string chosen = home.Path() + "/fax" + std::to_string(Baud) + ".tif";
        if (GetParam().operation == "fax") {
            Select({0});
            ui->Answer(chosen);
            f.MenuFileSaveAsClick();
            o.fax = testkit::ReadFile(chosen);
        } else if (GetParam().operation == "release") {
            f.ToolButtonReleaseClick();
        }
        for (int r = 0; r < f.ExtListView1->topLevelItemCount(); ++r) {
            std::vector<std::string> row;
            for (int p = 0; p < 4; ++p) row.push_back(Cell(r, p) + "|" + std::to_string(ImageAt(r, p)));
            o.rows.push_back(row);
        }
        o.status = f.StatusText();
        for (const auto& p : Prompts())
            if (p.kind != "save") o.boxes.push_back(p.text);
        o.pages = Received(GetParam().family == "elsa" ? "AT$JDNL=" : "ATE0V1+mtp=");
        log = testkit::ReadFile(PellowOptions.LogFileName);
        // The next run on a window and a modem of its own.
        StartAfresh();
        return o;
    }
    std::string log;
};

TEST_P(MainSimSlowLine, GivesWhatAnUnthrottledLineGives) {
    const Outcome fast = RunAt(0);
    ASSERT_EQ(fast.rows.size(), 3u);
    EXPECT_TRUE(fast.boxes.empty());
    if (GetParam().operation == "fax") {
        ASSERT_GT(fast.fax.size(), 8u);
    }
    if (GetParam().operation == "release") {
        ASSERT_FALSE(fast.pages.empty());
    }
    const Outcome slow = RunAt(GetParam().baud);
    EXPECT_EQ(slow, fast);
    // Nothing was set right by asking again: each exchange read its own reply.
    EXPECT_EQ(log.find("asked for again"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

std::vector<Speed> Speeds() {
    std::vector<Speed> speeds;
    for (const char* family : {"3com", "elsa"})
        for (const char* operation : {"list", "fax", "release"})
            for (int baud : {2400, 9600, 19200, 115200}) speeds.push_back({family, operation, baud});
    return speeds;
}

INSTANTIATE_TEST_SUITE_P(Lines, MainSimSlowLine, ::testing::ValuesIn(Speeds()), Name);

}  // namespace
