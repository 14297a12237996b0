#pragma once

#include "ProgramAccountant.h"
#include "TcpSocketTable.h"

namespace kz {

// The kernel's TCP sockets as the accountant's source.
class TKernelSocketSource : public ITcpSocketSource {
public:
    int Dump(std::vector<platform::netlink::TcpSocketRecord>& sockets) override {
        return table.Dump(sockets);
    }
    bool DrainClosed(const ClosedSink& sink) override { return table.DrainClosed(sink); }
    bool Subscribed() const { return table.Subscribed(); }

private:
    platform::TTcpSocketTable table;
};

} // namespace kz
