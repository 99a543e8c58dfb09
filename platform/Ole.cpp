/*
 * Implements the shared drag-and-drop pieces: grading an offered format against a wanted one and
 * turning the best grade into a result code, a zero-filled memory block with nested locks, freeing
 * a rendering, the reference counting and interface lookup behind InterfacedObject, and a start
 * counter for the service.
 */
#include "platform/Ole.h"

#include <new>
#include <string>

#include "platform/App.h"

namespace ole {

int FormatGrade(const FormatEtc& Offered, const FormatEtc& Wanted) {
    if (Offered.format != Wanted.format) return 0;
    // Media is a bit set, so one shared bit is enough: offered kMediumGlobal|kMediumFile against
    // wanted kMediumFile passes this check.
    if ((Offered.media & Wanted.media) == 0) return 1;
    if (Offered.aspect != Wanted.aspect) return 2;
    if (Offered.lindex != Wanted.lindex) return 3;
    return 4;
}

Result GradeResult(int BestGrade) {
    switch (BestGrade) {
        case 4: return kOk;
        case 3: return kIndexNotOffered;
        case 2: return kAspectNotOffered;
        case 1: return kMediumNotOffered;
        default: return kFormatNotOffered;
    }
}

// A zero size still allocates one byte, so Lock returns a non-null address while Size() reports 0.
MemoryBlock::MemoryBlock(std::size_t Size) : bytes_(new uint8_t[Size == 0 ? 1 : Size]()), size_(Size) {}

std::shared_ptr<MemoryBlock> MemoryBlock::Allocate(std::size_t Size) {
    if (Size > kMaxSize) return nullptr;
    try {
        return std::make_shared<MemoryBlock>(Size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint8_t* MemoryBlock::Lock() {
    ++locks_;
    return bytes_.get();
}

bool MemoryBlock::Unlock() {
    if (locks_ == 0) return false;
    --locks_;
    return true;
}

void ReleaseMedium(StorageMedium& Medium) {
    if (Counted* releaser = Medium.releaser) {
        // Cleared before Release, so a second call on the same medium does not release twice.
        Medium.releaser = nullptr;
        releaser->Release();
    }
    Medium.block.reset();
    Medium.medium = kMediumNone;
}

Result InterfacedObject::QueryInterface(InterfaceId Id, void** Out) {
    if (!Out) return kInvalidArgument;
    *Out = nullptr;
    switch (Id) {
        case InterfaceId::Counted: *Out = static_cast<Counted*>(this); break;
        // A cast to an interface the object lacks yields null, which becomes kNoInterface below.
        case InterfaceId::FormatEnumerator: *Out = dynamic_cast<FormatEnumerator*>(this); break;
        case InterfaceId::DataObject: *Out = dynamic_cast<DataObject*>(this); break;
        case InterfaceId::DropTarget: *Out = dynamic_cast<DropTarget*>(this); break;
    }
    if (!*Out) return kNoInterface;
    AddRef();
    return kOk;
}

uint32_t InterfacedObject::AddRef() { return ++count_; }

uint32_t InterfacedObject::Release() {
    const uint32_t left = --count_;
    // Count starts at zero, so the first AddRef makes it 1 and the matching Release deletes.
    if (left == 0) delete this;
    return left;
}

namespace {

int g_starts = 0;  // the GUI thread's only

}  // namespace

bool Initialize() {
    if (!app::DisplayReachable()) return false;
    ++g_starts;
    return true;
}

void Uninitialize() {
    // Extra ends never take the count below zero.
    if (g_starts > 0) --g_starts;
}

bool Initialized() { return g_starts > 0; }

Result LockObjectExternal(Counted* Object, bool Lock) {
    if (!Object) return kInvalidArgument;
    if (Lock) Object->AddRef();
    else Object->Release();
    return kOk;
}

}  // namespace ole
