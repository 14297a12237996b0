#pragma once

#include "IpHelperTypes.h"
#include "TableArray.h"

namespace kz {

using platform::MIB_IFROW;
using platform::MIB_IPADDRROW;

// Snapshots of the interface and address tables, rows in the order the
// platform returned them.
using TMIBIfArray = TTableArray<platform::MIB_IFTABLE, MIB_IFROW>;
using TMibIPAddrArray = TTableArray<platform::MIB_IPADDRTABLE, MIB_IPADDRROW>;

} // namespace kz
