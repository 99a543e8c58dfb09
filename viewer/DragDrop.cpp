// The drag-and-drop component: its binding to the control, the control's
// events it watches, drag detection and the clipboard.
#include "viewer/DragDrop.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>

#include "platform/App.h"
#include "platform/OleClipboard.h"
#include "platform/OleDragDrop.h"
#include "platform/Ui.h"

// The program's mouse filter that follows a drag detection: it sees every
// mouse event where it enters the program, at its window, once, and passes
// it on.
class TDragDetectFilter : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

namespace {

// Unit-wide state: the number of components, the service's start, the
// filter and the component it serves.
int g_units = 0;
// Set only when ole::Initialize succeeded, so ole::Uninitialize runs only to match a start that
// happened.
bool g_oleStarted = false;
// Created once on first use and kept across installs; the last component to go deletes it.
TDragDetectFilter* g_hook = nullptr;
// Installation needs an application object; without one the filter stays uninstalled, and
// DragDetectInstance then reports none even though g_hookInstance is set.
bool g_hookInstalled = false;
// At most one component is served at a time; installing for another replaces it.
TDragDrop* g_hookInstance = nullptr;

void InstallHook(TDragDrop* For) {
    if (!g_hook) g_hook = new TDragDetectFilter;
    if (!g_hookInstalled && QCoreApplication::instance()) {
        app::AddApplicationFilter(g_hook);
        g_hookInstalled = true;
    }
    g_hookInstance = For;
}

// Keeps the filter object for reuse and only clears the flags, so calling it twice does no more
// than once.
void RemoveHook() {
    if (g_hookInstalled) app::RemoveApplicationFilter(g_hook);
    g_hookInstalled = false;
    g_hookInstance = nullptr;
}

// Wheel, hover and other event types are not part of detection.
bool IsMouseEvent(QEvent::Type T) {
    return T == QEvent::MouseButtonPress || T == QEvent::MouseButtonRelease || T == QEvent::MouseButtonDblClick ||
           T == QEvent::MouseMove;
}

}  // namespace

// Only objects of window type pass the first test, so a mouse event is seen once, where it enters
// the program, and not again at each widget it travels through. The event is always returned
// unconsumed. With no served component left, the filter removes itself. The served component is
// copied first because HookEvent may call RemoveHook, which clears g_hookInstance.
bool TDragDetectFilter::eventFilter(QObject* Watched, QEvent* Event) {
    if (!Watched->isWindowType() || !IsMouseEvent(Event->type())) return false;
    if (!g_hookInstance) {
        RemoveHook();
        return false;
    }
    TDragDrop* served = g_hookInstance;
    app::Guarded([&] { served->HookEvent(Event); });
    return false;
}

// The fields are copy, move, link and cancel in that order; any id without its own set gets the
// English captions. The ampersand marks the accelerator letter in Qt menus.
TPopupCaptions PopupCaptions(int PrimaryLanguageId) {
    switch (PrimaryLanguageId) {
        case 7: return {"Hierher &kopieren", "Hierher &verschieben", "Verknüpfung(en) hier &erstellen", "&Abbrechen"};
        case 10: return {"&Copie aquí", "&Muévase aquí", "&Atajo(s) crea aquí ", "&Aborto"};
        case 12: return {"&Copier ici", "&Transférer ici", "&Créer un ou des raccourci(s) ici", "&Arrêt"};
        case 16: return {"&Copiare qui", "&Muoversi qui", "&Scorciatoia(e) crea qui", "&Terminazione"};
        case 21: return {"&Kopiuj tutaj", "&Przenieś tutaj", "Utwórz &skrót(y) tutaj", "&Anuluj"};
        case 22: return {"&Copíe aqui", "&Mova aqui", "&Atalho(s) cría aqui", "&Aborto"};
        default: return {"&Copy Here", "&Move Here", "&Shortcut(s) Create Here", "&Abort"};
    }
}

TDragDrop::TDragDrop(QObject* Owner)
    : QObject(Owner), options_(std::make_unique<TScrollDetectOptions>()), menu_(std::make_unique<QMenu>()) {
    // The first component starts the service, clears any filter left pointing at a component, and
    // registers the drop event type; the id returned is not kept here because ProcessDroppedType
    // looks it up again at each use.
    if (g_units++ == 0) {
        g_oleStarted = ole::Initialize();
        RemoveHook();
        ProcessDroppedType();
    }
    target_ = new TDropTarget(this);
    // The actions are added as move, copy, link, cancel; LocalizePopupMenu sets each caption by
    // member, so this order is what the menu shows.
    move_ = menu_->addAction(QString());
    copy_ = menu_->addAction(QString());
    link_ = menu_->addAction(QString());
    menu_->addSeparator();
    cancel_ = menu_->addAction(QString());
    LocalizePopupMenu();
}

