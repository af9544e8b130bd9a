#pragma once

// The program's own memory as the host's allocator holds it.
namespace Memory {

// Hands the allocator's free pages back to the system, as after a panel closes, so that what a
// panel used does not stay resident until the next one.
void releaseFreed();

} // namespace Memory
