/*
 * Extends a status bar with typed panels. Each TQelStatusPanel owns an owner-drawn mirror panel in
 * the base bar and paints it through TQelStatusBar::DrawPanel, which finds the panel by its
 * mirror. Date and time panels and animated gauges register with the collection's shared timer,
 * whose interval follows the fastest registered kind. Lock-key panels register either with the
 * keyboard-monitor library, whose messages arrive as posted events, or with one application-wide
 * key filter shared by all bars. Setters change the state, update the registrations that depend on
 * it, refit the width and invalidate only that panel, while the bar's destructor drops every
 * registration before the panels go.
 */
#include "support/QelStatusBar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/App.h"
#include "platform/Checked.h"
#include "platform/Exceptions.h"
#include "platform/Keyboard.h"
#include "support/QelKb.h"

namespace {

constexpr int VK_CAPITAL = 20;
constexpr int VK_NUMLOCK = 144;
constexpr int VK_SCROLL = 145;

// The LEDs may follow a lock key a moment after its key-down reaches us, so
// the state is read once more after this delay.
constexpr int kLedSettleMs = 100;

// A custom event type reserved once at start-up, so the bar's posted messages cannot collide with
// Qt's types or other registered ones.
const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A window message as the bar receives it, posted by the bar itself or by
// the keyboard-monitor library.
class TQelMessageEvent : public QEvent {
public:
    TQelMessageEvent(unsigned Msg, uintptr_t WParam, intptr_t LParam)
        : QEvent(kMessageEvent), Msg(Msg), WParam(WParam), LParam(LParam) {}
    // Msg is compared with the message number the library returned at registration or with
    // QEL_REFRESH_LOCK_KEYS; for monitor messages WParam and LParam carry the key and its state.
    unsigned Msg;
    uintptr_t WParam;
    intptr_t LParam;
};

// Number * Numerator / Denominator, rounded half away from zero.
int MulDiv(int Number, int Numerator, int Denominator) {
    // A zero denominator gives -1 and no division. The product is formed in 64 bits so it cannot
    // overflow first; half the denominator is added or subtracted by sign, so the truncating
    // division rounds half away from zero: 150 * 33 / 100 is (4950 + 50) / 100 = 50, and -7 * 1 /
    // 2 is (-7 - 1) / 2 = -4.
    if (Denominator == 0) return -1;
    const int64_t product = static_cast<int64_t>(Number) * Numerator;
    const int64_t half = Denominator / 2;
    const bool negative = (product < 0) != (Denominator < 0);
    const int64_t rounded = negative ? (product - half) / Denominator : (product + half) / Denominator;
    return CheckedCast<int>(rounded);
}

// Maps the three lock keys of a Qt key event to the codes the panels use in LockKeyCode; any other
// key gives 0, which KeyEvent ignores.
int VirtualKeyOf(int QtKey) {
    switch (QtKey) {
        case Qt::Key_CapsLock: return VK_CAPITAL;
        case Qt::Key_NumLock: return VK_NUMLOCK;
        case Qt::Key_ScrollLock: return VK_SCROLL;
        default: return 0;
    }
}

// Any code but the Num and Scroll ones, 0 included, is read as Caps Lock.
keyboard::LockKey LockKeyOf(int VirtualKey) {
    switch (VirtualKey) {
        case VK_NUMLOCK: return keyboard::LockKey::Num;
        case VK_SCROLL: return keyboard::LockKey::Scroll;
        default: return keyboard::LockKey::Caps;
    }
}

}  // namespace

// What the keyboard-monitor library gets as the bar's window handle.
struct TQelWindowHandle : QelWindow {
    // Set by the bar's constructor; PostToBar uses it to find the bar to post to.
    TQelStatusBar* Bar = nullptr;
};

namespace {
// Called by the library through the handle's PostMessage. The cast holds because the bar registers
// only its own TQelWindowHandle. The message is posted, not sent, so TQelStatusBar::event handles
// it later in the bar's thread, and Qt takes ownership of the event object.
void PostToBar(QelWindow* Wnd, unsigned Msg, uintptr_t WParam, intptr_t LParam) {
    auto* handle = static_cast<TQelWindowHandle*>(Wnd);
    QCoreApplication::postEvent(handle->Bar, new TQelMessageEvent(Msg, WParam, LParam));
}
}  // namespace

// The application-wide key watch of the lock-key panels that do not use the
// keyboard-monitor library; it exists while such a panel is registered.
class TQelKeyHook : public QObject {
public:
    // Creates the shared filter for the first panel. Panels are pushed without a duplicate check;
    // AttachKeyPanel is reached only for a panel whose keyWatch_ is kwNone.
    static void Add(TQelStatusPanel* Panel) {
        if (!instance_) instance_ = new TQelKeyHook;
        instance_->panels_.push_back(Panel);
    }

    // Removes every entry of the panel. The last removal deletes the filter, and Qt drops any
    // pending settle timer whose context is the deleted object.
    static void Remove(TQelStatusPanel* Panel) {
        if (!instance_) return;
        auto& panels = instance_->panels_;
        panels.erase(std::remove(panels.begin(), panels.end(), Panel), panels.end());
        if (panels.empty()) {
            delete instance_;
            instance_ = nullptr;
        }
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: KeyEvent(static_cast<QKeyEvent*>(Event)); break;
            case QEvent::ApplicationActivate: Activation(false); break;
            case QEvent::ApplicationDeactivate: Activation(true); break;
            default: break;
        }
        return QObject::eventFilter(Watched, Event);  // always passed on
    }

