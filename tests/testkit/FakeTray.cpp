/*
 * In-memory tray that records each Add, Modify and Delete as text in calls_ and keeps icons by Id
 * with their mouse handlers, so Mouse can play a click back into the program. ScopedFakeTray
 * installs one through tray::Install and reinstalls the previous tray when destroyed.
 */
#include "tests/testkit/FakeTray.h"

namespace testkit {

bool FakeTray::Add(int Id, const QIcon& Picture, const std::string& Tip, tray::MouseHandler OnMouse) {
    // Recorded before any check, so refused calls appear in calls_ too.
    calls_.push_back("add " + std::to_string(Id) + " " + Tip);
    // Fails on an unavailable tray or a taken Id, and the existing icon is kept.
    if (!available_ || icons_.count(Id)) return false;
    icons_[Id] = {Picture, Tip, std::move(OnMouse)};
    return true;
}

bool FakeTray::Modify(int Id, const QIcon& Picture, const std::string& Tip) {
    calls_.push_back("modify " + std::to_string(Id) + " " + Tip);
    const auto it = icons_.find(Id);
    if (it == icons_.end()) return false;
    it->second.icon = Picture;
    it->second.tip = Tip;
    return true;
}

bool FakeTray::Delete(int Id) {
    calls_.push_back("delete " + std::to_string(Id));
    return icons_.erase(Id) > 0;
}

void FakeTray::Mouse(int Id, int MouseMessage) {
    const auto it = icons_.find(Id);
    // An unknown Id or a missing handler makes this a no-op.
    if (it != icons_.end() && it->second.onMouse) it->second.onMouse(Id, MouseMessage);
}

ScopedFakeTray::ScopedFakeTray(bool Available) {
    auto next = std::make_unique<FakeTray>(Available);
    // The raw pointer is taken before ownership moves into tray::Install.
    tray_ = next.get();
    previous_ = tray::Install(std::move(next));
}

ScopedFakeTray::~ScopedFakeTray() { tray::Install(std::move(previous_)); }

}  // namespace testkit
