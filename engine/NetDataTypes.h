#pragma once

#include <vector>

#include "IpHelperTypes.h"

namespace kz {

using platform::MIB_IFROW;
using platform::MIB_IPADDRROW;

// Snapshots of the interface and address tables, rows in the order the
// platform returned them.
using TMIBIfArray = std::vector<MIB_IFROW>;
using TMibIPAddrArray = std::vector<MIB_IPADDRROW>;

} // namespace kz
