/*
 * Scoped fixtures that change process-wide state (environment variables, Qt's default locale, the
 * installed UI) in their constructors and put back what they saved in their destructors, plus
 * file, program-folder and polling helpers. Each saved value is an optional, so a variable that
 * was unset is unset again rather than set empty.
 */
#include "tests/testkit/TestKit.h"

#include <chrono>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testkit {

TempHome::TempHome() : TempHome(std::filesystem::temp_directory_path().string()) {}

TempHome::TempHome(const std::string& Parent) {
    std::string tmpl = (std::filesystem::path(Parent) / "pellow-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place and creates the folder, so path_ names a real, new
    // directory.
    char* made = mkdtemp(tmpl.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    path_ = made;
    // Every desktop folder the programs may write is a private one, so that no
    // test, run as root or not, changes the machine's own desktop settings.
    const std::pair<const char*, std::string> vars[] = {
        {"PELLOW_HOME", path_},
        {"XDG_CONFIG_HOME", path_ + "/xdg"},
        {"XDG_CONFIG_DIRS", path_ + "/xdg-system"},
        {"XDG_DATA_HOME", path_ + "/xdg-data"},
        {"XDG_DATA_DIRS", path_ + "/xdg-system-data"},
    };
    for (const auto& [var, value] : vars) {
        const char* v = std::getenv(var);
        // Recorded before setenv, so the destructor restores the value from before the object.
        saved_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        setenv(var, value.c_str(), 1);
    }
}

TempHome::~TempHome() {
    for (const auto& [var, value] : saved_) {
        if (value) setenv(var.c_str(), value->c_str(), 1);
        else unsetenv(var.c_str());
    }
    std::error_code ec;
    // The error_code form reports a failed removal instead of throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

ScopedLocale::ScopedLocale(const std::string& Name) {
    const std::pair<const char*, std::optional<std::string>> vars[] = {
        {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}, {"LANGUAGE", std::nullopt}, {"LANG", Name + ".UTF-8"}};
    for (const auto& [var, value] : vars) {
        const char* v = std::getenv(var);
        saved_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
        if (value) setenv(var, value->c_str(), 1);
        else unsetenv(var);
    }
    // previous_, a default QLocale built as a member before this body ran, still holds the earlier
    // default, which the destructor reinstates.
    QLocale::setDefault(QLocale(QString::fromStdString(Name)));
}

ScopedLocale::~ScopedLocale() {
    QLocale::setDefault(previous_);
    for (const auto& [var, value] : saved_) {
        if (value) setenv(var.c_str(), value->c_str(), 1);
        else unsetenv(var.c_str());
    }
}

ScopedEnv::ScopedEnv(std::string Name, const std::optional<std::string>& Value) : name_(std::move(Name)) {
    // old_ stays empty when the variable was unset, so the destructor unsets it again.
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (Value) setenv(name_.c_str(), Value->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedEnv::ScopedEnv(std::string Name, const char* Value)
    : ScopedEnv(std::move(Name), Value ? std::optional<std::string>(Value) : std::nullopt) {}

ScopedEnv::~ScopedEnv() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
}

ScopedScriptedUi::ScopedScriptedUi() {
    auto next = std::make_unique<ui::ScriptedUi>();
    // The raw pointer is taken before ownership moves into ui::Install, whose result, the
    // interface it replaced, is kept for the destructor.
    ui_ = next.get();
    previous_ = ui::Install(std::move(next));
}

ScopedScriptedUi::~ScopedScriptedUi() { ui::Install(std::move(previous_)); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

std::string BinDir() {
    const char* d = std::getenv("PELLOW_BIN_DIR");
    // A set, non-empty PELLOW_BIN_DIR in the environment wins over the built-in path.
    return d && *d ? d : PELLOW_BIN_DIR;
}

bool WaitFor(const std::function<bool()>& Done, double Seconds, double Every) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (Done()) return true;
        std::this_thread::sleep_for(std::chrono::duration<double>(Every));
    }
    // One last check after the deadline: with Seconds 0 the loop never runs and Done is asked
    // once.
    return Done();
}

}  // namespace testkit
