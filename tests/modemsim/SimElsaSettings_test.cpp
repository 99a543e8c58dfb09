// The configuration of the simulated ELSA MicroLink Office, driven
// in-process with a clock of the test's own.
#include "tools/modemsim/SimElsaSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/modemsim/EngineRig.h"

namespace simelsa {
namespace {

// Whole replies a Set must equal exactly.
constexpr const char* kOk = "\r\nOK\r\n";
constexpr const char* kError = "\r\nERROR\r\n";

// Runs the elsa model with no options and turns echo off, so replies hold only the answer.
class Rig : public simtest::EngineRig {
public:
    explicit Rig(const std::string& ScenarioText = "[elsa]\n")
        : EngineRig(*modemsim::FindModel("elsa"), {}, modemsim::ParseScenario(ScenarioText)) {
        Type("ATE0\r");
    }
    // A query's reply line without its frame; "ERROR" when refused.
    std::string Query(const std::string& Command) {
        // Appends the "?" itself, so Query takes the bare command name.
        const std::string reply = Type("AT" + Command + "?\r\n");
        if (reply == kError) return "ERROR";
        EXPECT_EQ(reply.substr(0, 2), "\r\n");
        EXPECT_EQ(reply.substr(reply.size() - 4), "OK\r\n");
        return reply.substr(2, reply.size() - 8);
    }
    // Sends a doubled line end; the second must bring no reply of its own, or the reply would no
    // longer equal kOk.
    std::string Set(const std::string& Command) { return Type("AT" + Command + "\r\n\r\n"); }
};

// Every query answers "<command>: <values>": first the factory value, then exactly the value just
// set.
TEST(SimElsaSettings, QueriesAnswerTheFieldsTheSetCommandsStore) {
    Rig r;
    const struct {
        const char* command;
        const char* factory;
        const char* set;
    } cases[] = {
        {"+GCI", "04", "0A"},
        {"$JCFGF", "1,1", "0,1"},
        {"$JCFGM", "1,0,1,0", "0,1,1,3"},
        {"$JCFGT", "1,1,1,0,1,0", "0,1,0,1,0,1"},
        {"$JCFGV", "0,3,,ADPCM4-7,1,0", "30,15,,PCM8L-7,0,1"},
        {"$JVGT", "128", "255"},
        {"$JVGR", "128", "0"},
        {"$JVGS", "192", "17"},
        {"$JVGM", "160", "200"},
        {"$JFLI", "\"ELSA MicroLink\"", "\"+49 241, Aachen\""},
        {"$JPWD", "1,0,\"1234\"", "0,1,\"*12#\""},
        {"$JRING", "4,1,1,0", "9,0,0,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The factory value is checked before the set value, so each case also shows that earlier
        // cases left this setting alone.
        EXPECT_EQ(r.Query(c.command), std::string(c.command) + ": " + c.factory);
        EXPECT_EQ(r.Set(std::string(c.command) + "=" + c.set), kOk);
        EXPECT_EQ(r.Query(c.command), std::string(c.command) + ": " + c.set);
    }
}

// Every refused value must leave the setting as it was; the two queries after the loop show the
// factory values still in place.
TEST(SimElsaSettings, ValuesTheModemCannotTakeChangeNothing) {
    Rig r;
    for (const char* bad : {"+GCI=05", "+GCI=4", "+GCI=", "$JCFGF=1", "$JCFGF=1,2", "$JCFGM=1,0,1,4", "$JCFGV=31,3,,ADPCM4-7,1,0",
                            "$JCFGV=0,16,,ADPCM4-7,1,0", "$JCFGV=0,3,x,ADPCM4-7,1,0", "$JCFGV=0,3,,ADPCM9-7,1,0",
                            "$JCFGV=-1,3,,ADPCM4-7,1,0", "$JVGT=256", "$JVGT=-1", "$JVGT=", "$JFLI=ELSA",
                            "$JFLI=\"123456789012345678901\"", "$JPWD=1,0,1234", "$JPWD=1,0,\"12a\"",
                            "$JPWD=1,0,\"123456789\"", "$JRING=0,1,1,0", "$JRING=10,1,1,0", "$JCFGT=1,1,1,1,1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(r.Set(bad), kError);
    }
    EXPECT_EQ(r.Query("$JCFGV"), "$JCFGV: 0,3,,ADPCM4-7,1,0");
    EXPECT_EQ(r.Query("$JRING"), "$JRING: 4,1,1,0");
    // The rings the dialog sends with nothing chosen, a small-letter country,
    // numbers with leading zeros, and a format left empty, which keeps the format.
    EXPECT_EQ(r.Set("$JRING=1,0,0,0"), kOk);
    // A small-letter country comes back in capitals.
    EXPECT_EQ(r.Set("+GCI=b4"), kOk);
    EXPECT_EQ(r.Query("+GCI"), "+GCI: B4");
    // A value with leading zeros is stored as the number and printed without them.
    EXPECT_EQ(r.Set("$JVGT=007"), kOk);
    EXPECT_EQ(r.Query("$JVGT"), "$JVGT: 7");
    // The empty format field keeps ADPCM4-7 while the other fields take their new values.
    EXPECT_EQ(r.Set("$JCFGV=2,1,,,0,0"), kOk);
    EXPECT_EQ(r.Query("$JCFGV"), "$JCFGV: 2,1,,ADPCM4-7,0,0");
}

// Scenario keys set the stored values, and the fli value's escaped quotes become part of it. A key
// not given keeps the factory value 128, and vgt = 300 is out of the range 0..255 that the set
// commands take, so it throws.
TEST(SimElsaSettings, TheScenarioSetsWhatTheModemHolds) {
    Rig r("[settings]\ngci = 42\ncfgv = \"0,3,,ADPCM2-7,1,0\"\nfli = \"\\\"FAX 1\\\"\"\nring = 7,0,1,1\n");
    EXPECT_EQ(r.Query("+GCI"), "+GCI: 42");
    EXPECT_EQ(r.Query("$JCFGV"), "$JCFGV: 0,3,,ADPCM2-7,1,0");
    EXPECT_EQ(r.Query("$JFLI"), "$JFLI: \"FAX 1\"");
    EXPECT_EQ(r.Query("$JRING"), "$JRING: 7,0,1,1");
    EXPECT_EQ(r.Query("$JVGT"), "$JVGT: 128");
    EXPECT_THROW(ReadSettings(modemsim::ParseScenario("[settings]\nvgt = 300\n")), modemsim::ScenarioError);
}

// settings-ms delays every settings reply, a refusal as much as an answer: nothing at 149 ms, the
// whole reply at 150 ms.
TEST(SimElsaSettings, ASlowModemAnswersLate) {
    simtest::EngineRig r(*modemsim::FindModel("elsa"), {{"settings-ms", "150"}}, modemsim::ParseScenario(""));
    r.Type("ATE0\r");
    EXPECT_EQ(r.Type("AT$JVGT?\r"), "");
    EXPECT_EQ(r.Advance(149), "");
    EXPECT_EQ(r.Advance(1), "\r\n$JVGT: 128\r\nOK\r\n");
    EXPECT_EQ(r.Type("AT$JVGT=300\r"), "");
    EXPECT_EQ(r.Advance(150), kError);
}

// The same command on a 3Com model is refused.
TEST(SimElsaSettings, OnlyTheElsaKnowsThem) {
    simtest::EngineRig r(*modemsim::FindModel("56k-message"), {}, modemsim::ParseScenario(""));
    r.Type("ATE0\r");
    EXPECT_EQ(r.Type("AT$JCFGV?\r"), kError);
}

}  // namespace
}  // namespace simelsa
