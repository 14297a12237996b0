#pragma once

#include <memory>
#include <vector>

#include "VrChannel.h"

namespace kz {

class TVrGraphicControl;

// The scope's ordered, owned list of channels, indexed from 0. A change of
// any channel, and an added or removed channel, asks the owner to repaint.
class TVrChannels {
public:
    explicit TVrChannels(TVrGraphicControl* owner) : owner_(owner) {}
    TVrChannels(const TVrChannels&) = delete;
    TVrChannels& operator=(const TVrChannels&) = delete;

    TVrGraphicControl* Owner() const { return owner_; }

    // Appends a channel with the default pen and an empty history.
    TVrChannel* Add();
    void Delete(int index);
    void Clear();

    int Count() const { return static_cast<int>(items_.size()); }
    // index in 0 .. Count() - 1.
    TVrChannel* Items(int index) const { return items_[static_cast<std::size_t>(index)].get(); }
    TVrChannel* operator[](int index) const { return Items(index); }

    // Called by a channel after one of its visual properties changed.
    void Changed();

private:
    TVrGraphicControl* const owner_;
    std::vector<std::unique_ptr<TVrChannel>> items_;
};

} // namespace kz
