/*
 * The scripted side of the user interface, and the process-wide slot through which every free ui::
 * call reaches the installed interface. ButtonNames and ButtonResults list a box's buttons in the
 * same order, so one index picks a name and its result. ScriptedUi records each prompt, may append
 * it to a log file, and pops answers from a queue, all under one mutex. FromEnvironment picks the
 * scripted interface when PELLOW_UI_LOG or PELLOW_UI_ANSWERS is non-empty, else MakeQtUi. Current
 * builds that interface lazily on first use, and Install swaps it.
 */
#include "platform/Ui.h"

#include <QPrinter>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "platform/StrUtils.h"

namespace ui {

// The order of each list must match ButtonResults for the same value, because MessageBox pairs the
// two lists by index.
std::vector<std::string> ButtonNames(Buttons buttons) {
    switch (buttons) {
        case MbOk: return {"OK"};
        case MbOkCancel: return {"OK", "Cancel"};
        case MbAbortRetryIgnore: return {"Abort", "Retry", "Ignore"};
        case MbYesNoCancel: return {"Yes", "No", "Cancel"};
        case MbYesNo: return {"Yes", "No"};
        case MbRetryCancel: return {"Retry", "Cancel"};
    }
    // Reached only for a Buttons value that no case names; it then behaves as MbOk.
    return {"OK"};
}

std::vector<int> ButtonResults(Buttons buttons) {
    switch (buttons) {
        case MbOk: return {IdOk};
        case MbOkCancel: return {IdOk, IdCancel};
        case MbAbortRetryIgnore: return {IdAbort, IdRetry, IdIgnore};
        case MbYesNoCancel: return {IdYes, IdNo, IdCancel};
        case MbYesNo: return {IdYes, IdNo};
        case MbRetryCancel: return {IdRetry, IdCancel};
    }
    return {IdOk};
}

// The word recorded as Prompt::kind for a box; IconNone and any value no case names give
// "message".
std::string KindOf(Icon icon) {
    switch (icon) {
        case IconError: return "error";
        case IconQuestion: return "question";
        case IconWarning: return "warning";
        case IconInformation: return "information";
        case IconNone: break;
    }
    return "message";
}

// Example: fileName "/tmp/a.txt" with no initialDir gives name "a.txt" and folder "/tmp"; "/a.txt"
// gives folder "/"; a bare "a.txt" leaves folder "". A non-empty initialDir always becomes the
// folder.
DialogStart StartOf(const FileSpec& spec) {
    const std::size_t slash = spec.fileName.rfind('/');
    DialogStart start;
    start.name = slash == std::string::npos ? spec.fileName : spec.fileName.substr(slash + 1);
    if (!spec.initialDir.empty()) start.folder = spec.initialDir;
    else if (slash != std::string::npos) start.folder = slash == 0 ? "/" : spec.fileName.substr(0, slash);
    return start;
}

namespace {
// A negative or too-large defaultButton falls back to index 0, e.g. MbYesNo with defaultButton 5
// gives IdYes; ButtonResults never returns an empty list, so results[0] exists.
int DefaultResult(const MessageSpec& spec) {
    const auto results = ButtonResults(spec.buttons);
    const std::size_t i = spec.defaultButton >= 0 && static_cast<std::size_t>(spec.defaultButton) < results.size()
                              ? static_cast<std::size_t>(spec.defaultButton)
                              : 0;
    return results[i];
}

// Shows nothing, so destroying it has no effect in scripted runs.
class ScriptedNotice : public Notice {};
}  // namespace

ScriptedUi::ScriptedUi(std::deque<std::string> answers, std::string logPath)
    : answers_(std::move(answers)), logPath_(std::move(logPath)) {}

void ScriptedUi::Answer(const std::string& answer) {
    std::lock_guard<std::mutex> l(lock_);
    answers_.push_back(answer);
}

std::vector<Prompt> ScriptedUi::Prompts() const {
    std::lock_guard<std::mutex> l(lock_);
    return prompts_;
}

void ScriptedUi::ClearPrompts() {
    std::lock_guard<std::mutex> l(lock_);
    prompts_.clear();
}

// The lock keeps prompts_ and the log lines in one order across threads. The log is reopened in
// append mode for each prompt.
void ScriptedUi::Record(const Prompt& p) {
    std::lock_guard<std::mutex> l(lock_);
    prompts_.push_back(p);
    if (!logPath_.empty()) {
        std::string text = p.text;
        std::string flat;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Skips the CR of a CRLF pair, so "a\r\nb" is logged as a, backslash, n, b rather than
            // with two escapes; a lone CR or LF becomes one escape.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            flat += (text[i] == '\r' || text[i] == '\n') ? std::string("\\n") : std::string(1, text[i]);
        }
        std::ofstream log(logPath_, std::ios::app | std::ios::binary);
        log << p.kind << '\t' << p.caption << '\t' << flat << '\n';
    }
}

