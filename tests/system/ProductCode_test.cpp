// The built programs, the simulator and the imaging controls hold none of the
// tests' code: no test kit unit and no test double (the fake serial port).
// The simulator draws its faxes from the fixtures library, which is product
// code of its own. Read from the binaries' symbol tables with nm, so a
// source that a program's build pulls in from the tests shows whatever
// CMake line brought it.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testkit/TestKit.h"

namespace {

namespace fs = std::filesystem;

// The defined symbols of Binary, demangled, one a line.
std::vector<std::string> DefinedSymbols(const std::string& Binary) {
    QProcess nm;
    nm.setProcessChannelMode(QProcess::SeparateChannels);
    nm.start("nm", {"-C", "--defined-only", QString::fromStdString(Binary)});
    EXPECT_TRUE(nm.waitForFinished(60000)) << Binary;
    EXPECT_EQ(nm.exitCode(), 0) << Binary << ": " << nm.readAllStandardError().toStdString();
    std::vector<std::string> lines;
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n'))
        if (!line.isEmpty()) lines.push_back(line.toStdString());
    return lines;
}

TEST(ProductCode, NoProgramHoldsTestCode) {
    if (QProcess::execute("nm", {"--version"}) != 0) GTEST_SKIP() << "nm (binutils) is missing";
    int checked = 0;
    for (const char* name : {"pellow", "leafor", "murmel", "echolet", "modemsim", "IMGEDIT.so"}) {
        const std::string binary = testkit::BinDir() + "/" + name;
        if (!fs::exists(binary)) {
            ADD_FAILURE() << name << " is not built: every build makes every program";
            continue;
        }
        ++checked;
        const std::vector<std::string> symbols = DefinedSymbols(binary);
        EXPECT_GT(symbols.size(), 100u) << name << ": nm read no symbol table";
        for (const std::string& symbol : symbols) {
            EXPECT_EQ(symbol.find("testkit::"), std::string::npos) << name << ": " << symbol;
            EXPECT_EQ(symbol.find("FakePort"), std::string::npos) << name << ": " << symbol;
        }
    }
    EXPECT_GE(checked, 2) << "no program found in " << testkit::BinDir();
}

// The simulator really stores the faxes of the fixtures library: the check
// above would pass on a simulator that had lost its faxes as well.
TEST(ProductCode, SimulatorDrawsTheFixturesFaxes) {
    if (QProcess::execute("nm", {"--version"}) != 0) GTEST_SKIP() << "nm (binutils) is missing";
    bool encoder = false;
    bool letter = false;
    for (const std::string& symbol : DefinedSymbols(testkit::BinDir() + "/modemsim")) {
        encoder = encoder || symbol.find("fixtures::G3Encode") != std::string::npos;
        letter = letter || symbol.find("fixtures::CodedFaxLetterPage") != std::string::npos;
    }
    EXPECT_TRUE(encoder);
    EXPECT_TRUE(letter);
}

}  // namespace
