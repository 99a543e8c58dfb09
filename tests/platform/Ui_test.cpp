/*
 * Checks the scripted UI, which answers prompts from a queue and records each prompt. It checks
 * that environment variables select that UI, with a log and an answers file. It also checks that
 * the application's default handler shows thrown exceptions and keeps the loop running, and it
 * covers how print answers are parsed and where file dialogs start.
 */
#include "platform/Ui.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <cstdlib>

#include "platform/App.h"
#include "platform/Exceptions.h"
#include "tests/testkit/TestKit.h"

TEST(ScriptedUi, AnswersInOrderThenWithTheDefault) {
    // Installs a scripted UI for this scope, and ui-> reaches it to queue answers and read
    // prompts.
    testkit::ScopedScriptedUi ui;
    ui->Answer("No");
    ui->Answer("/tmp/x.tif");
    ui::MessageSpec q{"Erase?", "Pellow", ui::MbYesNo, ui::IconQuestion, 0};
    EXPECT_EQ(ui::MessageBox(q), ui::IdNo);
    EXPECT_EQ(ui::SaveFile({"Save as", "", "tif", "", ""}).value_or(""), "/tmp/x.tif");
    // With the queue empty, defaultButton 0 picks the first button, Yes. Setting it to 1 picks No.
    EXPECT_EQ(ui::MessageBox(q), ui::IdYes);  // queue empty: the default button
    q.defaultButton = 1;
    EXPECT_EQ(ui::MessageBox(q), ui::IdNo);
    EXPECT_FALSE(ui::OpenFile({}).has_value());  // a dialog without an answer is cancelled
    const auto p = ui->Prompts();
    // Every call is recorded, including those answered by default or cancelled, so there are five
    // prompts.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].kind, "question");
    EXPECT_EQ(p[0].caption, "Pellow");
    EXPECT_EQ(p[0].text, "Erase?");
    EXPECT_EQ(p[1].kind, "save");
    EXPECT_EQ(p[4].kind, "open");
}

TEST(ScriptedUi, EnvironmentGivesLogAndAnswers) {
    testkit::TempHome home;
    const std::string log = home.Path() + "/ui.log";
    const std::string answers = home.Path() + "/answers";
    // The answers are read one per line, and both CRLF and LF endings are taken.
    testkit::WriteFile(answers, "Cancel\r\ncancel\n");
    setenv("PELLOW_UI_LOG", log.c_str(), 1);
    setenv("PELLOW_UI_ANSWERS", answers.c_str(), 1);
    // The variables are read only here, so unsetting them right after does not affect env.
    auto env = ui::FromEnvironment();
    unsetenv("PELLOW_UI_LOG");
    unsetenv("PELLOW_UI_ANSWERS");
    ASSERT_NE(dynamic_cast<ui::ScriptedUi*>(env.get()), nullptr);
    EXPECT_EQ(env->MessageBox({"Line 1\r\nLine 2\nend", "Cap", ui::MbOkCancel, ui::IconWarning, 0}), ui::IdCancel);
    EXPECT_FALSE(env->BrowseFolder("Pick", "/tmp").has_value());
    EXPECT_EQ(env->MessageBox({"x", "C", ui::MbOk, ui::IconNone, 0}), ui::IdOk);
    // Each log line is kind, caption and text, separated by tabs. The kind follows the icon, or
    // folder for BrowseFolder. Line breaks in the text, CRLF or LF, are written as a literal \n.
    EXPECT_EQ(testkit::ReadFile(log),
              "warning\tCap\tLine 1\\nLine 2\\nend\n"
              "folder\tPick\t/tmp\n"
              "message\tC\tx\n");
}

