#pragma once
// A log-off asks the desktop programs to close their main window the normal
// way. Here the session's SIGTERM and SIGHUP stand for it: the signal is
// turned into a call on the GUI thread, from the event loop, so that the
// window's close handlers run as for any other close. A box, dialog or menu
// that is open then (its own loop running inside the program's) would hold
// the program up until someone clicked it away: it ends first, as its close
// button would end it, and so does every one that opens from then on.
#include <functional>

class QWidget;

namespace termsignals {

// From now on SIGTERM and SIGHUP call Handler on the GUI thread (needs the
// application object; the call comes from the event loop or a pump). What
// is open then, but the program's Window that Handler closes, ends first,
// and Handler runs once the loops of what ended have returned. A later call
// replaces the handler.
void OnTerminate(std::function<void()> Handler, const QWidget* Window = nullptr);

// Back to the default actions of both signals, and to showing boxes.
void RestoreDefaults();

// How many of the signals have been handed to the handler in this process.
int TerminateCount();

// A termination signal has come: a box or dialog shown from now on ends at
// once as if closed from its frame (the UI seam does not show it at all).
bool Terminating();

}  // namespace termsignals