TDragDrop::~TDragDrop() {
    RevokeTarget();
    RestoreWindowProc(true);
    // The destroyed connection calls back into this object, so it is cut before the members go.
    if (control_) disconnect(controlGone_);
    control_ = nullptr;
    if (g_hookInstance == this) RemoveHook();
    // A target that outlives the component (someone still holds it) answers
    // no drop and never calls back.
    if (target_) target_->Detach();
    // The stored drop's data is let go before the target it would be rendered through.
    stored_ = {};
    target_.reset();
    menu_.reset();
    options_.reset();
    // The last component removes and deletes the filter and stops the service only if it was
    // started.
    if (--g_units == 0) {
        RemoveHook();
        delete g_hook;
        g_hook = nullptr;
        if (g_oleStarted) ole::Uninitialize();
        g_oleStarted = false;
    }
}

int TDragDrop::ProcessDroppedType() { return ole::RegisteredEventType("DDM_ProcessDropped"); }

// A component set in g_hookInstance counts only while the filter is really installed.
TDragDrop* TDragDrop::DragDetectInstance() { return g_hookInstalled ? g_hookInstance : nullptr; }

void TDragDrop::LocalizePopupMenu() {
    const TPopupCaptions c = PopupCaptions(app::PrimaryLanguageId());
    copy_->setText(QString::fromStdString(c.copy));
    move_->setText(QString::fromStdString(c.move));
    link_->setText(QString::fromStdString(c.link));
    cancel_->setText(QString::fromStdString(c.cancel));
}

// Registration is deferred while loading_ is set and happens here.
void TDragDrop::Loaded() {
    loading_ = false;
    if (control_) RegisterTarget();
    LocalizePopupMenu();
}

// ------------------------------------------------------------------ binding

void TDragDrop::SetDragDropControl(QWidget* Control) {
    if (Control == control_) return;
    // A control that is only watched (a drag source) is let go as well, so
    // that the new control can be watched.
    if (!loading_ && (registered_ || subclassed_)) {
        RestoreWindowProc(true);
        RevokeTarget();
    }
    if (control_) disconnect(controlGone_);
    control_ = Control;
    // The connection is kept in controlGone_ so that it can be cut when the control changes or the
    // component goes.
    if (control_) controlGone_ = connect(control_, &QObject::destroyed, this, [this] { ControlDestroyed(); });
    // RegisterTarget also installs the event filter for a control that is a drag source only.
    if (!loading_) RegisterTarget();
}

void TDragDrop::SetTargetEffects(TDropEffectSet Effects) {
    // Only the copy, move and link bits are kept; any other bit in Effects is dropped.
    targetEffects_ = Effects & (deCopy | deMove | deLink);
    if (loading_) return;
    if (targetEffects_ != 0) {
        if (!registered_) RegisterTarget();
    } else {
        // Revoking also removes the event filter when the source effects are empty too.
        RevokeTarget();
    }
}

void TDragDrop::SetSourceEffects(TDropEffectSet Effects) {
    sourceEffects_ = Effects & (deCopy | deMove | deLink);
    if (loading_) return;
    // A drag source needs the filter to see mouse presses; clearing the effects removes it only if
    // no target effects remain.
    if (sourceEffects_ != 0) SubclassControl();
    else RestoreWindowProc(false);
}

// The filter goes on first, whatever the registration then does. The target is locked before
// RegisterDragDrop and unlocked again if that fails, so a lock is held only while registered_ may
// be true.
void TDragDrop::RegisterTarget() {
    SubclassControl();
    if (registered_ || targetEffects_ == 0 || !control_) return;
    ole::LockObjectExternal(target_.get(), true);
    locked_ = true;
    registered_ = ole::RegisterDragDrop(control_, target_.get()) == ole::kOk;
    // A registration that failed keeps no hold on the target.
    if (!registered_) {
        ole::LockObjectExternal(target_.get(), false);
        locked_ = false;
    }
}

void TDragDrop::RevokeTarget() {
    if (!registered_ || !control_) return;
    RestoreWindowProc(false);
    // Let go only once, whatever the revoke answers.
    if (locked_) ole::LockObjectExternal(target_.get(), false);
    // The lock is cleared before the revoke: a revoke that fails leaves registered_ set, and a
    // later call revokes again without unlocking twice.
    locked_ = false;
    if (ole::RevokeDragDrop(control_) == ole::kOk) registered_ = false;
}

void TDragDrop::SubclassControl() {
    // subclassed_ keeps the filter from being installed twice on the same control.
    if (!control_ || subclassed_ || (sourceEffects_ == 0 && targetEffects_ == 0)) return;
    control_->installEventFilter(this);
    subclassed_ = true;
}

