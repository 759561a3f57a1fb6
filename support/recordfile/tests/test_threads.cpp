// Threads of one program, each with index and memo files of its own: the
// index and memo slots, the node caches' blocks and the allocator's table
// are the module's, taken behind its lock. Before, the allocator's table
// was grown and shrunk by several threads at once.
#include "ztest.h"
#include "zinternal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace zt;
using namespace zentar;

// Three threads each build an index and a memo file of their own, round after round, and check
// what they read back. Each round creates both files afresh, inserts 400 keys, writes one memo,
// closes, then reopens to walk the keys in order and read the memo. Failures are summed in one
// atomic counter rather than asserted inside the threads, and the test ends by checking that no
// allocated block is left.
TEST(ModuleThreads, IndexesAndMemosOfTheirOwn)
{
    constexpr int kThreads = 3, kRounds = 15, kKeys = 400;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string ip = path("t" + std::to_string(t) + ".ndx");
            const std::string mp = path("t" + std::to_string(t) + ".dbt");
            for (int round = 0; round < kRounds; ++round) {
                if (ndxCreate(ip.c_str(), "KEY", 12, 'C') != 0 || memoCreate(mp.c_str()) != 0) {
                    ++wrong;
                    return;
                }
                DBHANDLE ix = nullptr, memo = nullptr;
                if (ndxOpen(ip.c_str(), &ix) != 0 || memoOpen(mp.c_str(), &memo) != 0) {
                    ++wrong;
                    return;
                }
                for (int i = 0; i < kKeys; ++i) {
                    // Since 7919 and 400 share no factor, i from 0 to 399 gives each value 0 to
                    // 399 once, in scrambled order (i = 1 gives 319); the keys are blank-padded,
                    // so they order as text.
                    const std::string k = pad(std::to_string((i * 7919) % kKeys), 12);
                    wrong += ndxInsert(ix, k.c_str(), i + 1) != 0;
                }
                char field[11] = {};
                const std::string text = "thread " + std::to_string(t) + " round " + std::to_string(round);
                // field takes the value memoWrite fills in, and memoRead uses it after the reopen.
                wrong += memoWrite(memo, text.c_str(), field) != 0;
                wrong += ndxClose(ix) != 0;
                wrong += memoClose(memo) != 0;

                if (ndxOpen(ip.c_str(), &ix) != 0 || memoOpen(mp.c_str(), &memo) != 0) {
                    ++wrong;
                    return;
                }
                std::string key(12, '\0'), last;
                int32_t rec = 0;
                int walked = 0;
                ndxFirst(ix);
                while (ndxNext(ix, &key[0], &rec) == 0) {
                    // The empty string that last starts as lets the first key pass.
                    wrong += key < last;
                    last = key;
                    ++walked;
                }
                wrong += walked != kKeys;
                std::string back(kMemoMaxText + 2, '\0');
                wrong += memoRead(memo, field, &back[0]) != 0 || std::string(back.c_str()) != text;
                wrong += ndxClose(ix) != 0;
                wrong += memoClose(memo) != 0;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Checked only after every thread has joined.
    EXPECT_EQ(zLiveBlocks(), 0u);
}