TEST(DefaultHandler, ShowsTheMessageAndTheLoopGoesOn) {
    testkit::ScopedScriptedUi ui;
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The application's handler catches exceptions thrown from the timer's slot, shows each as an
    // error prompt, and lets the loop go on. The third tick quits, so ticks ends at 3.
    app::Application application(argc, argv);
    app::SetTitle("Pellow");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 1) throw Exception("ERROR occured with \"AT\"");
        if (ticks == 2) throw Exception("Something failed");
        QCoreApplication::quit();
    });
    timer.start(1);
    QCoreApplication::exec();
    EXPECT_EQ(ticks, 3);
    const auto p = ui->Prompts();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].kind, "error");
    EXPECT_EQ(p[0].caption, "Pellow");
    // A full stop is added unless the text already ends in a quote.
    EXPECT_EQ(p[0].text, "ERROR occured with \"AT\"");  // ends in a quote: no full stop
    EXPECT_EQ(p[1].text, "Something failed.");
    // Each ProcessMessages call raises PumpCount by exactly one.
    const auto before = app::PumpCount();
    app::ProcessMessages();
    EXPECT_EQ(app::PumpCount(), before + 1);
}

TEST(ScriptedPrint, AnswersNameThePagesAndWhereToPrint) {
    // The first word is all or current in any case, or from-to. Anything after the first space is
    // the target, spaces included. A missing bound, a non-number, an unknown word or an empty
    // answer is rejected.
    const struct {
        const char* answer;
        bool valid;
        ui::PrintChoice::Range range;
        int32_t from, to;
        const char* target;
    } cases[] = {
        {"all", true, ui::PrintChoice::AllPages, 1, 1, ""},
        {"ALL /tmp/a b.pdf", true, ui::PrintChoice::AllPages, 1, 1, "/tmp/a b.pdf"},
        {"current printer:Office", true, ui::PrintChoice::CurrentPage, 1, 1, "printer:Office"},
        {"2-4 /tmp/x.pdf", true, ui::PrintChoice::PageRange, 2, 4, "/tmp/x.pdf"},
        {"3-3", true, ui::PrintChoice::PageRange, 3, 3, ""},
        {"2-", false, {}, 0, 0, ""},
        {"-4", false, {}, 0, 0, ""},
        {"a-b", false, {}, 0, 0, ""},
        {"some", false, {}, 0, 0, ""},
        {"", false, {}, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const auto p = ui::ParsePrintAnswer(c.answer);
        ASSERT_EQ(p.has_value(), c.valid);
        if (!p) continue;
        EXPECT_EQ(p->choice.range, c.range);
        // from and to are checked only for page ranges.
        if (c.range == ui::PrintChoice::PageRange) {
            EXPECT_EQ(p->choice.fromPage, c.from);
            EXPECT_EQ(p->choice.toPage, c.to);
        }
        EXPECT_EQ(p->target, c.target);
    }
}

TEST(FileDialogStart, TheInitialFolderWinsAndOnlyTheFilesNameIsShown) {
    const struct {
        const char* initialDir;
        const char* fileName;
        const char* folder;
        const char* name;
    } cases[] = {
        // A shown file from elsewhere: the folder the caller asks for, with that file's name.
        {"/home/me/Desktop", "/tmp/TMP1A2B.TIF", "/home/me/Desktop", "TMP1A2B.TIF"},
        {"/home/me/Desktop", "/home/me/Desktop/fax.tif", "/home/me/Desktop", "fax.tif"},
        {"/", "/var/spool/fax/in.tif", "/", "in.tif"},
        {"/home/me/Faxe", "Brief vom 3.tif", "/home/me/Faxe", "Brief vom 3.tif"},
        {"/home/me/Faxe", "", "/home/me/Faxe", ""},
        // No folder asked for: the file's own folder, else wherever the dialog starts.
        {"", "/home/me/Pellow.log", "/home/me", "Pellow.log"},
        {"", "/Pellow.log", "/", "Pellow.log"},
        {"", "Pellow.log", "", "Pellow.log"},
        {"", "", "", ""},
        // A name that ends in its separator names no file.
        {"/home/me", "/tmp/faxes/", "/home/me", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.initialDir) + " | " + c.fileName);
        ui::FileSpec spec;
        spec.initialDir = c.initialDir;
        spec.fileName = c.fileName;
        // An initialDir wins, and only the file's base name is shown. Without one, the folder is
        // the file's parent, / for a file at the root, or empty. A name ending in a separator
        // gives no name.
        const ui::DialogStart start = ui::StartOf(spec);
        EXPECT_EQ(start.folder, c.folder);
        EXPECT_EQ(start.name, c.name);
    }
}
