#pragma once
// The application object of a test program: our programs' own
// (app::Application, whose default handler shows what an event handler lets
// through), made once and deleted after the last test, before the process
// ends, so that nothing of Qt outlives it (a benchmark, which runs no tests,
// keeps it to its end).
#include <string>

#include "platform/App.h"

namespace testkit {

class Desktop;

// The application object, made at the first call on Qt's platform Platform,
// named as QT_QPA_PLATFORM names it: offscreen, whatever the environment
// says, unless a test asks for another ("xcb" on a private desktop,
// "offscreen:configfile=<file>" for a screen of its own). Asking for another
// platform once it is made raises std::logic_error.
app::Application& App(const std::string& Platform = "offscreen");

// For a test program whose every test needs the application object: it is
// made before the first test, with Title as the programs' title when one is
// given. At namespace scope: const bool kApp = testkit::AppForEveryTest("Pellow");
bool AppForEveryTest(const std::string& Title = "");

// For a test program whose every test shows this process's windows on a
// private desktop (Xvfb with openbox): the desktop comes up before the first
// test and the application object is made on it, with DISPLAY and the xcb
// platform set for the programs the tests start too; both go after the last
// test. Where the desktop is missing the object is made offscreen: the tests
// skip when its tools are not installed (AppDesktop().Missing()) and fail
// when it did not come up (AppDesktop().Error() says why).
// At namespace scope: const bool kApp = testkit::AppOnDesktopForEveryTest("Pellow Fax Viewer");
bool AppOnDesktopForEveryTest(const std::string& Title = "");
// That desktop, from the first test on.
Desktop& AppDesktop();

}  // namespace testkit
