/*
 * Checks the scenario reader. ParseScenario turns INI-like text into sections in file order, each
 * with its entries in order and the line it started on. Section and key lookups ignore letter
 * case, and Get, GetInt and Has read entries with defaults. LoadScenario reads a file and keeps
 * its path. Bad text, bad numbers and unreadable files all throw ScenarioError, and the message
 * names the line.
 */
#include "tools/modemsim/SimScenario.h"

#include <gtest/gtest.h>

#include "tests/testkit/TestKit.h"

namespace modemsim {
namespace {

TEST(SimScenario, SectionsRepeatAndKeepTheirEntriesInOrder) {
    Scenario sc = ParseScenario(
        "# a modem with two messages\n"
        "memory = 30\n"
        "\n"
        "[message]\n"
        "type = voice\n"
        "caller = \"0815 4711 \"\n"
        "seconds=12\n"
        "[Message]\r\n"
        "type = fax\r\n"
        "new\n"
        "; comment\n"
        "[settings]\n"
        "rings = 4\n"
        "rings = 6\n");
    // There are four sections: an unnamed one for "memory = 30" before any heading, then
    // "[message]" and "[Message]" kept apart, then settings. Comment lines, blank lines and CR LF
    // endings add none.
    ASSERT_EQ(sc.sections.size(), 4u);
    EXPECT_EQ(sc.sections[0].name, "");
    EXPECT_EQ(sc.sections[0].Get("memory"), "30");
    auto messages = sc.All("message");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->line, 4);
    EXPECT_EQ(messages[0]->Get("TYPE"), "voice");
    // The quotes keep the trailing space, which an unquoted value would lose.
    EXPECT_EQ(messages[0]->Get("caller"), "0815 4711 ");
    EXPECT_EQ(messages[0]->GetInt("seconds", 0), 12);
    EXPECT_EQ(messages[1]->Get("type"), "fax");
    // A bare key with no "=" is present with an empty value, so the default "x" is not used.
    EXPECT_TRUE(messages[1]->Has("new"));
    EXPECT_EQ(messages[1]->Get("new", "x"), "");
    EXPECT_FALSE(messages[1]->Has("caller"));
    EXPECT_EQ(messages[1]->Get("caller", "none"), "none");
    ASSERT_NE(sc.Find("SETTINGS"), nullptr);
    EXPECT_EQ(sc.Find("settings")->Get("rings"), "6");  // the last one counts
    // A repeated key keeps both entries; Get returns the later one.
    EXPECT_EQ(sc.Find("settings")->entries.size(), 2u);
    EXPECT_EQ(sc.Find("absent"), nullptr);
}

TEST(SimScenario, QuotedValuesCarryAnyByte) {
    Scenario sc = ParseScenario("[m]\ndata = \"a\\\\b\\\"c\\r\\n\\t\\x00\\xfF=;#\"\n");
    // The explicit length 13 is needed because the expected bytes contain a NUL, which would end a
    // char-pointer string. Inside the quotes, "=", ";" and "#" are plain data.
    EXPECT_EQ(sc.sections[0].Get("data"), std::string("a\\b\"c\r\n\t\0\xff=;#", 13));
}

TEST(SimScenario, BadLinesNameTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"[m]\nx = \"open\n", "scenario line 2: missing closing double quote"},
        {"[m\n", "scenario line 1: a heading ends with ]"},
        {"\n\n = 5\n", "scenario line 3: an entry needs a key"},
        {"a = \"\\q\"\n", "scenario line 1: unknown escape \\q"},
        {"a = \"\\x4\"\n", "scenario line 1: \\x needs two hex digits"},
        {"a = \"x\" y\n", "scenario line 1: text after the closing double quote"},
    };
    for (const auto& c : cases) {
        try {
            ParseScenario(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ScenarioError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SimScenario, GetIntRefusesTextThatIsNoNumber) {
    // Trailing text, an empty value and a number too large for the integer all throw. A minus sign
    // is accepted, and an absent key returns the default.
    Scenario sc = ParseScenario("[m]\nn = 12x\nempty =\nbig = 99999999999999999999\nneg = -3\n");
    const auto& m = sc.sections[0];
    EXPECT_THROW(m.GetInt("n", 0), ScenarioError);
    EXPECT_THROW(m.GetInt("empty", 0), ScenarioError);
    EXPECT_THROW(m.GetInt("big", 0), ScenarioError);
    EXPECT_EQ(m.GetInt("neg", 0), -3);
    EXPECT_EQ(m.GetInt("absent", 7), 7);
}

TEST(SimScenario, LoadsAFileAndKeepsItsPath) {
    testkit::TempHome home;
    std::string path = home.Path() + "/s.txt";
    testkit::WriteFile(path, "[a]\nk=v\n");
    Scenario sc = LoadScenario(path);
    EXPECT_EQ(sc.path, path);
    EXPECT_EQ(sc.Find("a")->Get("k"), "v");
    // A file that cannot be read throws the same ScenarioError as bad text.
    EXPECT_THROW(LoadScenario(home.Path() + "/missing.txt"), ScenarioError);
}

}  // namespace
}  // namespace modemsim