private:
    // Only Add constructs it, so at most one instance exists at a time.
    TQelKeyHook() {
        app::AddApplicationFilter(this);
    }

    // After the application was deactivated, the first key event rereads every lock panel, because
    // the keys may have changed meanwhile. Only a fresh press of a lock key counts: releases and
    // auto-repeats leave the state alone. The state is read at once and again after kLedSettleMs.
    void KeyEvent(QKeyEvent* Event) {
        if (redrawAll_) {
            redrawAll_ = false;
            Refresh(0);
        }
        if (Event->type() != QEvent::KeyPress || Event->isAutoRepeat()) return;
        const int vk = VirtualKeyOf(Event->key());
        if (vk == 0) return;
        Refresh(vk);
        QTimer::singleShot(kLedSettleMs, this, [this, vk] { app::Guarded([&] { Refresh(vk); }); });
    }

    // The panels of one lock key, or all of them for 0.
    void Refresh(int VirtualKey) {
        // Works on a copy, so the loop stays valid if the list changes during the calls.
        const std::vector<TQelStatusPanel*> panels = panels_;
        for (TQelStatusPanel* panel : panels) {
            if (VirtualKey == 0 || panel->LockKeyCode() == VirtualKey) panel->ReadKeyState();
        }
    }

    // Posts one refresh message per distinct bar, not per panel; each bar handles it later in
    // RefreshLockKeys.
    void Activation(bool Deactivated) {
        std::vector<TQelStatusBar*> bars;
        for (TQelStatusPanel* panel : panels_) {
            TQelStatusBar* bar = panel->StatusBar();
            if (std::find(bars.begin(), bars.end(), bar) == bars.end()) bars.push_back(bar);
        }
        for (TQelStatusBar* bar : bars) {
            QCoreApplication::postEvent(bar, new TQelMessageEvent(QEL_REFRESH_LOCK_KEYS, 0, 0));
        }
        if (Deactivated) redrawAll_ = true;
    }

    static TQelKeyHook* instance_;
    std::vector<TQelStatusPanel*> panels_;
    bool redrawAll_ = false;
};

TQelKeyHook* TQelKeyHook::instance_ = nullptr;

// Drops the characters before the last path separator, from its end, until
// the text fits; the file name itself is cut at its end only when nothing
// else is left to drop.
QString PathEllipsis(const QString& Path, const QFontMetrics& Metrics, int Width) {
    if (Metrics.horizontalAdvance(Path) <= Width) return Path;
    const int sep = static_cast<int>(std::max(Path.lastIndexOf('/'), Path.lastIndexOf('\\')));
    // With no separator at all the text is cut at its right end.
    if (sep < 0) return Metrics.elidedText(Path, Qt::ElideRight, Width);
    const QString tail = Path.mid(sep);
    // Example: for "/a/docs/f.txt" the separator is at 7 and the tail is "/f.txt"; the candidates
    // run "/a/doc.../f.txt", "/a/do.../f.txt" down to ".../f.txt" at keep 0, and the first that
    // fits is returned. Taking the larger index uses whichever separator, slash or backslash,
    // comes last.
    for (int keep = sep - 1; keep >= 0; --keep) {
        const QString candidate = Path.left(keep) + "..." + tail;
        if (Metrics.horizontalAdvance(candidate) <= Width) return candidate;
    }
    return Metrics.elidedText("..." + tail, Qt::ElideRight, Width);
}

// ---------------------------------------------------------------------------
// TQelGaugeAttrs

TQelGaugeAttrs::TQelGaugeAttrs(TQelStatusPanel* Owner)
    : owner_(Owner),
      color_(QApplication::palette().color(QPalette::Highlight)),
      textColor_(QApplication::palette().color(QPalette::HighlightedText)) {}

// Registrations are dropped before the style changes and rebuilt after, because whether the panel
// needs the timer depends on the style; an indeterminate style also restarts the animation from
// the left.
void TQelGaugeAttrs::SetStyle(TQelGaugeStyle Style) {
    if (Style == style_) return;
    owner_->DropRegistration();
    style_ = Style;
    if (owner_->IsIndeterminateGauge()) owner_->ResetAnimation();
    owner_->UpdateRegistration();
    owner_->Redraw();
}

void TQelGaugeAttrs::SetPosition(TPercent Position) {
    // A position outside 0 to 100 throws ERangeError and keeps the old one.
    if (Position < 0 || Position > 100) throw ERangeError();
    if (Position == position_) return;
    position_ = Position;
    owner_->Redraw();
}

void TQelGaugeAttrs::SetColor(const QColor& Color) {
    if (Color == color_) return;
    color_ = Color;
    // The cached shade is built from this colour, so it is cleared and rebuilt at the next
    // indeterminate paint.
    owner_->shadePicture_ = QImage();
    owner_->Redraw();
}

void TQelGaugeAttrs::SetTextColor(const QColor& TextColor) {
    if (TextColor == textColor_) return;
    textColor_ = TextColor;
    owner_->Redraw();
}

// ---------------------------------------------------------------------------
// TQelStatusPanel

