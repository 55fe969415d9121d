// Many blocks of the process heap at once: each keeps its own size while
// others come and go in an order unlike the one they were made in.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "platform/win32.h"

namespace {

TEST(HeapBlocksTest, EveryBlockKeepsItsSizeWhileOthersAreFreedInAnyOrder) {
    HANDLE heap = GetProcessHeap();
    ASSERT_NE(nullptr, heap);
    constexpr size_t kBlocks = 3000;
    std::vector<void*> blocks(kBlocks);
    for (size_t i = 0; i < kBlocks; ++i) {
        blocks[i] = HeapAlloc(heap, 0, i % 97 + 1);
        ASSERT_NE(nullptr, blocks[i]);
    }
    // Frees two blocks of every three, stepping through them by a stride
    // prime to their number.
    std::vector<bool> freed(kBlocks, false);
    for (size_t n = 0, i = 0; n < kBlocks; ++n, i = (i + 1237) % kBlocks) {
        if (i % 3 == 0) continue;
        ASSERT_TRUE(HeapFree(heap, 0, blocks[i]));
        freed[i] = true;
    }
    for (size_t i = 0; i < kBlocks; ++i) {
        if (freed[i]) continue;
        EXPECT_EQ(i % 97 + 1, HeapSize(heap, 0, blocks[i])) << "block " << i;
        EXPECT_TRUE(HeapFree(heap, 0, blocks[i]));
    }
}

}  // namespace
