/*
 * Checks a bounded queue for one pushing and one popping thread, and a spin lock for several
 * threads. The ring is first stepped through on one thread, where counts are exact, then run with
 * a producer and a consumer at once.
 */
#include "core/SpinLock.h"
#include "core/SpscRing.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace quillo {
namespace {

TEST(SpscRingTest, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit)
{
    SpscRing<int> ring(5);
    const std::vector<int> first{1, 2, 3, 4};
    EXPECT_EQ(ring.push(first), 4u);
    std::vector<int> out(3);
    EXPECT_EQ(ring.pop(out), 3u);
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3}));

    const std::vector<int> second{5, 6, 7, 8, 9};
    // Popping three left just the 4 in a ring of five, so 5 to 8 fit and 9 is refused. A push that
    // is too long is cut short, not rejected whole.
    EXPECT_EQ(ring.push(second), 4u) << "one free slot stays apart from the four held";
    EXPECT_EQ(ring.size(), 5u);
    EXPECT_EQ(ring.space(), 0u);
    out.assign(6, 0);
    EXPECT_EQ(ring.pop(out), 5u);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 5), (std::vector<int>{4, 5, 6, 7, 8}));

    ring.push(1);
    ring.clear();
    int value = 0;
    EXPECT_FALSE(ring.pop(value));
}

TEST(SpscRingTest, TwoThreadsPassEveryValueOnceInOrder)
{
    SpscRing<int> ring(64);
    constexpr int count = 200000;
    std::thread producer([&] {
        for (int next = 0; next < count;) {
            // A full ring refuses the value, so next moves on only after success and the same
            // number is tried again.
            if (ring.push(next))
                ++next;
        }
    });
    int expected = 0;
    while (expected < count) {
        int value = -1;
        if (ring.pop(value)) {
            ASSERT_EQ(value, expected);
            ++expected;
        }
    }
    producer.join();
}

TEST(SpinLockTest, TryLockFailsWhileHeldAndCountsStayWhole)
{
    SpinLock lock;
    ASSERT_TRUE(lock.try_lock());
    EXPECT_FALSE(lock.try_lock());
    lock.unlock();

    // Not atomic: the lock alone keeps 4 x 20000 increments from losing any.
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                const std::lock_guard guard(lock);
                ++total;
            }
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(total, 80000);
}

} // namespace
} // namespace quillo