void TDragDrop::RestoreWindowProc(bool Forced) {
    // Forced removes the filter regardless of effects; otherwise it stays while either effect set
    // is non-empty.
    if (!subclassed_ || !(Forced || (sourceEffects_ == 0 && targetEffects_ == 0))) return;
    if (control_) control_->removeEventFilter(this);
    subclassed_ = false;
}

void TDragDrop::ControlDestroyed() {
    // The control's window goes: Qt says so while the control, its children
    // and its window are still there, so the target is revoked first ...
    if (subclassed_) {
        if (registered_) {
            if (locked_) ole::LockObjectExternal(target_.get(), false);
            locked_ = false;
            if (ole::RevokeDragDrop(control_) == ole::kOk) registered_ = false;
        }
        subclassed_ = false;
    }
    // ... and the control is taken from the component.
    RevokeTarget();
    RestoreWindowProc(true);
    control_ = nullptr;
    // Detection is ended only when this component holds it, and EndDetection reports to it as
    // idle.
    if (g_hookInstance == this) EndDetection();
}

// ------------------------------------------------------- the control's events

bool TDragDrop::eventFilter(QObject* Watched, QEvent* Event) {
    // Events for any object other than the current control, or arriving after the filter was given
    // up, pass untouched.
    if (Watched != control_ || !subclassed_) return false;
    const QEvent::Type type = Event->type();
    // The drop event is consumed; mouse events are always passed on after being looked at.
    if (type == ProcessDroppedType()) {
        app::Guarded([this] { ProcessDropped(); });
        return true;
    }
    if (type == QEvent::MouseButtonPress) {
        const auto* m = static_cast<QMouseEvent*>(Event);
        if (m->button() == Qt::LeftButton || m->button() == Qt::RightButton)
            app::Guarded([&] { MouseDown(m->button(), m->globalPosition().toPoint(), ole::KeyStateOf(m->buttons(), m->modifiers())); });
    } else if (type == QEvent::MouseMove) {
        const auto* m = static_cast<QMouseEvent*>(Event);
        // Moving with no button held ends whichever component holds detection, not only this one.
        if (DragDetectInstance() && m->buttons() == Qt::NoButton) app::Guarded([this] { EndDetection(); });
    }
    return false;
}

// Keeps one drop for ProcessDropped; a later Store overwrites an unprocessed one.
void TDragDrop::Store(uint32_t KeyState, QPoint Point, uint32_t Effect, ole::DataObject* Data) {
    stored_.keyState = KeyState;
    stored_.point = Point;
    stored_.effect = Effect;
    stored_.data = Data;
}

// Without a control, the screen point is returned unchanged.
QPoint TDragDrop::ClientPoint(QPoint Screen) const { return control_ ? control_->mapFromGlobal(Screen) : Screen; }

void TDragDrop::ProcessDropped() {
    // Taken out first: what the handler does may start another drop.
    TStoredDrop drop = std::move(stored_);
    stored_ = {};
    const QPoint client = ClientPoint(drop.point);
    // Data is rendered here only in the two async modes, and only when both a data object and a
    // target exist.
    if ((RenderDataOn == TRenderDataOn::rdoEnterAndDropAsync || RenderDataOn == TRenderDataOn::rdoDropAsync) &&
        drop.data && target_) {
        const ui::WaitCursor busy;
        target_->RenderDroppedData(drop.data.get(), drop.keyState, drop.effect, client);
    }
    // The handler receives keys, point and effect only; the data object is released before it
    // runs.
    drop.data.reset();
    if (OnProcessDropped) OnProcessDropped(this, drop.keyState, client, drop.effect);
}

// The parent widget's window comes first, then the control's window, else nullptr.
QWidget* TDragDrop::OwnerWindow() const {
    if (auto* owner = qobject_cast<QWidget*>(parent())) return owner->window();
    return control_ ? control_->window() : nullptr;
}

// ------------------------------------------------------------ drag detection

void TDragDrop::RaiseDragDetect(uint32_t KeyState, QPoint Current) {
    // Both points reach the handler in control coordinates, together with the current status.
    if (OnDragDetect) OnDragDetect(this, KeyState, ClientPoint(detectStart_), ClientPoint(Current), detectStatus_);
}

void TDragDrop::TakeDetection() {
    // A component already detecting is unhooked and told it is idle, reported at its start point,
    // before this one takes the filter.
    if (TDragDrop* other = DragDetectInstance(); other && other != this) {
        RemoveHook();
        other->detectStatus_ = ddsIdle;
        other->RaiseDragDetect(other->detectKeys_, other->detectStart_);
    }
    InstallHook(this);
}