TQelStatusPanel::TQelStatusPanel(TCollection* Collection)
    : TCollectionItem(Collection), panels_(dynamic_cast<TQelStatusPanels*>(Collection)), gaugeAttrs_(this) {
    // The owner must be a TQelStatusPanels; any other collection makes the constructor throw.
    if (!panels_) throw Exception("TQelStatusPanel owner must be TQelStatusPanesls");
    // The mirror panel is set to owner-draw, so the base bar's painting reaches
    // TQelStatusBar::DrawPanel, which maps it back to this panel.
    mirror_ = panels_->StatusBar()->AddPanel();
    mirror_->SetStyle(psOwnerDraw);
    // The animation starts moving right at the gauge's speed.
    animStep_ = gaugeAttrs_.Speed();
}

TQelStatusPanel::~TQelStatusPanel() {
    if (!mirror_) return;
    // Leaves the timer and the key watch before the mirror goes; during the bar's destruction both
    // flags are already cleared, so this does nothing there.
    DropRegistration();
    StatusBar()->RemovePanel(mirror_);
}

TQelStatusBar* TQelStatusPanel::StatusBar() const { return panels_->StatusBar(); }

// Alignment, bevel and width are kept in the mirror panel, not here.
TAlignment TQelStatusPanel::Alignment() const { return mirror_->Alignment(); }
void TQelStatusPanel::SetAlignment(TAlignment Alignment) { mirror_->SetAlignment(Alignment); }
TStatusPanelBevel TQelStatusPanel::Bevel() const { return mirror_->Bevel(); }
void TQelStatusPanel::SetBevel(TStatusPanelBevel Bevel) { mirror_->SetBevel(Bevel); }
int TQelStatusPanel::Width() const { return mirror_->Width(); }

void TQelStatusPanel::SetWidth(int Width) {
    // The animation position is measured against the old width, so it restarts.
    ResetAnimation();
    mirror_->SetWidth(Width);
}

void TQelStatusPanel::SetPanelType(TQelStatusPanelType PanelType) {
    if (PanelType == panelType_) return;
    DropRegistration();
    panelType_ = PanelType;
    switch (panelType_) {
        // Lock-key panels get fixed captions and fit their width to them.
        case sptCapsLock: text_ = " CAPS "; autoFit_ = true; break;
        case sptNumLock: text_ = " NUM "; autoFit_ = true; break;
        case sptScrollLock: text_ = " SCROLL "; autoFit_ = true; break;
        case sptDate:
        case sptTime:
        // Date and time panels show the current text at once instead of waiting for the first
        // tick.
        case sptDateTime: autoFit_ = false; text_ = DateTimeText(); break;
        case sptEllipsisText:
        case sptEllipsisPath:
            autoFit_ = false;
            // An empty hint becomes "...", which HintText turns into the panel's full text.
            if (hint_.empty()) hint_ = "...";
            break;
        case sptGauge:
            autoFit_ = false;
            SetAlignment(taCenter);
            if (gaugeAttrs_.Indeterminate()) {
                ResetAnimation();
                enabled_ = false;
            }
            break;
        default: break;
    }
    // Registrations are rebuilt for the new type after the old ones were dropped above.
    UpdateRegistration();
    FitWidth();
    Redraw();
}

void TQelStatusPanel::SetGlyph(const QPixmap& Glyph) {
    glyph_ = Glyph;
    FitWidth();
    Redraw();
}

void TQelStatusPanel::SetText(const std::string& Text) {
    if (Text == text_) return;
    text_ = Text;
    FitWidth();
    Redraw();
}

void TQelStatusPanel::SetDateFormat(const std::string& DateFormat) {
    dateFormat_ = DateFormat;
    RefreshDateTime();
}

void TQelStatusPanel::SetTimeFormat(const std::string& TimeFormat) {
    timeFormat_ = TimeFormat;
    RefreshDateTime();
}

void TQelStatusPanel::SetEnabled(bool Enabled) {
    if (Enabled == enabled_) return;
    enabled_ = Enabled;
    if (!enabled_) ResetAnimation();
    UpdateRegistration();
    Redraw();
}

void TQelStatusPanel::SetAutoFit(bool AutoFit) {
    if (AutoFit == autoFit_) return;
    autoFit_ = AutoFit;
    FitWidth();
    Redraw();
}

void TQelStatusPanel::SetHint(const std::string& Hint) {
    // On an ellipsis panel an empty hint is stored as "...", the marker for showing the full text.
    hint_ = Hint.empty() && IsEllipsis() ? "..." : Hint;
}

// A panel counts as enabled only while the bar is enabled too, so disabling the bar stops its
// timers and key watches through changeEvent.
bool TQelStatusPanel::IsEnabled() const { return enabled_ && StatusBar()->isEnabled(); }

bool TQelStatusPanel::IsLockKey() const {
    return panelType_ == sptCapsLock || panelType_ == sptNumLock || panelType_ == sptScrollLock;
}

bool TQelStatusPanel::IsDateTime() const {
    return panelType_ == sptDate || panelType_ == sptTime || panelType_ == sptDateTime;
}

bool TQelStatusPanel::IsIndeterminateGauge() const { return panelType_ == sptGauge && gaugeAttrs_.Indeterminate(); }

