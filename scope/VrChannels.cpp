/*
 * Adds, deletes and clears the owned channels; each real change ends in one repaint request to the
 * owning control.
 */
#include "VrChannels.h"

#include "VrGraphicControl.h"

namespace kz {

TVrChannel* TVrChannels::Add() {
    items_.push_back(std::make_unique<TVrChannel>(this));
    Changed();
    return items_.back().get();
}

void TVrChannels::Delete(int index) {
    // An index outside 0 .. Count() - 1 is ignored, with no repaint.
    if (index < 0 || index >= Count())
        return;
    // Erasing destroys the channel, so a pointer that Add returned for it is no longer valid.
    items_.erase(items_.begin() + index);
    Changed();
}

void TVrChannels::Clear() {
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

void TVrChannels::Changed() {
    if (owner_ != nullptr)
        owner_->UpdateControl();
}

} // namespace kz
