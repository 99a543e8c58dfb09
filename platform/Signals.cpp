#include "platform/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <vector>

#include "platform/App.h"

namespace termsignals {
namespace {

// The self-pipe: the signal handler may only write a byte; the notifier on
// the other end runs the handler from the event loop.
int g_pipe[2] = {-1, -1};
std::function<void()> g_handler;
QSocketNotifier* g_notifier = nullptr;
std::atomic<int> g_count{0};
std::atomic<bool> g_terminating{false};
// The program's own window, which the handler closes.
QPointer<QWidget> g_window;

// A dialog ends as its close button ends it; done() and not reject(), which
// some dialogs refuse (a notice that only its own work may end).
void EndDialog(QDialog* Dialog) {
    if (Dialog->isVisible() && Dialog != g_window) Dialog->done(QDialog::Rejected);
}

// While the program ends, a dialog or menu that shows is ended as soon as
// its loop runs.
class TEndWhatShows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Event->type() != QEvent::Show || !g_terminating) return false;
        auto* window = qobject_cast<QWidget*>(Watched);
        if (!window || !window->isWindow() || window == g_window) return false;
        if (auto* dialog = qobject_cast<QDialog*>(window))
            QMetaObject::invokeMethod(dialog, [dialog] { EndDialog(dialog); }, Qt::QueuedConnection);
        else if (window->windowType() == Qt::Popup)
            QMetaObject::invokeMethod(window, [window] { window->close(); }, Qt::QueuedConnection);
        return false;
    }
};
QPointer<TEndWhatShows> g_endWhatShows;

// Ends the menus, boxes and dialogs that are open (not the program's
// window), each loop returning as when the user closes it; whether there
// was one.
bool EndWhatIsOpen() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    if (!g_endWhatShows) {
        g_endWhatShows = new TEndWhatShows(QCoreApplication::instance());
        app::AddApplicationFilter(g_endWhatShows);
    }
    bool ended = false;
    // A menu that cannot close (none should) must not hold this up.
    for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i) {
        QApplication::activePopupWidget()->close();
        ended = true;
    }
    std::vector<QPointer<QDialog>> open;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog != g_window)
            open.emplace_back(dialog);
    for (const QPointer<QDialog>& dialog : open) {
        if (!dialog) continue;
        EndDialog(dialog);
        ended = true;
    }
    return ended;
}

void CallHandler() {
    if (g_handler) g_handler();
}

void OnSignal(int) {
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}

void Drain() {
    char buf[64];
    int got = 0;
    for (;;) {
        const ssize_t n = ::read(g_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        got += static_cast<int>(n);
    }
    for (int i = 0; i < got; ++i) {
        ++g_count;
        g_terminating = true;
        // With a box open, the window closes once the box's loop has returned
        // and what asked for the box has gone on (as after a cancel), so the
        // close runs as with nothing open.
        if (EndWhatIsOpen()) QMetaObject::invokeMethod(QCoreApplication::instance(), CallHandler, Qt::QueuedConnection);
        else CallHandler();
    }
}

bool MakePipe() {
    if (g_pipe[0] >= 0) return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    return true;
}

void Install(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

}  // namespace

void OnTerminate(std::function<void()> Handler, const QWidget* Window) {
    g_handler = std::move(Handler);
    // Only compared with, never changed.
    g_window = const_cast<QWidget*>(Window);
    if (!MakePipe()) return;
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QSocketNotifier::activated, [] { Drain(); });
        // The notifier goes with the application object; forget it then.
        QObject::connect(g_notifier, &QObject::destroyed, [] { g_notifier = nullptr; });
    }
    Install(SIGTERM, OnSignal);
    Install(SIGHUP, OnSignal);
}

void RestoreDefaults() {
    Install(SIGTERM, SIG_DFL);
    Install(SIGHUP, SIG_DFL);
    g_handler = nullptr;
    g_window = nullptr;
    g_terminating = false;
    delete g_endWhatShows.data();
}

int TerminateCount() { return g_count.load(); }

bool Terminating() { return g_terminating.load(); }

}  // namespace termsignals