bool TQelStatusPanel::IsEllipsis() const {
    return panelType_ == sptEllipsisText || panelType_ == sptEllipsisPath;
}

bool TQelStatusPanel::IsTextLike() const {
    return panelType_ == sptNormal || IsLockKey() || IsDateTime() || IsEllipsis();
}

bool TQelStatusPanel::NeedsTimer() const { return IsDateTime() || IsIndeterminateGauge(); }

int TQelStatusPanel::LockKeyCode() const {
    switch (panelType_) {
        case sptCapsLock: return VK_CAPITAL;
        case sptNumLock: return VK_NUMLOCK;
        case sptScrollLock: return VK_SCROLL;
        default: return 0;
    }
}

// Brings both registrations in line with the panel's state. Each step acts only when the state and
// its flag disagree, so repeated calls are harmless. Nothing changes while the bar is being
// destroyed.
void TQelStatusPanel::UpdateRegistration() {
    if (StatusBar()->Destroying()) return;
    const bool enabled = IsEnabled();
    if (enabled && NeedsTimer() && !timerRegistered_) panels_->RegisterTimerPanel(this);
    if (!(enabled && NeedsTimer()) && timerRegistered_) panels_->UnregisterTimerPanel(this);
    if (enabled && IsLockKey() && keyWatch_ == kwNone) StatusBar()->AttachKeyPanel(this);
    if (!(enabled && IsLockKey()) && keyWatch_ != kwNone) StatusBar()->DetachKeyPanel(this);
}

// Unlike UpdateRegistration it leaves both services whatever the state; callers change the type or
// style in between and then call UpdateRegistration.
void TQelStatusPanel::DropRegistration() {
    if (timerRegistered_) panels_->UnregisterTimerPanel(this);
    if (keyWatch_ != kwNone) StatusBar()->DetachKeyPanel(this);
}

void TQelStatusPanel::ResetAnimation() {
    animPos_ = 0;
    animStep_ = gaugeAttrs_.Speed();
}

// Acts only with AutoFit: a glyph panel becomes its picture's width plus 4, a text panel its
// text's advance in the bar's font plus 6, so a 40-pixel " CAPS " makes 46. Other types keep their
// width.
void TQelStatusPanel::FitWidth() {
    if (!autoFit_) return;
    if (panelType_ == sptGlyph) {
        SetWidth(CheckedAdd(glyph_.width(), 4));
    } else if (IsTextLike()) {
        const int extent = StatusBar()->fontMetrics().horizontalAdvance(QString::fromStdString(text_));
        SetWidth(CheckedAdd(extent, 6));
    }
}

std::string TQelStatusPanel::DateTimeText() const {
    const TDateTime now = Now();
    // An empty format falls back to the default date or time text.
    const std::string date = dateFormat_.empty() ? DateToStr(now) : FormatDateTime(dateFormat_, now);
    const std::string time = timeFormat_.empty() ? TimeToStr(now) : FormatDateTime(timeFormat_, now);
    switch (panelType_) {
        case sptDate: return date;
        case sptTime: return time;
        // A date-and-time panel shows the time first.
        default: return time + " " + date;
    }
}

void TQelStatusPanel::RefreshDateTime() {
    if (IsDateTime()) SetText(DateTimeText());
}

void TQelStatusPanel::ReadKeyState() {
    // Reads the key's current state from the keyboard rather than from messages; used by the key
    // hook and when a panel is attached.
    SetKeyState(keyboard::LockKeyOn(LockKeyOf(LockKeyCode())));
}

void TQelStatusPanel::SetKeyState(bool On) {
    keyState_ = On;
    Redraw();
}

std::string TQelStatusPanel::HintText() {
    // The "..." marker on an ellipsis panel yields the full text, which the panel may draw
    // shortened. OnHintText, when set, is called with the panel and the hint before it is
    // returned.
    std::string hint = IsEllipsis() && hint_ == "..." ? text_ : hint_;
    if (OnHintText) OnHintText(this, hint);
    return hint;
}

void TQelStatusPanel::Redraw() {
    TQelStatusBar* bar = StatusBar();
    if (bar->Destroying()) return;
    // Only this panel's area is invalidated; a mirror no longer in the bar gives -1 and nothing
    // happens.
    const int index = bar->IndexOfPanel(mirror_);
    if (index >= 0) bar->InvalidatePanel(index);
}

void TQelStatusPanel::DrawPanel(QPainter& Canvas, const QRect& Rect) {
    // The 1-pixel frame is left to the base bar. The contents are drawn into an image of the inner
    // size at origin 0, so each drawing routine works in panel coordinates; a disabled panel shows
    // only the bar's colour.
    const QRect inner = Rect.adjusted(1, 1, -1, -1);
    if (inner.isEmpty()) return;
    QImage picture(inner.size(), QImage::Format_RGB32);
    picture.fill(StatusBar()->Color());
    if (IsEnabled()) {
        QPainter painter(&picture);
        painter.setFont(StatusBar()->font());
        DrawContents(painter, QRect(QPoint(0, 0), inner.size()));
    }
    Canvas.drawImage(inner.topLeft(), picture);
}

