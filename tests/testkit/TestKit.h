#pragma once
// Shared test fixtures: a private state directory and the scripted UI.
#include <gtest/gtest.h>

#include <QLocale>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Ui.h"

namespace testkit {

// Points PELLOW_HOME and the XDG folders at a fresh directory for the
// lifetime of the object and removes it afterwards: XDG_CONFIG_HOME is its
// "xdg" folder, XDG_CONFIG_DIRS "xdg-system", XDG_DATA_HOME "xdg-data" and
// XDG_DATA_DIRS "xdg-system-data" (none of them made).
class TempHome {
public:
    TempHome();
    // Below Parent instead of the temporary folder: a test that acts as
    // another user needs a home that user can reach ("/tmp"), whatever the
    // folders above TMPDIR let others do.
    explicit TempHome(const std::string& Parent);
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Sets (or, with nullopt or a null pointer, unsets) an environment variable
// for the lifetime of the object and restores it afterwards (also unset).
class ScopedEnv {
public:
    ScopedEnv(std::string Name, const std::optional<std::string>& Value);
    ScopedEnv(std::string Name, const char* Value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Installs a ScriptedUi for its lifetime and restores the previous interface.
class ScopedScriptedUi {
public:
    ScopedScriptedUi();
    ~ScopedScriptedUi();
    ScopedScriptedUi(const ScopedScriptedUi&) = delete;
    ScopedScriptedUi& operator=(const ScopedScriptedUi&) = delete;
    ui::ScriptedUi& operator*() { return *ui_; }
    ui::ScriptedUi* operator->() { return ui_; }

private:
    ui::ScriptedUi* ui_;
    std::unique_ptr<ui::UserInterface> previous_;
};

// The user's locale as the programs read it, set to Name ("de_DE",
// "en_US") for the object's lifetime: LANG (Name.UTF-8, no LC_ALL,
// LC_MESSAGES or LANGUAGE), which chooses the programs' language, and the
// GUI toolkit's default locale, whose formats they write dates, times and
// numbers in. A test that reads a language or a format sets the locale it
// expects, whatever the machine's is.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& Name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

private:
    QLocale previous_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// Polls Done every Every seconds until it holds or Seconds have passed; its
// last answer.
bool WaitFor(const std::function<bool()>& Done, double Seconds, double Every = 0.05);

// Where the built programs are (modemsim, pellow, ...).
std::string BinDir();

}  // namespace testkit
