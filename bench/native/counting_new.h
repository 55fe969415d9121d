// The benchmark program's operator new counts what it gives out, so that a
// benchmark can show that a call allocates nothing, or how much it held at most.
#pragma once

#include <cstddef>

namespace bench {

struct NewCounts {
    size_t allocations;  // operator new calls of this thread since it started
    size_t bytes;        // bytes held now, of the blocks given out while held bytes were counted
    size_t peak;         // the most bytes held since the last ResetNewPeak
};

NewCounts CurrentNewCounts();
void ResetNewPeak();

// Counting the bytes held costs every allocation two more atomic updates, so
// it is on only while a benchmark that reports them runs.
class CountHeldBytes {
public:
    CountHeldBytes();
    ~CountHeldBytes();
    CountHeldBytes(const CountHeldBytes&) = delete;
    CountHeldBytes& operator=(const CountHeldBytes&) = delete;
};

}  // namespace bench
