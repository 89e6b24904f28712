#pragma once

namespace morvane {

// Gives the heap's free pages back to the kernel. A feed's load frees its body, the decoded text's
// spare room and the parser's nodes (tens of MB for a long feed) in the middle of the heap, among
// the records that stay, and in the start-up worker's own malloc arena; the allocator keeps such
// memory for reuse, so the program's resident size would stay at its peak. Takes a few ms for a
// long feed: call it when nothing waits. A no-op where the C library has no such call.
void ReturnFreedMemory();

} // namespace morvane
