#pragma once
// A private desktop for the tests that drive a program as a user does: an X
// server (Xvfb) on a free display, a light window manager (openbox) and, when
// asked, a panel with a notification area (tint2), and xdotool to type and
// click. A test whose tools are missing skips, naming them (Missing()); one
// whose desktop does not come up fails (Error()). Its programs end with the
// test's process, also when that is killed.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/testkit/Program.h"

namespace testkit {

class Desktop {
public:
    struct Options {
        bool WindowManager = true;
        // A panel along the bottom of the screen that holds tray icons.
        bool Tray = false;
        int Width = 1280;
        int Height = 1024;
    };
    Desktop();
    explicit Desktop(const Options& Opt);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // The tools that are not installed (a test skips then); empty when all are.
    const std::string& Missing() const { return missing_; }
    // Why the desktop did not come up although its tools are there (a test
    // fails then, never skips); empty when it stands.
    const std::string& Error() const { return error_; }
    // ":N".
    const std::string& Display() const { return display_; }
    // What a program needs to show its windows here (DISPLAY, the xcb platform).
    EnvChanges Env() const;

    // Runs xdotool with Args on this display (bounded to 10 s); what it printed.
    std::string Xdotool(const std::vector<std::string>& Args) const;
    // Whether xdotool with Args succeeded.
    bool XdotoolOk(const std::vector<std::string>& Args) const;
    // The visible windows whose title matches the regular expression Title.
    std::vector<std::string> Windows(const std::string& Title) const;
    // The visible windows of the program whose class matches Class.
    std::vector<std::string> WindowsOfClass(const std::string& Class) const;
    // The first visible window titled Title (a regular expression), waiting
    // up to Seconds for it; empty when none came.
    std::string WaitForWindow(const std::string& Title, double Seconds = 60) const;
    // Whether Window still exists (shown or not).
    bool Exists(const std::string& Window) const;
    struct Geometry {
        int X = 0, Y = 0, Width = 0, Height = 0;
    };
    Geometry GeometryOf(const std::string& Window) const;
    // The window that has the input focus.
    std::string Focus() const;
    // Gives Window the focus, as a click on it would, and waits for it.
    bool Activate(const std::string& Window) const;
    // Types Keys (xdotool key names, e.g. "Tab", "ctrl+n") into the focused window.
    void Key(const std::string& Keys) const;
    // Types Text, character by character, into the focused window.
    void Type(const std::string& Text) const;
    // The double-click time of the toolkits (Qt, GTK) on a desktop where no
    // settings daemon sets another.
    static constexpr std::chrono::milliseconds kDoubleClickTime{400};
    // Clicks Button at X, Y of Window, Repeat times as one multiple click (2:
    // a double click). A click comes later than kDoubleClickTime after the
    // previous one on this desktop, so that two clicks are never taken for
    // one double click.
    void Click(const std::string& Window, int X, int Y, int Button = 1, int Repeat = 1) const;
    // The icons of the program whose class matches Class that sit in the
    // panel's notification area (with Options::Tray).
    std::vector<std::string> TrayIcons(const std::string& Class) const;
    // A PNG of the screen (or of one window with its frame); true when written.
    bool Screenshot(const std::string& Png, const std::string& Window = "") const;

private:
    Options opt_;
    std::string missing_;
    std::string error_;
    std::string display_;
    std::string dir_;
    std::unique_ptr<Program> xvfb_;
    std::unique_ptr<Program> wm_;
    std::unique_ptr<Program> panel_;
    // When the last click ended.
    mutable std::chrono::steady_clock::time_point lastClick_;
};

}  // namespace testkit
