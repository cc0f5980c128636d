// Whole interpreter runs: arbitrary text typed at the top level, with the
// file built-ins kept inside a scratch folder and each run's CPU time
// bounded by an interrupt.
#include <cstdint>

#include "harness.h"
#include "session/toplevel.h"

using namespace velk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::confine_to_scratch();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::prepare(data, size);
    fuzz::clear_scratch();
    fuzz::arm_deadline();
    top_level();
    fuzz::disarm_deadline();
    fuzz::finish();
    return 0;
}