void TQelStatusPanel::DrawContents(QPainter& Canvas, const QRect& Rect) {
    TQelStatusBar* bar = StatusBar();
    switch (panelType_) {
        case sptCapsLock:
        case sptNumLock:
        case sptScrollLock:
            // Lock captions are greyed while the key is off.
            DrawText(Canvas, Rect, text_, keyState_ ? bar->FontColor() : bar->GrayTextColor());
            break;
        case sptEllipsisText: {
            const QString shown = Canvas.fontMetrics().elidedText(QString::fromStdString(text_), Qt::ElideRight,
                                                                  Rect.width());
            DrawText(Canvas, Rect, shown.toStdString(), bar->FontColor());
            break;
        }
        case sptEllipsisPath: {
            const QString shown = PathEllipsis(QString::fromStdString(text_), Canvas.fontMetrics(), Rect.width());
            DrawText(Canvas, Rect, shown.toStdString(), bar->FontColor());
            break;
        }
        case sptGlyph: DrawGlyph(Canvas, Rect); break;
        case sptGauge:
            switch (gaugeAttrs_.Style()) {
                case gsPercent: DrawGauge(Canvas, Rect); break;
                case gsIndeterminate: DrawIndeterminate(Canvas, Rect); break;
                case gsIndeterminate2: DrawIndeterminate2(Canvas, Rect); break;
            }
            break;
        case sptOwnerDraw:
            if (OnDrawPanel) OnDrawPanel(bar, this, Canvas, Rect);
            else if (bar->Designing()) DrawText(Canvas, Rect, " *OD* ", bar->FontColor());
            break;
        default: DrawText(Canvas, Rect, text_, bar->FontColor()); break;
    }
}

// Single line, vertically centred, "&" drawn as it is; placed after
// Alignment, always centred with AutoFit.
void TQelStatusPanel::DrawText(QPainter& Canvas, const QRect& Rect, const std::string& Text,
                               const QColor& Color) const {
    // Right-justified text keeps one pixel off the right edge.
    QRect r = Rect;
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    const TAlignment alignment = autoFit_ ? taCenter : Alignment();
    if (alignment == taCenter) {
        flags |= Qt::AlignHCenter;
    } else if (alignment == taRightJustify) {
        flags |= Qt::AlignRight;
        r.setRight(r.right() - 1);
    } else {
        flags |= Qt::AlignLeft;
    }
    Canvas.setPen(Color);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawText(r, flags, QString::fromStdString(Text));
}

void TQelStatusPanel::DrawGlyph(QPainter& Canvas, const QRect& Rect) const {
    if (glyph_.isNull()) return;
    int x = Rect.left();
    // Example: a 16-pixel glyph in a 40-pixel panel starts at left + 12 when centred, and at
    // right() - 16 when right-justified.
    if (Alignment() == taCenter) x += (Rect.width() - glyph_.width()) / 2;
    else if (Alignment() == taRightJustify) x = Rect.right() - glyph_.width();
    const int y = Rect.top() + (Rect.height() - glyph_.height()) / 2;
    Canvas.drawPixmap(x, y, glyph_);
}

// The caption is drawn twice over the whole panel, clipped to either side of
// the fill edge, so it changes colour exactly where the fill ends.
void TQelStatusPanel::DrawGauge(QPainter& Canvas, const QRect& Rect) const {
    // The fill width is rounded: 33 percent of a 150-pixel panel fills 50 pixels. Without text the
    // caption is the position, such as "33%".
    const int fill = MulDiv(Rect.width(), gaugeAttrs_.Position(), 100);
    const QRect filled(Rect.left(), Rect.top(), fill, Rect.height());
    const QRect rest(Rect.left() + fill, Rect.top(), Rect.width() - fill, Rect.height());
    Canvas.fillRect(filled, gaugeAttrs_.Color());
    Canvas.fillRect(rest, StatusBar()->Color());
    const std::string caption = text_.empty() ? std::to_string(gaugeAttrs_.Position()) + "%" : text_;
    Canvas.save();
    Canvas.setClipRect(filled);
    DrawText(Canvas, Rect, caption, gaugeAttrs_.TextColor());
    Canvas.setClipRect(rest);
    DrawText(Canvas, Rect, caption, StatusBar()->FontColor());
    Canvas.restore();
}

// A ball running to and fro in the middle third of the panel.
void TQelStatusPanel::DrawIndeterminate(QPainter& Canvas, const QRect& Rect) {
    // The position advances on every paint, so the 50 ms timer's redraws drive the animation.
    // Example: a panel 20 pixels high gives top 6 and d 8; the step turns negative once the ball's
    // right edge, animPos_ + 9, reaches the width, and positive again at animPos_ 1 or below.
    animPos_ = CheckedAdd(animPos_, animStep_);
    const int top = Rect.height() / 3;
    const int d = Rect.height() - 2 * top;
    if (animStep_ > 0 && animPos_ + d + 1 >= Rect.width()) animStep_ = -gaugeAttrs_.Speed();
    else if (animStep_ < 0 && animPos_ <= 1) animStep_ = gaugeAttrs_.Speed();
    Canvas.setPen(gaugeAttrs_.Color());
    Canvas.setBrush(gaugeAttrs_.Color());
    // Covers the columns left + p - 1 to left + p + d and the rows alike.
    Canvas.drawEllipse(QRect(Rect.left() + animPos_ - 1, Rect.top() + top - 1, d + 1, d + 1));
}

