#include "testkit/App.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace testkit {

namespace {

struct State {
    std::unique_ptr<app::Application> app;
    std::string platform;
    // The application object keeps argc and argv for its lifetime and takes
    // its own options (-platform) out of them.
    std::string name, option = "-platform", value;
    int argc = 0;
    char* argv[4] = {};
    bool everyTest = false;
    std::string title;
};

State& Current() {
    static State state;
    return state;
}

// Makes the object before the first test where the program asks for that,
// and deletes it after the last test of every program.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (!Current().everyTest) return;
        App();
        if (!Current().title.empty()) app::SetTitle(Current().title);
    }
    void TearDown() override { Current().app.reset(); }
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
    s.app = std::make_unique<app::Application>(s.argc, s.argv);
    return *s.app;
}

bool AppForEveryTest(const std::string& Title) {
    Current().everyTest = true;
    Current().title = Title;
    return true;
}

}  // namespace testkit
