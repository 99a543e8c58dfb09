/*
 * Tests the application-wide event filters. Each Filter appends its name to a shared trace when it
 * sees a probe event, and may take the event. The Receiver appends "R". Send delivers one probe
 * synchronously and returns the trace, so the trace shows which filters saw the event, in what
 * order, and whether the receiver got it. The cases cover newest-first order, a taken event,
 * removal and destruction of filters, a filter added twice, removal while an event passes, and
 * events posted from another thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <memory>
#include <string>
#include <thread>

#include "platform/App.h"
#include "tests/testkit/App.h"

namespace {

// A type of its own, so the filters and the receiver can ignore every event the toolkit sends on
// its own.
const auto kProbe = static_cast<QEvent::Type>(QEvent::User + 7);

// Notes in a shared trace that it saw a probe, and takes it when told to.
class Filter : public QObject {
public:
    Filter(std::string Name, std::string& Trace, bool Takes = false) : name_(std::move(Name)), trace_(Trace), takes_(Takes) {}

protected:
    // Returning takes_ as true consumes the probe, so later filters and the receiver never see it.
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() != kProbe) return false;
        trace_ += name_;
        return takes_;
    }

private:
    std::string name_;
    std::string& trace_;
    bool takes_;
};

class Receiver : public QObject {
public:
    explicit Receiver(std::string& Trace) : trace_(Trace) {}
    bool event(QEvent* E) override {
        if (E->type() != kProbe) return QObject::event(E);
        trace_ += "R";
        return true;
    }

private:
    std::string& trace_;
};

class AppFilters : public ::testing::Test {
protected:
    void SetUp() override { testkit::App(); }
    // The probe lives on the stack because sendEvent delivers it before returning; the trace is
    // cleared first so each call reports only its own pass.
    std::string Send() {
        trace.clear();
        QEvent probe(kProbe);
        QCoreApplication::sendEvent(&receiver, &probe);
        return trace;
    }
    std::string trace;
    // Members are built in declaration order, so trace must stay declared above receiver, which
    // binds a reference to it.
    Receiver receiver{trace};
};

// C is the newest filter and runs first. B takes the event, giving "CB". Destroying C without
// removing it must not leave a dangling entry.
TEST_F(AppFilters, TheNewestFirstATakenEventGoesNoFurtherAndRemovedOrDestroyedOnesAreSkipped) {
    Filter a("A", trace), b("B", trace, true);
    auto c = std::make_unique<Filter>("C", trace);
    app::AddApplicationFilter(&a);
    app::AddApplicationFilter(&b);
    app::AddApplicationFilter(c.get());
    EXPECT_EQ(Send(), "CB") << "B takes it: neither A nor the receiver sees it";
    app::RemoveApplicationFilter(&b);
    EXPECT_EQ(Send(), "CAR");
    c.reset();
    EXPECT_EQ(Send(), "AR");
    app::AddApplicationFilter(&a);
    EXPECT_EQ(Send(), "AR") << "added twice, seen once";
    app::RemoveApplicationFilter(&a);
    EXPECT_EQ(Send(), "R");
}

// A filter that a filter removes while the event passes is not asked.
TEST_F(AppFilters, AFilterRemovedWhileAnEventPassesIsNotAskedAboutIt) {
    Filter a("A", trace);
    class Remover : public QObject {
    public:
        explicit Remover(QObject* Other) : other_(Other) {}

    protected:
        bool eventFilter(QObject*, QEvent* E) override {
            if (E->type() == kProbe) app::RemoveApplicationFilter(other_);
            return false;
        }

    private:
        QObject* other_;
    } remover(&a);
    app::AddApplicationFilter(&a);
    // Remover is newer than A, so it runs first and removes A before A's turn comes.
    app::AddApplicationFilter(&remover);
    EXPECT_EQ(Send(), "R");
    app::RemoveApplicationFilter(&remover);
}

// Events a worker thread posts pass the filters before their receiver.
TEST_F(AppFilters, EventsPostedFromAnotherThreadPassTheFilters) {
    Filter a("A", trace);
    app::AddApplicationFilter(&a);
    std::thread poster([&] { app::PostEvent(&receiver, new QEvent(kProbe)); });
    poster.join();
    // The posted probe reaches the filters only when this thread dispatches posted events, so A
    // sees it before the receiver here.
    QCoreApplication::sendPostedEvents(&receiver, kProbe);
    EXPECT_EQ(trace, "AR");
    app::RemoveApplicationFilter(&a);
}

}  // namespace
