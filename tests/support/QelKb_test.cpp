/*
 * Exercises the QelKb keyboard-monitor loader: the library name and where it maps on disk,
 * loading, registering windows, delivery of the library's messages, deregistering and unloading.
 * RecordingWindow stands in for a window by pointing its PostMessage hook at a function that
 * stores every message, and qeltest::MonitorClient reads the loaded library's counters and fires
 * key toggles. QelKb keeps process-wide state, so TearDown unloads and resets the name after every
 * test.
 */
#include "support/QelKb.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/QelKbMonClient.h"

namespace {

// A window that records what is posted to it.
struct RecordingWindow : QelWindow {
    // One posted message as the window received it.
    struct Message {
        unsigned Msg;
        uintptr_t WParam;
        intptr_t LParam;
    };
    std::vector<Message> Received;

    // Post casts the window back to RecordingWindow, so this hook works only for objects of this
    // type.
    RecordingWindow() { PostMessage = Post; }
    static void Post(QelWindow* Wnd, unsigned Msg, uintptr_t WParam, intptr_t LParam) {
        static_cast<RecordingWindow*>(Wnd)->Received.push_back({Msg, WParam, LParam});
    }
};

class QelKbTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Unloading here also deregisters anything a failed test left listed.
        QelKb::Unload();
        // Resetting the name lets the next test start from the default name the first test
        // expects.
        QelKb::SetLibName("");
    }
};

TEST_F(QelKbTest, NameIsTheSystemsAndMapsToASharedObjectBesideTheProgram) {
    EXPECT_EQ(QelKb::LibName(), "QelKbMon.dll");
    // The name keeps its .dll form, but the path is a .so file in the program's folder.
    EXPECT_EQ(keyboard::LibraryPath(QelKb::LibName()), app::ProgramFolder() + "/QelKbMon.so");
    EXPECT_FALSE(QelKb::Loaded());
}

TEST_F(QelKbTest, LoadRegisterPostDeregisterUnload) {
    ASSERT_TRUE(QelKb::Load());
    EXPECT_TRUE(QelKb::Loaded());
    qeltest::MonitorClient lib;
    ASSERT_TRUE(lib.Present());
    // Counters may already be non-zero from earlier loads, so the checks below compare against
    // this baseline.
    const unsigned registered = lib.RegisterCalls();

    RecordingWindow a, b;
    // Register answers the library's own message number, the same for every window.
    EXPECT_EQ(QelKb::Register(&a), lib.Message());
    EXPECT_EQ(QelKb::Register(&b), lib.Message());
    EXPECT_EQ(QelKb::WindowCount(), 2u);
    EXPECT_EQ(lib.Windows(), 2u);
    EXPECT_EQ(lib.RegisterCalls(), registered + 2);

    // One toggle posts one message to every registered window: the key in WParam, the on state in
    // bit 0 of LParam.
    lib.Toggle(144, true);
    ASSERT_EQ(a.Received.size(), 1u);
    EXPECT_EQ(a.Received[0].Msg, lib.Message());
    EXPECT_EQ(a.Received[0].WParam, 144u);
    EXPECT_EQ(a.Received[0].LParam & 1, 1);
    EXPECT_EQ(b.Received.size(), 1u);

    QelKb::Deregister(&a);
    EXPECT_EQ(QelKb::WindowCount(), 1u);
    EXPECT_EQ(lib.Windows(), 1u);
    lib.Toggle(20, false);
    // A deregistered window gets nothing from later toggles, while b still does.
    EXPECT_EQ(a.Received.size(), 1u);  // no longer served
    ASSERT_EQ(b.Received.size(), 2u);
    // Bit 0 is 0 for a key turned off.
    EXPECT_EQ(b.Received[1].LParam & 1, 0);

    const unsigned deregistered = lib.DeregisterCalls();
    // Unload deregisters what is still listed, here only b, and leaves the list empty.
    QelKb::Unload();
    EXPECT_FALSE(QelKb::Loaded());
    EXPECT_EQ(QelKb::WindowCount(), 0u);
    EXPECT_EQ(lib.DeregisterCalls(), deregistered + 1);  // b, still listed
    EXPECT_EQ(lib.Windows(), 0u);
}

TEST_F(QelKbTest, UnloadDeregistersFromTheLastToTheFirstAndFreesTheLibrary) {
    RecordingWindow a, b, c;
    {
        ASSERT_TRUE(QelKb::Load());
        qeltest::MonitorClient lib;
        QelKb::Register(&a);
        QelKb::Register(&b);
        QelKb::Register(&c);
        // Registering the same window again adds no entry, so three windows are listed.
        QelKb::Register(&b);  // listed once
        EXPECT_EQ(QelKb::WindowCount(), 3u);
        const unsigned before = lib.DeregisterCalls();
        QelKb::Unload();
        EXPECT_EQ(lib.DeregisterCalls(), before + 3);
        // Windows are deregistered in reverse order of registration, so a, registered first, goes
        // last.
        EXPECT_EQ(lib.LastDeregistered(), &a);
    }
    // Once the client's scope ends, nothing keeps the library mapped.
    EXPECT_FALSE(qeltest::MonitorMapped());
    // After unloading, Register answers 0 because the library's entries are no longer known.
    EXPECT_EQ(QelKb::Register(&a), 0u);  // entries forgotten
}

TEST_F(QelKbTest, LoadingAgainFreesTheEarlierLibraryFirst) {
    RecordingWindow a;
    ASSERT_TRUE(QelKb::Load());
    QelKb::Register(&a);
    // A second Load unloads the first copy, which forgets a, and loads a fresh one.
    ASSERT_TRUE(QelKb::Load());
    EXPECT_EQ(QelKb::WindowCount(), 0u);
    qeltest::MonitorClient lib;
    EXPECT_EQ(lib.Windows(), 0u);  // a fresh copy, nothing registered
}

TEST_F(QelKbTest, AMissingLibraryOrMissingEntriesAreNoError) {
    const struct {
        const char* name;
        bool loads;
    } cases[] = {{"QelKbAbsent.dll", false}, {"QelKbNoEntries.dll", true}};
    for (const auto& c : cases) {
        QelKb::SetLibName(c.name);
        EXPECT_EQ(QelKb::LibName(), c.name);
        EXPECT_EQ(QelKb::Load(), c.loads) << c.name;
        EXPECT_EQ(QelKb::Loaded(), c.loads) << c.name;
        RecordingWindow a;
        EXPECT_EQ(QelKb::Register(&a), 0u) << c.name;
        EXPECT_EQ(QelKb::WindowCount(), 0u) << c.name;
        QelKb::Deregister(&a);
        QelKb::Unload();
        EXPECT_FALSE(QelKb::Loaded()) << c.name;
    }
}

}  // namespace
