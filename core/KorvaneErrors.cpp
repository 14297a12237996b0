/*
 * Gives an exception's kind name: the program's own errors name themselves, a failed allocation
 * EOutOfMemory, anything else Exception.
 */
#include "KorvaneErrors.h"

#include <new>

namespace kz {

const char* ExceptionKindName(const std::exception& e) noexcept {
    // Virtual KindName returns the most derived error's name.
    if (auto* own = dynamic_cast<const EKorvaneError*>(&e))
        return own->KindName();
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "EOutOfMemory";
    return "Exception";
}

} // namespace kz
