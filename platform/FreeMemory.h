#pragma once

namespace kz::platform {

// Gives the pages of freed heap memory back to the system. A long-running
// program that just freed many small objects at once (counters of
// interfaces that have gone) otherwise keeps them resident: the allocator
// returns only the top of its heap, and freed blocks between live ones stay.
// Walks the whole heap: for rare moments, not for every tick.
void ReturnFreeMemory();

} // namespace kz::platform
