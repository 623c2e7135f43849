// The kernel's worker-thread fan-out: thread counts, every band done once, failures reported.
#include "Library/Source/Codecs/QELTC/amtc/amtc_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <pthread.h>

namespace {

/// Shared record of the counting worker below.
struct CountingContext {
    std::atomic<int> runs[AMTC_MAX_THREADS];
    pthread_t caller;
    std::atomic<int> lastBandOnCaller;
    uint32_t failBand;
};

/// @brief Counts the band it is given; fails the band named in the context.
void* CountingWorker(void* argument)
{
    AMTCThreadArg* arg = static_cast<AMTCThreadArg*>(argument);
    CountingContext* ctx = static_cast<CountingContext*>(arg->Context);
    ctx->runs[arg->Band].fetch_add(1);
    if (pthread_equal(pthread_self(), ctx->caller)) ctx->lastBandOnCaller.store(int(arg->Band));
    if (arg->Band == ctx->failBand) arg->Failed = 1;
    return nullptr;
}

/// @brief Clears the cap on the number of threads when a test ends.
struct ThreadLimitGuard {
    ~ThreadLimitGuard() { AMTCSetThreadLimit(0); }
};

TEST(AmtcThreadsTest, ThreadCountFollowsBlockRowsCoresAndCap)
{
    ThreadLimitGuard guard;
    const uint32_t cores = DetermineNumberOfCores();
    ASSERT_GE(cores, 1u);
    struct Case {
        uint32_t rows;
        uint32_t expected;
    };
    const Case cases[] = {
        {0, 0},
        {1, 1},
        {2, 1},
        {3, std::min(2u, cores)},
        {16, std::min(8u, cores)},
        {253, std::min(127u, cores)},
        {254, std::min(128u, cores)},  // NR + 1 above 255
        {300, std::min(128u, cores)},
        {1024, std::min(128u, cores)},
    };
    for (const Case& c : cases) EXPECT_EQ(AMTCThreadCount(c.rows), c.expected) << c.rows;
    AMTCSetThreadLimit(3);
    EXPECT_EQ(AMTCThreadCount(300), std::min(3u, cores));
    EXPECT_EQ(AMTCThreadCount(1), 1u);
}

TEST(AmtcThreadsTest, FanOutRunsEveryBandOnceAndTheLastOnTheCaller)
{
    for (uint32_t k : {1u, 2u, 5u, 128u}) {
        CountingContext ctx;
        for (auto& r : ctx.runs) r.store(0);
        ctx.caller = pthread_self();
        ctx.lastBandOnCaller.store(-1);
        ctx.failBand = AMTC_MAX_THREADS;
        ASSERT_EQ(AMTCRunFanOut(CountingWorker, &ctx, k), 1) << k;
        for (uint32_t i = 0; i < AMTC_MAX_THREADS; ++i) EXPECT_EQ(ctx.runs[i].load(), i < k ? 1 : 0) << k << " " << i;
        EXPECT_EQ(ctx.lastBandOnCaller.load(), int(k - 1));
    }
}

TEST(AmtcThreadsTest, FailedBandOrBadCountFailsTheRun)
{
    CountingContext ctx;
    for (auto& r : ctx.runs) r.store(0);
    ctx.caller = pthread_self();
    ctx.lastBandOnCaller.store(-1);
    ctx.failBand = 1;
    EXPECT_EQ(AMTCRunFanOut(CountingWorker, &ctx, 4), 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ctx.runs[i].load(), 1);  // the other bands still ran
    EXPECT_EQ(AMTCRunFanOut(CountingWorker, &ctx, 0), 0);
    EXPECT_EQ(AMTCRunFanOut(CountingWorker, &ctx, AMTC_MAX_THREADS + 1), 0);
    EXPECT_EQ(AMTCRunFanOut(nullptr, &ctx, 1), 0);
}

} // namespace
