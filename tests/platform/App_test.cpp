/*
 * Tests the platform application layer. It covers how Windows library names map to shared objects,
 * the language id read from the locale variables, the toolkit's own texts and translations, how
 * exception text is shown, Guarded's error prompts, message pumping without an application,
 * library loading, and the program folder and its override. Environment changes go through
 * ScopedEnv, which restores them afterwards. The toolkit-text cases each run in a child process
 * because the locale is read only once per process.
 */
#include "platform/App.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QKeySequence>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "tests/testkit/TestKit.h"

namespace {

// The three locale variables as a test sets them (a null one unset), restored afterwards.
struct ScopedLocale {
    // A null argument makes ScopedEnv unset that variable rather than set it to empty.
    ScopedLocale(const char* All, const char* Messages, const char* Lang)
        : all("LC_ALL", All), messages("LC_MESSAGES", Messages), lang("LANG", Lang) {}
    testkit::ScopedEnv all, messages, lang;
};

struct LanguageCase {
    const char* all;
    const char* messages;
    const char* lang;
    int id;
};

TEST(LibraryPath, WindowsLibraryNamesBecomeSharedObjectsBesideTheProgram) {
    const std::string dir = app::ProgramFolder();
    const struct {
        const char* name;
        std::string path;
    } cases[] = {{"IMGEDIT.OCX", dir + "/IMGEDIT.so"}, {"imgedit.ocx", dir + "/imgedit.so"},
                 {"QelKbMon.dll", dir + "/QelKbMon.so"}, {"x.ocx.dll", dir + "/x.ocx.so"},
                 {"NAME", dir + "/NAME.so"}, {"/opt/IMGEDIT.OCX", "/opt/IMGEDIT.OCX"}};
    for (const auto& c : cases) EXPECT_EQ(app::LibraryPath(c.name), c.path) << c.name;
}

}  // namespace

// The first non-empty variable in the order LC_ALL, LC_MESSAGES, LANG decides. Empty strings are
// passed over ("", "", "de_AT" gives 7), but a set "C" stops the search and gives 9 even though
// LANG is de_DE. Unknown or unset languages also give 9.
TEST(App, PrimaryLanguageIdFromTheFirstLocaleVariableSet) {
    const LanguageCase cases[] = {
        {"de_DE.UTF-8", "en_US", "fr_FR", 7}, {nullptr, "es_ES@euro", "de_DE", 10},
        {nullptr, nullptr, "fr_CA.UTF-8", 12}, {nullptr, nullptr, "it", 16},
        {nullptr, nullptr, "pt_BR.UTF-8", 22}, {nullptr, nullptr, "en_GB", 9},
        {nullptr, nullptr, "sv_SE", 29},      {nullptr, nullptr, "nb_NO", 20},
        {"", "", "de_AT", 7},                  {"C", nullptr, "de_DE", 9},
        {nullptr, nullptr, "xx_YY", 9},        {nullptr, nullptr, nullptr, 9},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(c.all, c.messages, c.lang);
        EXPECT_EQ(app::PrimaryLanguageId(), c.id)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " " << (c.lang ? c.lang : "-");
    }
}

// In a process of the test's own: the application object as a program
// makes it, then the name of the Delete key and the text of a Cancel button.
[[noreturn]] static void ShowToolkitTexts() {
    // argc and argv are static so they outlive the application object, which QCoreApplication
    // requires.
    static int argc = 1;
    static char name[] = "pellow";
    static char* argv[] = {name, nullptr};
    app::Application application(argc, argv);
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    const QString shown = QKeySequence(QKeySequence::Delete).toString(QKeySequence::NativeText) + " " +
                          buttons.button(QDialogButtonBox::Cancel)->text();
    std::fprintf(stderr, "[%s]\n", shown.toUtf8().constData());
    // _Exit ends the child at once with code 0, skipping destructors and exit handlers. The
    // bracketed line on stderr is all the parent checks.
    std::_Exit(0);
}

