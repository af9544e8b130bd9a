#pragma once

// The program's own memory as the host's allocator holds it.
namespace Memory {

// Hands the allocator's free pages back to the system, as after a panel closes, so that what a
// panel used does not stay resident until the next one.
void releaseFreed();

// Makes every thread allocate from the one heap. The long-lived program's few threads (D-Bus,
// GIO, Qt's pools) allocate little and rarely, but each arena of their own keeps its free pages
// and its fragments apart from the main heap's. Called before any thread starts.
void useOneArena();

} // namespace Memory
