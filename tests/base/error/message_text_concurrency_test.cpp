// The first message lookups of a process made from many threads at once: the
// late-bound registry functions are resolved in one-time sections and the
// language is cached without a lock, so every thread gets the same text. The
// sanitizer build checks that the shared state is not raced on.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/error/message_text.h"
#include "tests/support/message_support.h"

namespace {

TEST(MessageTextConcurrencyTest, FirstLookupsFromManyThreadsAgree) {
    test::ResetMessageState();
    test::SetProductLocale(test::Text(REG_SZ, TEXT("en-US")));
    constexpr size_t kThreads = 8;
    std::vector<HvBase::WString> texts(kThreads);
    std::vector<LCID> languages(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &texts, &languages] {
            texts[t] = HvBase::GetErrorText(ERROR_BADKEY);
            languages[t] = HvBase::GetMessageLanguage();
        });
    }
    for (auto& thread : threads) thread.join();
    for (size_t t = 0; t < kThreads; ++t) {
        EXPECT_EQ(HvBase::WString(TEXT("Invalid key.")), texts[t]) << "thread " << t;
        EXPECT_EQ(0x0409u, languages[t]) << "thread " << t;
    }
    test::ResetTestRegistry();
    test::RemoveProductKey();
}

}  // namespace
