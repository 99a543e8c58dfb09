/*
 * Tests the binding between Qt drag events and registered drop targets, the data objects built
 * from QMimeData, and the mapping between Qt's and the OLE layer's key, button and effect terms.
 * RecordingTarget logs every call it gets and answers with a chosen effect, and can run code
 * inside each call. OleBinding starts the service, makes a widget and holds one reference to the
 * target. Registering adds a reference, and revoking or destroying the widget drops it, which the
 * tests read through RefCount. Drag events are sent straight to the widget, so their data objects
 * come from QMimeData.
 */
#include "platform/OleDragDrop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/OleDropFiles.h"
#include "tests/testkit/App.h"

namespace {

using testkit::App;

// What a target was told, and the effect it answers.
struct Call {
    // The call's name: enter, over, drop or leave.
    std::string what;
    uint32_t keys = 0;
    QPoint point;
    // The effects the drag allowed, taken from the effect value before the target overwrote it.
    uint32_t allowed = 0;
    // The data object passed in; null for over and leave.
    ole::Ref<ole::DataObject> data;
};

class RecordingTarget : public ole::InterfacedObject, public ole::DropTarget {
public:
    std::vector<Call> calls;
    // The effect written back for enter, over and drop.
    uint32_t answer = ole::kEffectCopy;
    // Only Drop returns this; the other calls always return kOk.
    ole::Result dropResult = ole::kOk;
    std::function<void()> during;  // runs inside each call

    ole::Result DragEnter(ole::DataObject* Data, uint32_t Keys, QPoint Point, uint32_t* Effect) override {
        return Record("enter", Data, Keys, Point, Effect);
    }
    ole::Result DragOver(uint32_t Keys, QPoint Point, uint32_t* Effect) override {
        return Record("over", nullptr, Keys, Point, Effect);
    }
    ole::Result DragLeave() override {
        calls.push_back({"leave"});
        if (during) during();
        return ole::kOk;
    }
    ole::Result Drop(ole::DataObject* Data, uint32_t Keys, QPoint Point, uint32_t* Effect) override {
        Record("drop", Data, Keys, Point, Effect);
        return dropResult;
    }

private:
    // The incoming effect is recorded first, then replaced by answer; during runs last, so it sees
    // the call already recorded.
    ole::Result Record(const char* What, ole::DataObject* Data, uint32_t Keys, QPoint Point, uint32_t* Effect) {
        calls.push_back({What, Keys, Point, *Effect, Data});
        *Effect = answer;
        if (during) during();
        return ole::kOk;
    }
};

// Each string becomes one URL, unvalidated, so malformed or remote URLs reach the conversion under
// test.
std::unique_ptr<QMimeData> Files(const QStringList& Urls) {
    auto d = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& u : Urls) urls.push_back(QUrl(u));
    d->setUrls(urls);
    return d;
}

// Media defaults to a global memory block; a test can ask for another medium to see it refused.
ole::FormatEtc Wanted(ole::ClipFormat Format, uint32_t Media = ole::kMediumGlobal) {
    ole::FormatEtc f;
    f.format = Format;
    f.media = Media;
    return f;
}

// The bytes a data object renders for Format; nothing when it refuses.
std::optional<std::string> Rendered(ole::DataObject& Data, ole::ClipFormat Format) {
    ole::StorageMedium medium;
    if (Data.GetData(Wanted(Format), medium) != ole::kOk) return std::nullopt;
    EXPECT_EQ(medium.medium, ole::kMediumGlobal);
    EXPECT_EQ(medium.releaser, nullptr);
    const ole::LockedBlock locked(medium.block);
    std::string bytes(reinterpret_cast<const char*>(locked.Data()), locked.Size());
    ole::ReleaseMedium(medium);
    return bytes;
}

// A missing file-list format gives nullopt, which is not the same as an empty list.
std::optional<std::vector<std::string>> FileNames(ole::DataObject& Data) {
    const auto block = Rendered(Data, ole::kFormatFileList);
    if (!block) return std::nullopt;
    return ole::ParseDropFiles(*block);
}

class OleBinding : public ::testing::Test {
protected:
    // The widget is moved and sized so a local point differs from its global one. The raw target
    // pointer has a count of 1 once held adopts it.
    void SetUp() override {
        App();
        ASSERT_TRUE(ole::Initialize());
        widget = std::make_unique<QWidget>();
        widget->resize(200, 100);
        widget->move(30, 40);
        target = new RecordingTarget;
        held = target;
    }
    void TearDown() override {
        // Revoking comes before the widget is destroyed, and the service is stopped last, after
        // the last reference is dropped.
        ole::RevokeDragDrop(widget.get());
        widget.reset();
        held.reset();
        ole::Uninitialize();
    }

