// What configuring the source tree asks of the machine and hands the
// compiler, read from CMake's own configuration in a scratch folder: a
// user's build that treats no warning as an error, a build without the
// tests that needs no Qt Test, and a missing program source that stops the
// configuration instead of leaving the program out.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/testkit/Program.h"
#include "tests/testkit/TestKit.h"

namespace {

namespace fs = std::filesystem;

// Whether a command line holds the option -Werror itself (not -Werror=...).
bool HasWerror(const std::string& Commands) {
    const std::string option = "-Werror";
    for (auto at = Commands.find(option); at != std::string::npos; at = Commands.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        if (end == Commands.size() || Commands[end] == ' ' || Commands[end] == '"') return true;
    }
    return false;
}

testkit::RunResult Configure(const std::string& Source, const std::string& Build, std::vector<std::string> Options) {
    std::vector<std::string> argv = {"cmake", "-S", Source, "-B", Build, "-DCMAKE_BUILD_TYPE=Release",
                                     "-DPELLOW_TESTS=OFF"};
    argv.insert(argv.end(), Options.begin(), Options.end());
    return testkit::RunProgram(argv, {}, 300);
}

class BuildOptions : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testkit::HaveProgram("cmake")) GTEST_SKIP() << "cmake is missing";
    }
    std::string Scratch(const std::string& Name) const { return home_.Path() + "/" + Name; }
    testkit::TempHome home_;
};

TEST_F(BuildOptions, WarningsAreErrorsOnlyWhereTheBuildAsksForThem) {
    for (const bool asked : {false, true}) {
        const std::string build = Scratch(asked ? "werror" : "plain");
        const auto r = Configure(PELLOW_SOURCE_DIR, build, asked ? std::vector<std::string>{"-DPELLOW_WERROR=ON"}
                                                                 : std::vector<std::string>{});
        ASSERT_EQ(r.Code, 0) << r.Output;
        const std::string commands = testkit::ReadFile(build + "/compile_commands.json");
        ASSERT_NE(commands.find("-Wall"), std::string::npos) << "no compile command with our warnings";
        EXPECT_EQ(HasWerror(commands), asked) << (asked ? "asked for" : "a user's build");
    }
}

// Qt Test cannot be found here at all; nothing of the product may ask for it,
// to compile against or to link.
TEST_F(BuildOptions, ABuildWithoutTestsNeedsNoQtTest) {
    const std::string build = Scratch("no-qttest");
    const auto r = Configure(PELLOW_SOURCE_DIR, build, {"-DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON"});
    ASSERT_EQ(r.Code, 0) << r.Output;
    const std::pair<const char*, const char*> programs[] = {
        {"mainapp", "pellow"}, {"viewer", "leafor"}, {"murmel", "murmel"}, {"echolet", "echolet"},
        {"tools/modemsim", "modemsim"}};
    for (const auto& [folder, program] : programs)
        EXPECT_TRUE(fs::is_directory(build + "/" + folder + "/CMakeFiles/" + program + ".dir")) << program;
    int rules = 0;
    for (const auto& entry : fs::recursive_directory_iterator(build)) {
        const std::string name = entry.path().filename().string();
        if (name != "link.txt" && name != "flags.make") continue;
        ++rules;
        const std::string text = testkit::ReadFile(entry.path().string());
        EXPECT_EQ(text.find("QtTest"), std::string::npos) << entry.path();
        EXPECT_EQ(text.find("Qt6Test"), std::string::npos) << entry.path();
    }
    EXPECT_GT(rules, 10) << "no compile or link rule read";
}

// The tree as a folder of links to the source tree's own entries, but for
// one file that is not there (renamed): its configuration must fail.
TEST_F(BuildOptions, AMissingProgramSourceFailsTheConfiguration) {
    const char* const missing[] = {"murmel/MurmelMain.cpp", "echolet/EcholetMain.cpp", "mainapp/PellowMain.cpp",
                                   "viewer/CMakeLists.txt", "echolet/CMakeLists.txt"};
    const fs::path source = PELLOW_SOURCE_DIR;
    for (std::size_t i = 0; i < std::size(missing); ++i) {
        const std::string gone = missing[i];
        const fs::path tree = Scratch("tree-" + std::to_string(i));
        const fs::path folder = fs::path(gone).parent_path();
        fs::create_directories(tree / folder);
        for (const auto& entry : fs::directory_iterator(source)) {
            const std::string name = entry.path().filename().string();
            if (name == ".git" || name.rfind("build", 0) == 0 || name == folder.string()) continue;
            fs::create_symlink(entry.path(), tree / name);
        }
        for (const auto& entry : fs::directory_iterator(source / folder)) {
            if (entry.path().filename() != fs::path(gone).filename())
                fs::create_symlink(entry.path(), tree / folder / entry.path().filename());
        }
        const auto r = Configure(tree.string(), Scratch("build-" + std::to_string(i)), {});
        EXPECT_NE(r.Code, 0) << gone << " missing, yet the tree configured:\n" << r.Output;
    }
}

}  // namespace