// A 100-pixel shade that slides to and fro, its gauge-colour end leading.
void TQelStatusPanel::DrawIndeterminate2(QPainter& Canvas, const QRect& Rect) {
    // The shade turns back at -100, fully left of the panel, and at width - 1; moving left it is
    // mirrored so the gauge colour leads. The clip keeps the parts outside the panel from painting
    // over its neighbours.
    animPos_ = CheckedAdd(animPos_, animStep_);
    if (animStep_ > 0 && animPos_ + 1 >= Rect.width()) animStep_ = -gaugeAttrs_.Speed();
    else if (animStep_ < 0 && animPos_ <= -100) animStep_ = gaugeAttrs_.Speed();
    const QImage& shade = ShadePicture();
    Canvas.save();
    Canvas.setClipRect(Rect);
    if (animStep_ < 0) Canvas.drawImage(Rect.left() + animPos_, Rect.top(), shade.mirrored(true, false));
    else Canvas.drawImage(Rect.left() + animPos_, Rect.top(), shade);
    Canvas.restore();
}

const QImage& TQelStatusPanel::ShadePicture() {
    // The cache is rebuilt only when it is empty or the bar's height changed; SetColor and
    // ColorChanged clear it.
    const int height = std::max(1, StatusBar()->height());
    if (!shadePicture_.isNull() && shadePicture_.height() == height) return shadePicture_;
    shadePicture_ = QImage(100, height, QImage::Format_RGB32);
    const QColor from = StatusBar()->Color();
    const QColor to = gaugeAttrs_.Color();
    // Column 0 is the bar colour and column 99 the gauge colour, truncated in between: from 200 to
    // 0, column 50 gives trunc(-200 * 50 / 99 + 200) = 98.
    const auto channel = [](int gauge, int bar, int x) {
        return static_cast<int>(std::trunc(static_cast<double>(gauge - bar) * x / 99 + bar));
    };
    QPainter painter(&shadePicture_);
    for (int x = 0; x < 100; ++x) {
        painter.setPen(QColor(channel(to.red(), from.red(), x), channel(to.green(), from.green(), x),
                              channel(to.blue(), from.blue(), x)));
        painter.drawLine(x, 0, x, height - 1);
    }
    return shadePicture_;
}

// ---------------------------------------------------------------------------
// TQelStatusPanels

TQelStatusPanels::TQelStatusPanels(TQelStatusBar* StatusBar) : bar_(StatusBar) {}

TQelStatusPanels::~TQelStatusPanels() { Clear(); }

TQelStatusPanel* TQelStatusPanels::Add() { return new TQelStatusPanel(this); }

TQelStatusPanel& TQelStatusPanels::operator[](int Index) const { return *Items(Index); }

TQelStatusPanel* TQelStatusPanels::Items(int Index) const { return static_cast<TQelStatusPanel*>(Item(Index)); }

// The timer is created with the first registered panel, and lastDate_ is set then, so the first
// tick does not count as a new day. A panel is listed once however often it registers.
void TQelStatusPanels::RegisterTimerPanel(TQelStatusPanel* Panel) {
    if (!timer_) {
        timer_ = std::make_unique<QTimer>();
        QObject::connect(timer_.get(), &QTimer::timeout, [this] { app::Guarded([this] { TimerTick(); }); });
        lastDate_ = Date();
    }
    if (std::find(timerPanels_.begin(), timerPanels_.end(), Panel) == timerPanels_.end()) {
        timerPanels_.push_back(Panel);
    }
    Panel->timerRegistered_ = true;
    const bool only = timerPanels_.size() == 1;
    switch (Panel->PanelType()) {
        case sptTime:
        case sptDateTime:
            // Time panels need one-second ticks but never slow a faster timer; a date panel sets
            // the minute interval only when it is the sole panel, and an indeterminate gauge
            // always sets 50 ms.
            if (only || timer_->interval() > 1000) timer_->setInterval(1000);
            break;
        case sptDate:
            if (only) timer_->setInterval(60000);
            break;
        default:
            if (Panel->IsIndeterminateGauge()) timer_->setInterval(50);
            break;
    }
    if (!timer_->isActive()) timer_->start();
}

// Removing the last panel destroys the timer; otherwise the interval is chosen again from the
// remaining panels, fastest need first: 50 ms for any indeterminate gauge, then 1000 ms for a time
// panel, else 60000 ms.
void TQelStatusPanels::UnregisterTimerPanel(TQelStatusPanel* Panel) {
    Panel->timerRegistered_ = false;
    timerPanels_.erase(std::remove(timerPanels_.begin(), timerPanels_.end(), Panel), timerPanels_.end());
    if (timerPanels_.empty()) {
        timer_.reset();
        return;
    }
    if (!timer_) return;
    const auto any = [this](auto test) { return std::any_of(timerPanels_.begin(), timerPanels_.end(), test); };
    if (any([](TQelStatusPanel* p) { return p->IsIndeterminateGauge(); })) {
        timer_->setInterval(50);
    } else if (any([](TQelStatusPanel* p) { return p->PanelType() == sptTime || p->PanelType() == sptDateTime; })) {
        timer_->setInterval(1000);
    } else {
        timer_->setInterval(60000);
    }
}

