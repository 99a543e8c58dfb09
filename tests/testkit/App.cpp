#include "tests/testkit/App.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/testkit/Desktop.h"
#include "tests/testkit/TestKit.h"

namespace testkit {

namespace {

struct State {
    app::Application* app = nullptr;
    std::string platform;
    // The application object keeps argc and argv for its lifetime and takes
    // its own options (-platform) out of them.
    std::string name, option = "-platform", value;
    int argc = 0;
    char* argv[4] = {};
    bool everyTest = false;
    bool onDesktop = false;
    std::string title;
    std::unique_ptr<Desktop> desktop;
    std::vector<std::unique_ptr<ScopedEnv>> desktopEnv;
};

// Never destroyed: a program that runs no tests (a benchmark) keeps its
// application object until the process ends; deleting it among the static
// objects at exit would reach into parts of Qt already gone.
State& Current() {
    static State* const state = new State;
    return *state;
}

// Makes the object before the first test where the program asks for that,
// and deletes it after the last test of every program.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        State& s = Current();
        if (!s.everyTest) return;
        if (s.onDesktop) {
            s.desktop = std::make_unique<Desktop>();
            if (s.desktop->Missing().empty() && s.desktop->Error().empty())
                for (const auto& [name, value] : s.desktop->Env())
                    s.desktopEnv.push_back(std::make_unique<ScopedEnv>(name, value));
        }
        App(s.desktopEnv.empty() ? "offscreen" : "xcb");
        if (!s.title.empty()) app::SetTitle(s.title);
    }
    // The application object goes before its X server.
    void TearDown() override {
        State& s = Current();
        delete s.app;
        s.app = nullptr;
        s.desktopEnv.clear();
        s.desktop.reset();
    }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

app::Application& App(const std::string& Platform) {
    State& s = Current();
    if (s.app) {
        if (Platform != s.platform)
            throw std::logic_error("the application object runs on " + s.platform + ", not on " + Platform);
        return *s.app;
    }
    s.platform = s.value = Platform;
    s.name = program_invocation_short_name;
    s.argv[0] = s.name.data();
    s.argv[1] = s.option.data();
    s.argv[2] = s.value.data();
    s.argv[3] = nullptr;
    s.argc = 3;
    s.app = new app::Application(s.argc, s.argv);
    return *s.app;
}

bool AppForEveryTest(const std::string& Title) {
    Current().everyTest = true;
    Current().title = Title;
    return true;
}

bool AppOnDesktopForEveryTest(const std::string& Title) {
    Current().onDesktop = true;
    return AppForEveryTest(Title);
}

Desktop& AppDesktop() {
    if (!Current().desktop) throw std::logic_error("no desktop: the program did not ask for one");
    return *Current().desktop;
}

}  // namespace testkit
