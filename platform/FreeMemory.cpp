#include "FreeMemory.h"

#include <malloc.h>

namespace kz::platform {

void ReturnFreeMemory() {
    // glibc releases every whole free page, inside the heap too, not only
    // at its end.
    malloc_trim(0);
}

} // namespace kz::platform