// Gauges only repaint, which advances their animation; date-only panels rewrite their text only
// when the day changed, the others on every tick. The loop runs over a copy of the list.
void TQelStatusPanels::TimerTick() {
    const TDateTime today = Date();
    const bool newDay = today != lastDate_;
    lastDate_ = today;
    const std::vector<TQelStatusPanel*> panels = timerPanels_;
    for (TQelStatusPanel* panel : panels) {
        if (panel->IsIndeterminateGauge()) panel->Redraw();
        else if (panel->PanelType() != sptDate || newDay) panel->RefreshDateTime();
    }
}

// ---------------------------------------------------------------------------
// TQelStatusBar

TQelStatusBar::TQelStatusBar(QWidget* Parent)
    : TStatusBar(Parent), panels_(std::make_unique<TQelStatusPanels>(this)), handle_(std::make_unique<TQelWindowHandle>()) {
    // Library messages sent to the bar's handle come back to this bar as posted events.
    handle_->PostMessage = PostToBar;
    handle_->Bar = this;
}

TQelStatusBar::~TQelStatusBar() {
    // Panels leave their services while the bar is still whole; they do not
    // repaint on the way out.
    destroying_ = true;
    for (int i = 0; i < panels_->Count(); ++i) panels_->Items(i)->DropRegistration();
    // The panels are destroyed only after their registrations are gone.
    panels_.reset();
}

void TQelStatusBar::SetUseMonitorDLL(bool UseMonitorDLL) {
    if (UseMonitorDLL == useMonitorDLL_) return;
    // If the library cannot be loaded the setting stays as it was; only in design mode does that
    // throw.
    if (UseMonitorDLL && !QelKb::Loaded() && !QelKb::Load()) {
        if (designing_) throw Exception("Could not load " + QelKb::LibName());
        return;
    }
    // Every watched panel is detached under the old mode, and RewatchKeyPanels then attaches them
    // again under the new one.
    for (int i = 0; i < panels_->Count(); ++i) {
        TQelStatusPanel* panel = panels_->Items(i);
        if (panel->keyWatch_ != TQelStatusPanel::kwNone) DetachKeyPanel(panel);
    }
    useMonitorDLL_ = UseMonitorDLL;
    RewatchKeyPanels();
}

void TQelStatusBar::SetDesigning(bool Designing) {
    if (Designing == designing_) return;
    designing_ = Designing;
    update();
}

void TQelStatusBar::RedrawPanel(int Index) { panels_->Items(Index)->Redraw(); }

QColor TQelStatusBar::FontColor() const { return palette().color(QPalette::Active, QPalette::WindowText); }

QColor TQelStatusBar::GrayTextColor() const { return palette().color(QPalette::Disabled, QPalette::WindowText); }

// Maps an index of the base bar to the panel whose mirror sits there, by comparing pointers;
// nullptr when no panel owns it.
TQelStatusPanel* TQelStatusBar::PanelOfMirror(int Index) const {
    const TStatusPanel* mirror = Panel(Index);
    for (int i = 0; i < panels_->Count(); ++i) {
        if (panels_->Items(i)->mirror_ == mirror) return panels_->Items(i);
    }
    return nullptr;
}

void TQelStatusBar::DrawPanel(int Index, QPainter& Canvas, const QRect& Rect) {
    TQelStatusPanel* panel = PanelOfMirror(Index);
    if (!panel) return;
    Canvas.setFont(font());
    // A bar-level OnDrawPanel handler runs first, then the panel draws itself.
    if (OnDrawPanel) OnDrawPanel(this, panel, Canvas, Rect);
    panel->DrawPanel(Canvas, Rect);
}

void TQelStatusBar::ColorChanged() {
    // Every shade starts from the bar's colour, so all are rebuilt.
    for (int i = 0; i < panels_->Count(); ++i) panels_->Items(i)->shadePicture_ = QImage();
}

void TQelStatusBar::AttachKeyPanel(TQelStatusPanel* Panel) {
    // The library is used when enabled and it starts; otherwise, or when starting fails, the panel
    // joins the application-wide key hook. Either way the state is read at once, so the panel is
    // right before the first key.
    if (useMonitorDLL_ && StartMonitor()) {
        ++monitorPanels_;
        Panel->keyWatch_ = TQelStatusPanel::kwMonitor;
    } else {
        TQelKeyHook::Add(Panel);
        Panel->keyWatch_ = TQelStatusPanel::kwHook;
    }
    Panel->ReadKeyState();
}

void TQelStatusBar::DetachKeyPanel(TQelStatusPanel* Panel) {
    if (Panel->keyWatch_ == TQelStatusPanel::kwMonitor) {
        // The library is stopped when its last panel leaves.
        if (--monitorPanels_ == 0) StopMonitor();
    } else if (Panel->keyWatch_ == TQelStatusPanel::kwHook) {
        TQelKeyHook::Remove(Panel);
    }
    Panel->keyWatch_ = TQelStatusPanel::kwNone;
}

// Registers the bar's window with the library for its first panel; a library
// that cannot be loaded or refuses the window leaves the lock keys to the
// bar's own key watch.
bool TQelStatusBar::StartMonitor() {
    // Later panels reuse the existing registration.
    if (monitorPanels_ > 0) return true;
    if (!QelKb::Loaded() && !QelKb::Load()) {
        useMonitorDLL_ = false;
        return false;
    }
    // Register returns the message number the library will post; 0 means the window was refused.
    monitorMsg_ = QelKb::Register(handle_.get());
    if (monitorMsg_ != 0) return true;
    StopMonitor();
    // Clearing useMonitorDLL_ sends later attaches straight to the hook.
    useMonitorDLL_ = false;
    return false;
}

