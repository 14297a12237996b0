/*
 * Setters for a channel's pen and visibility: each returns early on the current value, otherwise
 * stores the new one and notifies the owning collection.
 */
#include "VrChannel.h"

#include "VrChannels.h"

namespace kz {

TVrChannel::TVrChannel(TVrChannels* collection) : collection_(collection) {}

void TVrChannel::SetColor(TColor value) {
    if (value == color_)
        return;
    color_ = value;
    Changed();
}

void TVrChannel::SetWidth(int value) {
    if (value == width_)
        return;
    width_ = value;
    Changed();
}

void TVrChannel::SetStyle(TGraphStyle value) {
    if (value == style_)
        return;
    style_ = value;
    Changed();
}

void TVrChannel::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    Changed();
}

// A channel without a collection changes silently; otherwise the collection's repaint request runs
// inside the setter.
void TVrChannel::Changed() {
    if (collection_ != nullptr)
        collection_->Changed();
}

} // namespace kz
