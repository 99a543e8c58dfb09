// The detection models over the line: what each answers to the probes a
// detection sends (the init string with its two line ends, the model query,
// the ELSA firmware query) and to the information pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modemsim/SimClient.h"
#include "tests/testkit/ModemSim.h"
#include "tests/testkit/TestKit.h"

namespace {

using simtest::SimClient;
using testkit::ModemSim;

// One simulator command line together with the two payload lines the probes must get back from it.
struct ModelCase {
    // Passed to ModemSim as they stand; an empty list runs the simulator's default model.
    std::vector<std::string> args;
    const char* modelReply;     // the line AT#MDL? answers ("" = ERROR)
    const char* revisionReply;  // the line AT#REV? answers ("" = ERROR)
};

// Builds the whole reply frame from a payload: "1.0.42" becomes "\r\n1.0.42\r\nOK\r\n", and ""
// becomes the bare "\r\nERROR\r\n". So no case can expect an empty payload framed with OK.
std::string Framed(const std::string& Line) { return Line.empty() ? "\r\nERROR\r\n" : "\r\n" + Line + "\r\nOK\r\n"; }

class SimModelsTest : public ::testing::Test {
protected:
    // Each test gets its own TempHome, which lives as long as the test.
    testkit::TempHome home;
};

TEST_F(SimModelsTest, EachModelAnswersTheProbesAsItsModemDoes) {
    // The empty-argument row expects the same answers as "sportster". The 56k-pro model keeps a
    // trailing space unless --model-string replaces the line. --error-on "#REV?" turns only the
    // revision probe into ERROR. The "other" model answers the model query but not the revision
    // query.
    const ModelCase cases[] = {
        {{"--model", "sportster"}, "U.S. Robotics Sportster MessagePlus 56000", "1.0.42"},
        {{}, "U.S. Robotics Sportster MessagePlus 56000", "1.0.42"},
        {{"--model", "56k-message"}, "U.S. Robotics 56K Message", "1.0.42"},
        {{"--model", "56k-pro"}, "U.S. Robotics 56K Pro Msg ", "1.0.42"},
        {{"--model", "56k-pro", "--model-string", "U.S. Robotics 56K Pro Msg"}, "U.S. Robotics 56K Pro Msg",
         "1.0.42"},
        {{"--model", "sportster", "--model-string", "56K Professional Message Modem"},
         "56K Professional Message Modem", "1.0.42"},
        {{"--model", "56k-message", "--error-on", "#REV?"}, "U.S. Robotics 56K Message", ""},
        {{"--model", "elsa"}, "\"MicroLink Office\"", "Version 2.05 MicroLink Office"},
        {{"--model", "elsa", "--mdl-prefix"}, "#MDL: \"MicroLink Office\"", "Version 2.05 MicroLink Office"},
        {{"--model", "elsa", "--firmware", "1.10"}, "\"MicroLink Office\"", "Version 1.10 MicroLink Office"},
        {{"--model", "elsa", "--firmware", "1.20"}, "\"MicroLink Office\"", "Version 1.20 MicroLink Office"},
        {{"--model", "elsa", "--rev-string", "V1.20"}, "\"MicroLink Office\"", "V1.20"},
        {{"--model", "elsa", "--rev-string", "Version 120"}, "\"MicroLink Office\"", "Version 120"},
        {{"--model", "other"}, "56K Voice Fax Data Modem V.90", ""},
    };
    for (const auto& c : cases) {
        std::string what;
        // Joins the arguments with spaces so a failing assertion names its case; the
        // empty-argument row gives an empty label.
        for (const auto& a : c.args) what += a + " ";
        SCOPED_TRACE(what);
        // A fresh simulator for each row, so no state is carried from one model into the next.
        ModemSim sim(testkit::PortLink(2), c.args);
        SimClient line(sim.Link());
        // The init probe: "ATE0" with the channel's two line ends, echoed once.
        EXPECT_EQ(line.Exchange("ATE0\r\n\r\n", "ATE0\r\n\r\nOK\r\n"), "ATE0\r\n\r\nOK\r\n");
        std::string model = Framed(c.modelReply);
        EXPECT_EQ(line.Exchange("AT#MDL?\r\n", model), model);
        EXPECT_EQ(line.Exchange("AT#MDL?\r\n", model), model);  // the second probe asks again
        std::string rev = Framed(c.revisionReply);
        EXPECT_EQ(line.Exchange("AT#REV?\r\n", rev), rev);
        // The simulator must end with status 0 after every row, not just survive the probes.
        EXPECT_EQ(sim.Stop(), 0);
    }
}

// The silent model reads the probes but sends nothing back, however long the line waits.
TEST_F(SimModelsTest, TheSilentDeviceNeverAnswers) {
    ModemSim sim(testkit::PortLink(1), {"--model", "silent"});
    SimClient line(sim.Link());
    line.Send("ATE0\r\n\r\n");
    EXPECT_EQ(line.ReadQuiet(2100), "");
    line.Send("AT#MDL?\r\n");
    EXPECT_EQ(line.ReadQuiet(300), "");
    // The transcript still records the input, and the init's second line end shows up as an empty
    // line between the two commands.
    EXPECT_EQ(sim.TranscriptLines(), (std::vector<std::string>{"ATE0", "", "AT#MDL?"}));
}

TEST_F(SimModelsTest, InformationPagesEndInOk) {
    ModemSim sim(testkit::PortLink(1), {"--model", "56k-message"});
    SimClient line(sim.Link());
    // The init here ends in a single CR, but the echo reply is framed just as it is for the
    // two-line-end probe.
    line.Exchange("ATE0\r", "ATE0\r\n\r\nOK\r\n");
    EXPECT_EQ(line.Exchange("ATI0\r", "\r\n5631\r\nOK\r\n"), "\r\n5631\r\nOK\r\n");
    EXPECT_EQ(line.Exchange("ATI3\r", "\r\nU.S. Robotics 56K Message\r\nOK\r\n"),
              "\r\nU.S. Robotics 56K Message\r\nOK\r\n");
    // The mixed-case commands check that page commands are matched regardless of letter case.
    for (const char* page : {"ATI4\r", "ati6\r", "ATi7\r"}) {
        line.Send(page);
        std::string reply = line.ReadQuiet(150);
        // Eight bytes is the least a framed page can have: a leading CR LF (2) and a trailing CR
        // LF OK CR LF (6). ASSERT stops the loop before the substr calls could go out of range on
        // a shorter reply.
        ASSERT_GE(reply.size(), 8u) << page;
        EXPECT_EQ(reply.substr(0, 2), "\r\n") << page;
        EXPECT_EQ(reply.substr(reply.size() - 6), "\r\nOK\r\n") << page;
        EXPECT_EQ(reply.find("\r\n\r\n"), std::string::npos) << page;  // no empty line inside
    }
    line.Send("ATI4\r");
    // "E0" appears because the ATE0 sent at the start switched echo off.
    EXPECT_NE(line.ReadQuiet(150).find(" E0 "), std::string::npos);  // the settings page shows the echo setting
    // Page 9 does not exist, so it gets the bare ERROR frame.
    EXPECT_EQ(line.Exchange("ATI9\r", "\r\nERROR\r\n"), "\r\nERROR\r\n");
}

}  // namespace
