// The registry as Murmel's download worker and its window share it: both
// threads write and read one hive at once, each in a subtree of its own, so
// every change copies the keys on its path and shares the other thread's
// subtree between the trees that each thread still reads and lets go. Run
// under ThreadSanitizer (tools/run-tests.sh), this is the check that the
// sharing is sound: a report fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Registry.h"
#include "platform/RegistryHive.h"
#include "tests/testkit/TestKit.h"

namespace {

using registry::THive;
using registry::TRegBatch;
using registry::TRegDataType;
using registry::TRegistry;
using registry::TRegKey;

const char* const kOptions = "\\Software\\Hollin\\Murmel\\Options";
const char* const kModem = "\\Software\\Hollin\\Murmel\\Modem";
const char* const kWindow = "\\Software\\Norvale\\Pellow\\Version 0.50\\Window";

constexpr int kRounds = 300;

// -1 when the value is missing.
int32_t ReadNumber(const std::string& Key, const std::string& Name) {
    TRegistry reg(THive::HKCU, registry::TRegAccess::Read);
    if (!reg.OpenKeyReadOnly(Key) || !reg.ValueExists(Name)) return -1;
    return reg.ReadInteger(Name);
}

TEST(RegistryThreads, AWorkerAndTheWindowWriteAndReadOneHiveAtOnce) {
    testkit::TempHome home;
    std::atomic<bool> go{false};
    std::atomic<int> workerFaults{0};

    // The worker counts each message it converted, the counter and the
    // number of saved messages in one change, and reads them back.
    std::thread worker([&] {
        while (!go.load()) std::this_thread::yield();
        for (int i = 1; i <= kRounds; ++i) {
            TRegBatch batch;
            batch.WriteInteger(kOptions, "Counter", i);
            batch.WriteInteger(kModem, "Savedmsg", i);
            batch.Commit();
            if (ReadNumber(kOptions, "Counter") != i || ReadNumber(kModem, "Savedmsg") != i) ++workerFaults;
        }
    });

    // The window keeps its own settings and watches the worker's count,
    // which only grows.
    go = true;
    int lastSeen = -1;
    int backwards = 0;
    for (int j = 1; j <= kRounds; ++j) {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kWindow, true));
        reg.WriteInteger("Left", j);
        reg.WriteString("Caption", "Murmel " + std::to_string(j));
        EXPECT_EQ(ReadNumber(kWindow, "Left"), j);
        const int seen = ReadNumber(kOptions, "Counter");
        if (seen < lastSeen || seen > kRounds) ++backwards;
        lastSeen = seen;
        TRegistry names(THive::HKCU, registry::TRegAccess::Read);
        ASSERT_TRUE(names.OpenKeyReadOnly("\\Software"));
        const std::vector<std::string> keys = names.GetKeyNames();
        EXPECT_NE(std::find(keys.begin(), keys.end(), "Norvale"), keys.end());
    }
    worker.join();

    EXPECT_EQ(workerFaults.load(), 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(ReadNumber(kOptions, "Counter"), kRounds);
    EXPECT_EQ(ReadNumber(kModem, "Savedmsg"), kRounds);
    EXPECT_EQ(ReadNumber(kWindow, "Left"), kRounds);
    TRegistry reg(THive::HKCU, registry::TRegAccess::Read);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kWindow));
    EXPECT_EQ(reg.ReadString("Caption"), "Murmel " + std::to_string(kRounds));
    EXPECT_NO_THROW(registry::ParseHive(testkit::ReadFile(registry::HivePath(THive::HKCU)), "HKEY_CURRENT_USER"));
}

// The store's own view of the same sharing: a tree that a reader got stays
// whole while the reader holds it, however many changes come after, and
// each thread lets go of its trees at its own time, so that the last holder
// of a key that several trees shared may be either thread.
using Path = std::vector<std::string>;

void SetNumber(registry::THiveStore& Store, const Path& Key, const std::string& Name, uint32_t Number) {
    Store.Modify([&](TRegKey& root) {
        TRegKey* key = &root;
        bool created = false;
        for (const std::string& n : Key) key = &key->SubKey(n, created);
        registry::TRegValue& v = key->Value(Name);
        v.DataType = TRegDataType::rdInteger;
        v.DWord = Number;
        return true;
    });
}

// -1 when the key or the value is missing.
long long NumberIn(const TRegKey& Root, const Path& Key, const std::string& Name) {
    const TRegKey* key = Root.Find(Key);
    const registry::TRegValue* v = key ? key->FindValue(Name) : nullptr;
    return v ? static_cast<long long>(v->DWord) : -1;
}

TEST(RegistryThreads, TreesThatBothThreadsHoldAndLetGoShareTheirKeysSoundly) {
    testkit::TempHome home;
    const auto store = registry::HiveStore(registry::HivePath(THive::HKCU), registry::HiveRootName(THive::HKCU));
    const Path workerKey = {"Software", "Hollin", "Murmel", "Modem", "Pages"};
    const Path windowKey = {"Software", "Norvale", "Pellow", "Version 0.50", "Window"};
    // Each thread keeps the last few trees it read, checks that none of
    // them changed under it, and reads the other thread's keys in them.
    struct Held {
        std::shared_ptr<const TRegKey> tree;
        long long own;
    };
    const auto run = [&](const Path& own, const Path& other, const std::string& name, int& faults) {
        std::deque<Held> held;
        long long otherSeen = -1;
        for (int i = 0; i < kRounds; ++i) {
            SetNumber(*store, own, name, static_cast<uint32_t>(i));
            held.push_back({store->Snapshot(), i});
            if (NumberIn(*held.back().tree, own, name) != i) ++faults;
            const long long seen = NumberIn(*held.back().tree, other, name == "Left" ? "Page" : "Left");
            if (seen < otherSeen) ++faults;
            otherSeen = seen;
            if (held.size() > 3) {
                if (NumberIn(*held.front().tree, own, name) != held.front().own) ++faults;
                held.pop_front();
            }
        }
    };
    int workerFaults = 0;
    int windowFaults = 0;
    std::thread worker([&] { run(workerKey, windowKey, "Page", workerFaults); });
    run(windowKey, workerKey, "Left", windowFaults);
    worker.join();
    EXPECT_EQ(workerFaults, 0);
    EXPECT_EQ(windowFaults, 0);
    const auto last = store->Snapshot();
    EXPECT_EQ(NumberIn(*last, workerKey, "Page"), kRounds - 1);
    EXPECT_EQ(NumberIn(*last, windowKey, "Left"), kRounds - 1);
}

}  // namespace