// An empty queue gives nullopt, which callers turn into the default button or a cancelled dialog.
std::optional<std::string> ScriptedUi::NextAnswer() {
    std::lock_guard<std::mutex> l(lock_);
    if (answers_.empty()) return std::nullopt;
    std::string a = answers_.front();
    answers_.pop_front();
    return a;
}

// The prompt is recorded before an answer is taken, so it is logged even when the queue is empty.
// The answer is compared with SameText against each button name.
int ScriptedUi::MessageBox(const MessageSpec& spec) {
    Record({KindOf(spec.icon), spec.caption, spec.text, ButtonNames(spec.buttons)});
    const auto answer = NextAnswer();
    if (!answer) return DefaultResult(spec);
    const auto names = ButtonNames(spec.buttons);
    const auto results = ButtonResults(spec.buttons);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], *answer)) return results[i];
    // The unmatched answer stays consumed, so the next prompt gets the next line of the queue.
    std::cerr << "scripted answer \"" << *answer << "\" is no button of \"" << spec.caption
              << "\"; the default button is taken\n";
    return DefaultResult(spec);
}

std::unique_ptr<Notice> ScriptedUi::ShowNotice(const MessageSpec& spec) {
    Record({"notice", spec.caption, spec.text, {}});
    return std::make_unique<ScriptedNotice>();
}

// The recorded text is the file name or initial folder. "cancel" or an empty queue cancels; any
// other answer, even an empty line, is returned as the path unchanged.
std::optional<std::string> ScriptedUi::PathDialog(const std::string& kind, const std::string& caption,
                                                  const std::string& text) {
    Record({kind, caption, text, {}});
    auto answer = NextAnswer();
    if (!answer || SameText(*answer, "cancel")) return std::nullopt;
    return answer;
}

std::optional<std::string> ScriptedUi::OpenFile(const FileSpec& spec) {
    return PathDialog("open", spec.title, spec.fileName);
}

std::optional<std::string> ScriptedUi::SaveFile(const FileSpec& spec) {
    return PathDialog("save", spec.title, spec.fileName);
}

std::optional<std::string> ScriptedUi::BrowseFolder(const std::string& title, const std::string& initialDir) {
    return PathDialog("folder", title, initialDir);
}

// Only the first blank splits the answer: "2-5 /tmp/out.pdf" gives PageRange 2 to 5 with target
// "/tmp/out.pdf", and the target keeps any later blanks. "3", "-3" and "3-" are rejected, as is
// any part that StrToIntDef yields as negative.
std::optional<ScriptedPrint> ParsePrintAnswer(const std::string& Answer) {
    const std::size_t blank = Answer.find(' ');
    const std::string pages = Answer.substr(0, blank);
    ScriptedPrint p;
    if (blank != std::string::npos) p.target = Answer.substr(blank + 1);
    if (SameText(pages, "all")) {
        p.choice.range = PrintChoice::AllPages;
    } else if (SameText(pages, "current")) {
        p.choice.range = PrintChoice::CurrentPage;
    } else {
        const std::size_t dash = pages.find('-');
        if (dash == std::string::npos || dash == 0 || dash + 1 == pages.size()) return std::nullopt;
        const int32_t from = StrToIntDef(pages.substr(0, dash), -1);
        const int32_t to = StrToIntDef(pages.substr(dash + 1), -1);
        if (from < 0 || to < 0) return std::nullopt;
        p.choice = {PrintChoice::PageRange, from, to};
    }
    return p;
}

