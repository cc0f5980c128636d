// How much memory the interpreter may still take for its blocks: the least
// of the process's address-space and data limits, the limit of its memory
// cgroup and the machine's physical memory, less what the process held
// when it started and a margin for everything not taken in blocks. A block
// asked for beyond it is refused, so the program stops in order instead of
// being killed by the kernel when the pages are touched.
#pragma once

#include <cstddef>

namespace velk {

// Bytes available for blocks in all, those taken before the first call
// (`taken`) included; computed once, at the first call.
std::size_t block_memory_budget(std::size_t taken);

}  // namespace velk