    void Send(QEvent& E) { QCoreApplication::sendEvent(widget.get(), &E); }

    std::unique_ptr<QWidget> widget;
    RecordingTarget* target = nullptr;
    ole::Ref<RecordingTarget> held;
};

TEST_F(OleBinding, RegistrationHoldsTheTargetUntilRevoked) {
    EXPECT_FALSE(widget->acceptDrops());
    EXPECT_EQ(ole::RegisterDragDrop(nullptr, target), ole::kInvalidWindow);
    EXPECT_EQ(ole::RegisterDragDrop(widget.get(), nullptr), ole::kInvalidArgument);
    // Failed registrations take no reference.
    EXPECT_EQ(target->RefCount(), 1u);

    ASSERT_EQ(ole::RegisterDragDrop(widget.get(), target), ole::kOk);
    EXPECT_TRUE(widget->acceptDrops());
    // A successful registration turns on acceptDrops and adds one reference.
    EXPECT_EQ(ole::RegisteredTarget(widget.get()), target);
    EXPECT_EQ(target->RefCount(), 2u);
    RecordingTarget other;
    // other has a count of its own. Being refused leaves the first target registered and
    // untouched.
    other.AddRef();
    EXPECT_EQ(ole::RegisterDragDrop(widget.get(), &other), ole::kAlreadyRegistered);
    EXPECT_EQ(ole::RegisteredTarget(widget.get()), target);

    EXPECT_EQ(ole::RevokeDragDrop(widget.get()), ole::kOk);
    EXPECT_FALSE(widget->acceptDrops());
    EXPECT_EQ(ole::RegisteredTarget(widget.get()), nullptr);
    EXPECT_EQ(target->RefCount(), 1u);
    // Revoking twice gives kNotRegistered, and a null widget gives kInvalidWindow.
    EXPECT_EQ(ole::RevokeDragDrop(widget.get()), ole::kNotRegistered);
    EXPECT_EQ(ole::RevokeDragDrop(nullptr), ole::kInvalidWindow);

    // A revoked widget gets its drag events as before, untouched.
    auto mime = Files({"file:///tmp/a.tif"});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(enter);
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(OleBinding, NothingRegistersBeforeTheServiceStarts) {
    ole::Uninitialize();
    EXPECT_EQ(ole::RegisterDragDrop(widget.get(), target), ole::kNotInitialized);
    EXPECT_FALSE(widget->acceptDrops());
    // Initialize is called again so TearDown's Uninitialize has a started service to stop.
    EXPECT_TRUE(ole::Initialize());
}

TEST_F(OleBinding, AWidgetThatGoesLetsGoOfItsTarget) {
    ASSERT_EQ(ole::RegisterDragDrop(widget.get(), target), ole::kOk);
    EXPECT_EQ(target->RefCount(), 2u);
    const QWidget* gone = widget.get();
    widget.reset();
    // Destroying the widget releases the binding's reference, and its address is no longer
    // registered.
    EXPECT_EQ(target->RefCount(), 1u);
    EXPECT_EQ(ole::RegisteredTarget(gone), nullptr);
}

TEST_F(OleBinding, QtDragEventsReachTheTargetWithTheirKeysEffectsAndData) {
    // Registration turns drops on even when the widget had them off.
    widget->setAcceptDrops(false);
    ASSERT_EQ(ole::RegisterDragDrop(widget.get(), target), ole::kOk);
    // The second URL has non-ASCII letters and an encoded space, both decoded in the file names
    // below.
    auto mime = Files({"file:///tmp/fax.TIF", "file:///tmp/Grüße%20€.tif"});
    const QPoint at(12, 34);

    target->answer = ole::kEffectMove;
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::ShiftModifier);
    Send(enter);
    ASSERT_EQ(target->calls.size(), 1u);
    const Call c = target->calls[0];
    EXPECT_EQ(c.what, "enter");
    // LeftButton and Shift map to their OLE key bits, and the allowed Copy and Move map to the
    // effect bits.
    EXPECT_EQ(c.keys, ole::kKeyLeftButton | ole::kKeyShift);
    EXPECT_EQ(c.allowed, ole::kEffectCopy | ole::kEffectMove);
    // The target gets the global point, not the widget-local one.
    EXPECT_EQ(c.point, widget->mapToGlobal(at));
    ASSERT_TRUE(c.data);
    EXPECT_EQ(FileNames(*c.data), (std::vector<std::string>{"/tmp/fax.TIF", "/tmp/Grüße €.tif"}));
    EXPECT_TRUE(enter.isAccepted());
    // The target's Move answer becomes the event's drop action.
    EXPECT_EQ(enter.dropAction(), Qt::MoveAction);
    EXPECT_FALSE(ole::DragFromThisProgram());

    // An effect the drag does not allow, or none, is no drop.
    target->answer = ole::kEffectLink;
    QDragMoveEvent over(at + QPoint(1, 0), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::RightButton,
                        Qt::ControlModifier | Qt::AltModifier);
    Send(over);
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[1].what, "over");
    EXPECT_EQ(target->calls[1].keys, ole::kKeyRightButton | ole::kKeyControl | ole::kKeyAlt);
    EXPECT_FALSE(over.isAccepted());
    EXPECT_EQ(over.dropAction(), Qt::IgnoreAction);
    target->answer = ole::kEffectNone;
    QDragMoveEvent none(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(none);
    EXPECT_FALSE(none.isAccepted());

    // The drop hands over the same data as the enter.
    target->answer = ole::kEffectCopy | ole::kEffectScroll;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::NoButton, Qt::NoModifier);
    Send(drop);
    ASSERT_EQ(target->calls.size(), 4u);
    EXPECT_EQ(target->calls[3].what, "drop");
    // The drop gets the same data object that the enter made.
    EXPECT_EQ(target->calls[3].data.get(), c.data.get());
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);

    // A drop the target fails is none, whatever effect it left. An enter
    // that the target refuses still keeps the drag's moves and drop coming,
    // as a registered target hears them all.
    target->answer = ole::kEffectNone;
    // The refused enter is the fifth call; the drop after it still reaches the target as the
    // sixth.
    QDragEnterEvent refused(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(refused);
    EXPECT_EQ(refused.dropAction(), Qt::IgnoreAction);
    target->answer = ole::kEffectCopy;
    target->dropResult = ole::kFail;
    QDropEvent failed(at, Qt::CopyAction, mime.get(), Qt::NoButton, Qt::NoModifier);
    Send(failed);
    ASSERT_EQ(target->calls.size(), 6u);
    EXPECT_EQ(target->calls[5].what, "drop");
    // The target returned kFail, so the drop is not accepted although the effect was Copy.
    EXPECT_FALSE(failed.isAccepted());
    EXPECT_EQ(failed.dropAction(), Qt::IgnoreAction);

    QDragEnterEvent again(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(again);
    QDragLeaveEvent leave;
    Send(leave);
    EXPECT_EQ(target->calls.back().what, "leave");
}

TEST_F(OleBinding, ATargetMayRevokeItselfWhileItHandlesADrag) {
    ASSERT_EQ(ole::RegisterDragDrop(widget.get(), target), ole::kOk);
    // The target revokes its own registration from inside DragEnter.
    target->during = [this] { ole::RevokeDragDrop(widget.get()); };
    auto mime = Files({"file:///tmp/a.tif"});
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    Send(enter);
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(ole::RegisteredTarget(widget.get()), nullptr);
    // After the event only the test's reference is left, and the widget is no longer registered.
    EXPECT_EQ(target->RefCount(), 1u);
}

TEST(DataObjectFromMime, OffersLocalFilesAsAFileListAndTextAsText) {
    App();
    // Only the first, sixth and seventh URLs count as local files. The others have a remote host,
    // a web scheme, a relative path or an encoded zero byte. A localhost host counts as local, and
    // percent-encoded UTF-8 is decoded.
    auto mime = Files({"file:///tmp/one.tif", "file://server/share/two.tif", "http://example.org/three.tif",
                       "file:relative.tif", "file:///tmp/a%00b.tif", "file://localhost/tmp/four.tif",
                       "file:///tmp/%E6%97%A5%E6%9C%AC.tif"});
    mime->setText("plain text");
    const std::vector<std::string> local{"/tmp/one.tif", "/tmp/four.tif", "/tmp/日本.tif"};

    ole::Ref<ole::DataObject> wide = ole::DataObjectFromMime(*mime);
    ole::Ref<ole::DataObject> ansi = ole::DataObjectFromMime(*mime, ole::NameCoding::Ansi);
    EXPECT_EQ(FileNames(*wide), local);
    EXPECT_EQ(FileNames(*ansi), local);
    // Both codings parse to the same names. The four bytes at offset 16 hold 1 for the wide block
    // and 0 for the Ansi one.
    EXPECT_EQ(Rendered(*wide, ole::kFormatFileList)->substr(16, 4), std::string("\1\0\0\0", 4));
    EXPECT_EQ(Rendered(*ansi, ole::kFormatFileList)->substr(16, 4), std::string("\0\0\0\0", 4));
    // Text is rendered with a terminating zero.
    EXPECT_EQ(Rendered(*wide, ole::kFormatText), std::string("plain text\0", 11));

    EXPECT_EQ(wide->QueryGetData(Wanted(ole::kFormatFileList)), ole::kOk);
    // A file list is offered only as global memory. Stream media gives kMediumNotOffered, aspect 4
    // gives kAspectNotOffered, and format 2 is not offered.
    EXPECT_EQ(wide->QueryGetData(Wanted(ole::kFormatFileList, ole::kMediumStream)), ole::kMediumNotOffered);
    ole::FormatEtc icon = Wanted(ole::kFormatFileList);
    icon.aspect = 4;
    EXPECT_EQ(wide->QueryGetData(icon), ole::kAspectNotOffered);
    ole::StorageMedium medium;
    EXPECT_EQ(wide->GetData(icon, medium), ole::kAspectNotOffered);
    // A refused GetData leaves the medium's block null.
    EXPECT_EQ(medium.block, nullptr);
    EXPECT_EQ(wide->QueryGetData(Wanted(2)), ole::kFormatNotOffered);
}

TEST(DataObjectFromMime, TextOrForeignFilesOnlyBringNoFileList) {
    App();
    QMimeData text;
    text.setText("/tmp/fax.tif");
    ole::Ref<ole::DataObject> plain = ole::DataObjectFromMime(text);
    // Text that looks like a path does not make a file list.
    EXPECT_EQ(plain->QueryGetData(Wanted(ole::kFormatFileList)), ole::kFormatNotOffered);
    EXPECT_EQ(FileNames(*plain), std::nullopt);
    EXPECT_EQ(plain->QueryGetData(Wanted(ole::kFormatText)), ole::kOk);

    auto remote = Files({"http://example.org/x.tif", "file://elsewhere/x.tif"});
    ole::Ref<ole::DataObject> none = ole::DataObjectFromMime(*remote);
    // URLs that are all remote give no file list.
    EXPECT_EQ(none->QueryGetData(Wanted(ole::kFormatFileList)), ole::kFormatNotOffered);

    QMimeData zero;
    zero.setText(QString::fromUtf8("a\0b", 3));
    // Text holding a zero byte is not offered as text.
    EXPECT_EQ(ole::DataObjectFromMime(zero)->QueryGetData(Wanted(ole::kFormatText)), ole::kFormatNotOffered);

    // What a snapshot cannot do it says so, and hands out nothing.
    ole::FormatEnumerator* formats = reinterpret_cast<ole::FormatEnumerator*>(1);
    EXPECT_EQ(plain->EnumFormatEtc(ole::kDirectionGet, &formats), ole::kNotImplemented);
    EXPECT_EQ(formats, nullptr);
    ole::StorageMedium medium;
    EXPECT_EQ(plain->SetData(Wanted(ole::kFormatText), medium, false), ole::kNotImplemented);
}

TEST(KeysAndEffects, QtTermsMapOneToOne) {
    EXPECT_EQ(ole::KeyStateOf(Qt::NoButton, Qt::NoModifier), 0u);
    EXPECT_EQ(ole::KeyStateOf(Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier),
              ole::kKeyLeftButton | ole::kKeyMiddleButton | ole::kKeyShift | ole::kKeyControl);
    // Meta has no key bit; only Alt is mapped.
    EXPECT_EQ(ole::KeyStateOf(Qt::RightButton, Qt::AltModifier | Qt::MetaModifier), ole::kKeyRightButton | ole::kKeyAlt);

    EXPECT_EQ(ole::EffectsOf(Qt::IgnoreAction), ole::kEffectNone);
    EXPECT_EQ(ole::EffectsOf(Qt::CopyAction | Qt::LinkAction), ole::kEffectCopy | ole::kEffectLink);
    // TargetMoveAction is read as Move.
    EXPECT_EQ(ole::EffectsOf(Qt::TargetMoveAction), ole::kEffectMove);

    EXPECT_EQ(ole::ActionOf(ole::kEffectNone), Qt::IgnoreAction);
    // Scroll alone is no action, Move with Scroll stays Move, and Copy wins over Link when both
    // are set.
    EXPECT_EQ(ole::ActionOf(ole::kEffectScroll), Qt::IgnoreAction);
    EXPECT_EQ(ole::ActionOf(ole::kEffectMove | ole::kEffectScroll), Qt::MoveAction);
    EXPECT_EQ(ole::ActionOf(ole::kEffectLink), Qt::LinkAction);
    EXPECT_EQ(ole::ActionOf(ole::kEffectCopy | ole::kEffectLink), Qt::CopyAction);
}

TEST(RegisteredEventType, OneNameOneType) {
    // A registered type is at least QEvent::User. The same name gives the same type each time, and
    // another name gives a different one.
    const QEvent::Type a = ole::RegisteredEventType("DDM_ProcessDropped");
    EXPECT_GE(a, QEvent::User);
    EXPECT_EQ(ole::RegisteredEventType("DDM_ProcessDropped"), a);
    EXPECT_NE(ole::RegisteredEventType("another"), a);
}

}  // namespace