void TDragDrop::EndDetection() {
    TDragDrop* served = DragDetectInstance();
    RemoveHook();
    // RemoveHook runs even when no component was served, so a filter installed without an instance
    // is taken away too.
    if (!served) return;
    served->detectStatus_ = ddsIdle;
    served->RaiseDragDetect(served->detectKeys_, served->detectStart_);
}

void TDragDrop::MouseDown(Qt::MouseButton Button, QPoint Screen, uint32_t KeyState) {
    // Only an idle component with auto detection on and some source effect starts detecting.
    if (!AutoDetectDnD || detectStatus_ != ddsIdle || sourceEffects_ == 0) return;
    detectStatus_ = Button == Qt::LeftButton ? ddsLeftPressed : ddsRightPressed;
    detectStart_ = Screen;
    detectKeys_ = KeyState;
    RaiseDragDetect(detectKeys_, Screen);
    TakeDetection();
}

void TDragDrop::StartDragDetect(int Button) {
    // Button 0 means left and 1 means right; any other value resets to idle without notifying.
    if (Button == 0) detectStatus_ = ddsLeftPressed;
    else if (Button == 1) detectStatus_ = ddsRightPressed;
    else {
        detectStatus_ = ddsIdle;
        return;
    }
    detectStart_ = QCursor::pos();
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    // Only Shift and Control are read from the keyboard; no mouse button bits are set here.
    detectKeys_ = ((keys & Qt::ShiftModifier) ? ole::kKeyShift : 0) | ((keys & Qt::ControlModifier) ? ole::kKeyControl : 0);
    TakeDetection();
    RaiseDragDetect(detectKeys_, detectStart_);
}

void TDragDrop::HookEvent(QEvent* Event) {
    const auto* m = static_cast<QMouseEvent*>(Event);
    const QEvent::Type type = Event->type();
    const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    const bool up = type == QEvent::MouseButtonRelease;
    const Qt::MouseButton button = m->button();
    const QPoint at = m->globalPosition().toPoint();
    // The key state is refreshed on every event, so each notification carries the buttons and
    // modifiers of that event.
    detectKeys_ = ole::KeyStateOf(m->buttons(), m->modifiers());
    const bool pressed = detectStatus_ == ddsLeftPressed || detectStatus_ == ddsRightPressed;
    // Pressing the other button while one is held cancels; both buttons are then down, so two
    // releases are awaited.
    if (down && ((detectStatus_ == ddsLeftPressed && button == Qt::RightButton) ||
                 (detectStatus_ == ddsRightPressed && button == Qt::LeftButton))) {
        buttonCount_ = 2;
        detectStatus_ = ddsCancelled;
        RaiseDragDetect(detectKeys_, at);
    } else if (detectStatus_ == ddsCancelled) {
        // For example, left held and right pressed gives 2, releasing right gives 1 and releasing
        // left gives 0, which ends the cancel. A new press meanwhile resets the count to 2.
        if (down) buttonCount_ = 2;
        else if (up && --buttonCount_ <= 0) {
            RemoveHook();
            detectStatus_ = ddsIdle;
            RaiseDragDetect(detectKeys_, at);
        }
    } else if (up && ((detectStatus_ == ddsLeftPressed && button == Qt::LeftButton) ||
                      (detectStatus_ == ddsRightPressed && button == Qt::RightButton))) {
        RemoveHook();
        detectStatus_ = ddsIdle;
        RaiseDragDetect(detectKeys_, at);
    } else if (pressed && (std::abs(at.x() - detectStart_.x()) > DragDetectDelta ||
                           std::abs(at.y() - detectStart_.y()) > DragDetectDelta)) {
        detectStatus_ = ddsDragDetected;
        // The hook is removed before notifying, so the handler may start a drag freely; if it
        // leaves the status unchanged, the status is reset and reported a second time.
        RemoveHook();
        RaiseDragDetect(detectKeys_, at);
        if (detectStatus_ != ddsIdle) {
            detectStatus_ = ddsIdle;
            RaiseDragDetect(detectKeys_, at);
        }
    }
}

// ----------------------------------------------------------------- clipboard

bool TDragDrop::CopyToClipboard() {
    const ole::Ref<ole::DataObject> data = CreateDataObject();
    // Fails when no data object was made or the clipboard refused it.
    return data && ole::SetClipboard(data.get()) == ole::kOk;
}

bool TDragDrop::PasteFromClipboard() {
    ole::DataObject* raw = nullptr;
    if (ole::GetClipboard(&raw) != ole::kOk) return false;
    const ole::Ref<ole::DataObject> data = ole::Ref<ole::DataObject>::Adopt(raw);
    // The clipboard data is rendered as a copy with no key state and the point (-1, -1); the
    // result is true once the clipboard gave data, even with no target.
    if (target_) target_->RenderDroppedData(data.get(), 0, ole::kEffectCopy, QPoint(-1, -1));
    return true;
}
