#pragma once
// How the process's allocator holds on to memory it was given back. glibc by default
// raises its threshold for mapping a block of its own each time such a block is freed,
// so after a few pictures and video frames every buffer of that size comes from the heap
// and stays resident once freed; and it gives each thread that allocates an arena of its
// own (the player alone brings half a dozen).

// Fixed thresholds and a few arenas; called first thing in main, before any thread.
void KeepFreedMemoryShort();

// Gives the pages of freed blocks back to the system, in every arena: after a large
// part of the process (a video's player) is gone.
void ReturnFreedMemory();