// The toolkit's own texts (a key's name, a standard button) in the user's
// language, from the application object that every program makes. The
// toolkit reads the locale once per process, so each language runs in a
// process of its own.
TEST(App, TheToolkitsOwnTextsComeInTheUsersLanguage) {
    // The threadsafe style re-executes the test binary for each death test, so every child starts
    // fresh and reads the locale set below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* lang;
        const char* texts;  // the Delete key's name and the Cancel button's text
    } cases[] = {{"de_DE.UTF-8", "Entf Abbrechen"}, {"en_US.UTF-8", "Del Cancel"}, {"C.UTF-8", "Del Cancel"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // The offscreen platform lets widgets be created without a display. LANGUAGE, LC_ALL and
        // LC_MESSAGES are cleared so only LANG decides.
        testkit::ScopedEnv platform("QT_QPA_PLATFORM", std::string("offscreen"));
        testkit::ScopedEnv all("LC_ALL", std::nullopt);
        testkit::ScopedEnv messages("LC_MESSAGES", std::nullopt);
        testkit::ScopedEnv language("LANGUAGE", std::nullopt);
        testkit::ScopedEnv lang("LANG", std::string(c.lang));
        // The brackets are escaped because EXPECT_EXIT matches stderr against a regular
        // expression.
        EXPECT_EXIT(ShowToolkitTexts(),
            ::testing::ExitedWithCode(0), std::string("\\[") + c.texts + "\\]");
    }
}

// Looks for the German base translation in the folder the toolkit loads its translations from.
TEST(App, TheToolkitsTranslationsAreInstalled) {
    EXPECT_TRUE(files::FileExists(app::ToolkitTranslationsFolder() + "/qtbase_de.qm"))
        << app::ToolkitTranslationsFolder() << ": tools/install-deps.sh installs qt6-translations-l10n";
}

TEST(App, ExceptionTextGetsAFullStopAfterALetterOrDigit) {
    const std::pair<const char*, const char*> cases[] = {
        {"Disk full", "Disk full."},   {"Line 5", "Line 5."},       {"Done.", "Done."},
        {"Stop!", "Stop!"},            {"(none)", "(none)"},        {"\"AT\"", "\"AT\""},
        {"What?", "What?."},           {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(app::ExceptionText(Exception(message)), shown) << message;
}

TEST(App, GuardedShowsWhatTheBodyRaisesAndReturns) {
    testkit::ScopedScriptedUi ui;
    app::SetTitle("Leafor");
    bool ran = false;
    // A body that throws nothing runs once and produces no prompt.
    app::Guarded([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ui->Prompts().empty());
    // Guarded catches both throws and returns, so the test goes on. A non-Exception value such as
    // an int is shown as "Unknown exception.".
    app::Guarded([] { throw ERangeError(); });
    app::Guarded([] { throw 42; });
    const auto p = ui->Prompts();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind, "error");
    EXPECT_EQ(p[0].caption, "Leafor");
    EXPECT_EQ(p[0].text, "Range check error.");
    EXPECT_EQ(p[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(p[1].text, "Unknown exception.");
    EXPECT_EQ(app::Title(), "Leafor");
}

TEST(App, ProcessMessagesWithoutAnApplicationOnlyCounts) {
    // This only holds if no test in this process has made a QCoreApplication. The toolkit-text
    // test makes its application in a child process.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const auto before = app::PumpCount();
    app::ProcessMessages();
    app::ProcessMessages();
    EXPECT_EQ(app::PumpCount(), before + 2);
}

TEST(App, LibrariesAndTheirEntries) {
    // Null handles and failed loads must be tolerated: each call with nullptr returns null or does
    // nothing.
    EXPECT_EQ(app::LoadLibrary("/nonexistent/libnothing.so"), nullptr);
    EXPECT_EQ(app::GetProcAddress(nullptr, "cos"), nullptr);
    app::FreeLibrary(nullptr);
    // Loaded by soname alone, so the system's search path finds it.
    void* m = app::LoadLibrary("libm.so.6");
    ASSERT_NE(m, nullptr);
    EXPECT_NE(app::GetProcAddress(m, "cos"), nullptr);
    EXPECT_EQ(app::GetProcAddress(m, "no_such_entry_here"), nullptr);
    app::FreeLibrary(m);
}

TEST(App, SystemAndProgramFolder) {
    EXPECT_EQ(app::SystemName(), "Linux");
    EXPECT_FALSE(app::SystemRelease().empty());
    const std::string folder = app::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
    // The test binary's own name proves the folder is the real one.
    EXPECT_TRUE(files::FileExists(folder + "/test_platform_App_test"));
}

TEST(App, AnOverriddenProgramFolderServesUntilCleared) {
    const std::string real = app::ProgramFolder();
    app::OverrideProgramFolder("/opt/murmel-test");
    EXPECT_EQ(app::ProgramFolder(), "/opt/murmel-test");
    EXPECT_EQ(app::ProgramFile(), real + "/test_platform_App_test") << "the program file stays the real one";
    // An empty string clears the override, and ProgramFolder falls back to the real folder.
    app::OverrideProgramFolder("");
    EXPECT_EQ(app::ProgramFolder(), real);
}