// The library stays loaded while another bar's window is registered with it.
void TQelStatusBar::StopMonitor() {
    QelKb::Deregister(handle_.get());
    // A zero monitorMsg_ makes event ignore any library message still queued.
    monitorMsg_ = 0;
    if (QelKb::WindowCount() == 0) QelKb::Unload();
}

void TQelStatusBar::RewatchKeyPanels() {
    for (int i = 0; i < panels_->Count(); ++i) panels_->Items(i)->UpdateRegistration();
}

// WParam names the key, with any code other than Num and Scroll taken as Caps; bit 0 of LParam is
// the new state. Only panels watched through the library take it.
void TQelStatusBar::MonitorMessage(uintptr_t WParam, intptr_t LParam) {
    TQelStatusPanelType type = sptCapsLock;
    if (WParam == VK_NUMLOCK) type = sptNumLock;
    else if (WParam == VK_SCROLL) type = sptScrollLock;
    for (int i = 0; i < panels_->Count(); ++i) {
        TQelStatusPanel* panel = panels_->Items(i);
        if (panel->keyWatch_ == TQelStatusPanel::kwMonitor && panel->PanelType() == type) {
            panel->SetKeyState((LParam & 1) != 0);
        }
    }
}

void TQelStatusBar::RefreshLockKeys() {
    for (int i = 0; i < panels_->Count(); ++i) {
        TQelStatusPanel* panel = panels_->Items(i);
        // Hook panels reread the keyboard; library panels repaint with the state their messages
        // last gave.
        if (panel->keyWatch_ == TQelStatusPanel::kwHook) panel->ReadKeyState();
        else if (panel->keyWatch_ == TQelStatusPanel::kwMonitor) panel->Redraw();
    }
}

bool TQelStatusBar::ShowHint(const QPoint& Pos, const QPoint& GlobalPos) {
    // The hint comes from the panel under the mouse. No panel or an empty hint hides any tooltip;
    // a shown tooltip is bound to the panel's rectangle, so Qt hides it when the mouse leaves that
    // panel.
    const int index = PanelAtPos(Pos);
    TQelStatusPanel* panel = index < 0 ? nullptr : PanelOfMirror(index);
    const std::string hint = panel ? panel->HintText() : std::string();
    if (hint.empty()) {
        QToolTip::hideText();
        return false;
    }
    QToolTip::showText(GlobalPos, QString::fromStdString(hint), this, PanelRect(index));
    return true;
}

bool TQelStatusBar::event(QEvent* Event) {
    if (Event->type() == kMessageEvent) {
        const auto* message = static_cast<TQelMessageEvent*>(Event);
        app::Guarded([&] {
            // The nonzero test keeps a message numbered 0 from matching when no monitor is
            // registered.
            if (monitorMsg_ != 0 && message->Msg == monitorMsg_) MonitorMessage(message->WParam, message->LParam);
            else if (message->Msg == QEL_REFRESH_LOCK_KEYS) RefreshLockKeys();
        });
        return true;
    }
    if (Event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(Event);
        bool shown = false;
        app::Guarded([&] { shown = ShowHint(help->pos(), help->globalPos()); });
        // The event is consumed here in both cases but marked ignored when no tooltip was shown.
        if (!shown) Event->ignore();
        return true;
    }
    return TStatusBar::event(Event);
}

void TQelStatusBar::changeEvent(QEvent* Event) {
    TStatusBar::changeEvent(Event);
    app::Guarded([&] {
        // Enabling or disabling the bar changes every panel's IsEnabled, so the registrations
        // follow; disabling also restarts the animations.
        if (Event->type() == QEvent::EnabledChange) {
            for (int i = 0; i < panels_->Count(); ++i) {
                TQelStatusPanel* panel = panels_->Items(i);
                if (!isEnabled()) panel->ResetAnimation();
                panel->UpdateRegistration();
            }
            update();
        } else if (Event->type() == QEvent::FontChange) {
            // A new font changes the text advances, so the fitted widths are computed again.
            for (int i = 0; i < panels_->Count(); ++i) panels_->Items(i)->FitWidth();
            update();
        }
    });
}

void TQelStatusBar::mousePressEvent(QMouseEvent* Event) {
    // Only a left press remembers its panel; any other press clears it.
    pressedPanel_ = Event->button() == Qt::LeftButton ? PanelAtPos(Event->position().toPoint()) : -1;
    TStatusBar::mousePressEvent(Event);
}

void TQelStatusBar::mouseReleaseEvent(QMouseEvent* Event) {
    const int pressed = pressedPanel_;
    pressedPanel_ = -1;
    // A click needs the left button released over the same panel it was pressed on.
    if (Event->button() == Qt::LeftButton && pressed >= 0 && pressed == PanelAtPos(Event->position().toPoint())) {
        app::Guarded([&] {
            TQelStatusPanel* panel = PanelOfMirror(pressed);
            // A copy runs, so a handler may free its own panel.
            const TQelPanelClickEvent handler = panel ? panel->OnClick : nullptr;
            if (handler) handler(panel);
        });
    }
    TStatusBar::mouseReleaseEvent(Event);
}