// Recorded text is the full page span, e.g. pageCount 12 gives "1-12".
std::optional<PrintChoice> ScriptedUi::PrintOptions(QPrinter& Printer, const PrintSpec& Spec) {
    Record({"print", Spec.title, "1-" + std::to_string(Spec.pageCount), {}});
    const auto answer = NextAnswer();
    if (!answer || SameText(*answer, "cancel")) return std::nullopt;
    const auto parsed = ParsePrintAnswer(*answer);
    if (!parsed) {
        std::cerr << "scripted answer \"" << *answer << "\" names no pages to print; the dialog is cancelled\n";
        return std::nullopt;
    }
    const std::string& target = parsed->target;
    // rfind at position 0 tests for the prefix; substr(8) drops the eight characters of
    // "printer:". An empty target leaves Printer as the caller set it up.
    if (target.rfind("printer:", 0) == 0) {
        Printer.setOutputFormat(QPrinter::NativeFormat);
        Printer.setPrinterName(QString::fromStdString(target.substr(8)));
    } else if (!target.empty()) {
        Printer.setOutputFormat(QPrinter::PdfFormat);
        Printer.setOutputFileName(QString::fromStdString(target));
    }
    return parsed->choice;
}

// A counter, so nested WaitCursor scopes work: two on and one off leave 1, and WaitCursor() stays
// true until every on is matched.
void ScriptedUi::SetWaitCursor(bool on) {
    std::lock_guard<std::mutex> l(lock_);
    waitCursor_ += on ? 1 : -1;
}

bool ScriptedUi::WaitCursor() const {
    std::lock_guard<std::mutex> l(lock_);
    return waitCursor_ > 0;
}

// A variable that is set but empty counts as unset. Each line of the answers file, with a trailing
// CR stripped so CRLF files work, is one answer; blank lines stay as empty answers, and an
// unreadable file gives an empty queue.
std::unique_ptr<UserInterface> FromEnvironment() {
    const char* log = std::getenv("PELLOW_UI_LOG");
    const char* answers = std::getenv("PELLOW_UI_ANSWERS");
    if ((log && *log) || (answers && *answers)) {
        std::deque<std::string> queue;
        if (answers && *answers) {
            std::ifstream in(answers);
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                queue.push_back(line);
            }
        }
        return std::make_unique<ScriptedUi>(std::move(queue), log ? log : "");
    }
    return MakeQtUi();
}

namespace {
// Guards only the slot itself; calls made through the returned interface are not under this lock.
std::mutex g_uiLock;
// A function-local static, so the slot exists on first use whatever the order of static
// initialisation.
std::unique_ptr<UserInterface>& Slot() {
    static std::unique_ptr<UserInterface> current;
    return current;
}
}  // namespace

// The reference points at the object the slot owns; once Install replaces it, that object belongs
// to whoever holds Install's return value.
UserInterface& Current() {
    std::lock_guard<std::mutex> l(g_uiLock);
    auto& s = Slot();
    if (!s) s = FromEnvironment();
    return *s;
}

// next may be null; the next Current() then builds a fresh interface from the environment.
std::unique_ptr<UserInterface> Install(std::unique_ptr<UserInterface> next) {
    std::lock_guard<std::mutex> l(g_uiLock);
    auto old = std::move(Slot());
    Slot() = std::move(next);
    return old;
}

// Each call looks up Current() anew, so it reaches whatever interface is installed at that moment.
int MessageBox(const MessageSpec& spec) { return Current().MessageBox(spec); }
std::unique_ptr<Notice> ShowNotice(const MessageSpec& spec) { return Current().ShowNotice(spec); }
std::optional<std::string> OpenFile(const FileSpec& spec) { return Current().OpenFile(spec); }
std::optional<std::string> SaveFile(const FileSpec& spec) { return Current().SaveFile(spec); }
std::optional<std::string> BrowseFolder(const std::string& title, const std::string& initialDir) {
    return Current().BrowseFolder(title, initialDir);
}
std::optional<PrintChoice> PrintOptions(QPrinter& Printer, const PrintSpec& Spec) {
    return Current().PrintOptions(Printer, Spec);
}
void SetWaitCursor(bool on) { Current().SetWaitCursor(on); }

}  // namespace ui
