#include "platform/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "numlib/chebqu.hpp"

namespace {

using bbn::ThreadPool;

// The exception a task throws, carrying its iteration.
struct ItemFailure : std::runtime_error {
    explicit ItemFailure(std::size_t i) : std::runtime_error("item " + std::to_string(i)), index(i) {}
    std::size_t index;
};

// Per-iteration call counts, one atomic counter per iteration.
class Counts {
public:
    explicit Counts(std::size_t n) : n_(n), c_(std::make_unique<std::atomic<int>[]>(n)) {
        for (std::size_t i = 0; i < n; ++i) c_[i].store(0);
    }
    void hit(std::size_t i) {
        ASSERT_LT(i, n_);
        c_[i].fetch_add(1);
    }
    // Iterations not called exactly once.
    std::size_t wrong() const {
        std::size_t bad = 0;
        for (std::size_t i = 0; i < n_; ++i)
            if (c_[i].load() != 1) ++bad;
        return bad;
    }

private:
    std::size_t n_;
    std::unique_ptr<std::atomic<int>[]> c_;
};

TEST(ThreadPool, SizeCountsTheCallersThread) {
    for (unsigned t : {1u, 2u, 3u, 7u, 16u}) {
        ThreadPool pool(t);
        EXPECT_EQ(pool.size(), t);
    }
    EXPECT_GE(ThreadPool::hardware_threads(), 1u);
    ThreadPool machine(0);
    EXPECT_EQ(machine.size(), ThreadPool::hardware_threads());
}

// Every iteration exactly once, for empty, single and larger loops, with
// fewer, as many and more threads than iterations; the pool runs loop after
// loop.
TEST(ThreadPool, EveryIndexRunsExactlyOnce) {
    for (unsigned t : {0u, 1u, 2u, 3u, 7u, 16u}) {
        ThreadPool pool(t);
        for (std::size_t n : {0u, 1u, 2u, 3u, 7u, 8u, 100u, 1000u, 0u, 5u}) {
            Counts counts(n);
            std::atomic<std::size_t> total{0};
            pool.for_each(n, [&](std::size_t i) {
                counts.hit(i);
                total.fetch_add(1);
            });
            // All calls have ended when for_each returns.
            EXPECT_EQ(total.load(), n) << t << " threads, " << n << " items";
            EXPECT_EQ(counts.wrong(), 0u) << t << " threads, " << n << " items";
        }
    }
}

TEST(ThreadPool, OneThreadRunsInOrderOnTheCaller) {
    ThreadPool pool(1);
    std::vector<std::size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    pool.for_each(50, [&](std::size_t i) {
        order.push_back(i);
        if (std::this_thread::get_id() != caller) elsewhere = true;
    });
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(elsewhere);
}

// With as many threads as iterations, all iterations are under way at the
// same time: each waits (bounded) until every one has started. The first
// loop of a pool just made counts too: a worker that gets going only after
// the loop has begun must still take its share.
TEST(ThreadPool, ThreadsWorkConcurrently) {
    for (unsigned t : {2u, 4u}) {
        ThreadPool pool(t);
        for (int loop = 0; loop < 3; ++loop) {
            std::mutex m;
            std::condition_variable cv;
            std::size_t started = 0;
            bool timed_out = false;  // under m; once set, nobody waits any more
            std::vector<std::thread::id> ids(t);
            pool.for_each(t, [&](std::size_t i) {
                ids[i] = std::this_thread::get_id();
                std::unique_lock<std::mutex> lock(m);
                ++started;
                cv.notify_all();
                if (!cv.wait_for(lock, std::chrono::seconds(10), [&] { return started == t || timed_out; }))
                    timed_out = true;
            });
            EXPECT_FALSE(timed_out) << t << " threads, loop " << loop
                                    << ": the iterations did not all run at the same time";
            for (std::size_t i = 0; i < t; ++i)
                for (std::size_t j = i + 1; j < t; ++j)
                    EXPECT_NE(ids[i], ids[j]) << t << " threads, loop " << loop << ": items " << i << " and " << j;
        }
    }
}

// Several iterations throw; every iteration still runs, and the exception of
// the lowest iteration is the one thrown, even when a later iteration throws
// first in time (the lowest one waits before it throws).
TEST(ThreadPool, FirstExceptionByIndexAfterAllItemsRan) {
    struct Case {
        std::size_t n;
        std::vector<std::size_t> throwing;  // ascending
    };
    const Case cases[] = {{1, {0}}, {2, {1}}, {10, {3, 7}}, {200, {5, 50, 199}}, {64, {0, 63}}, {3, {0, 1, 2}}};
    for (unsigned t : {1u, 2u, 3u, 7u}) {
        ThreadPool pool(t);
        for (const Case& c : cases) {
            Counts counts(c.n);
            auto throws = [&](std::size_t i) {
                for (std::size_t k : c.throwing)
                    if (k == i) return true;
                return false;
            };
            try {
                pool.for_each(c.n, [&](std::size_t i) {
                    counts.hit(i);
                    if (!throws(i)) return;
                    if (i == c.throwing.front() && c.throwing.size() > 1)
                        std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    throw ItemFailure(i);
                });
                ADD_FAILURE() << t << " threads, " << c.n << " items: nothing thrown";
            } catch (const ItemFailure& e) {
                EXPECT_EQ(e.index, c.throwing.front()) << t << " threads, " << c.n << " items";
            }
            EXPECT_EQ(counts.wrong(), 0u) << t << " threads, " << c.n << " items";
        }
    }
}

// Whatever a task throws reaches the caller as it was thrown.
TEST(ThreadPool, ExceptionTypeIsKept) {
    for (unsigned t : {1u, 4u}) {
        ThreadPool pool(t);
        try {
            pool.for_each(9, [](std::size_t i) {
                if (i == 4) throw 42;
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (int v) {
            EXPECT_EQ(v, 42);
        }
        try {
            pool.for_each(9, [](std::size_t i) {
                if (i >= 6) throw std::logic_error("late " + std::to_string(i));
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "late 6");
        }
    }
}

// After a loop that threw, the same pool runs the next loops fully and does
// not throw the old exception again; a later failure is reported as its own.
TEST(ThreadPool, ReusableAfterAnException) {
    for (unsigned t : {1u, 2u, 7u}) {
        ThreadPool pool(t);
        EXPECT_THROW(pool.for_each(20, [](std::size_t i) {
            if (i == 11) throw ItemFailure(i);
        }),
                     ItemFailure);
        for (std::size_t n : {0u, 1u, 30u}) {
            Counts counts(n);
            EXPECT_NO_THROW(pool.for_each(n, [&](std::size_t i) { counts.hit(i); })) << t << " threads";
            EXPECT_EQ(counts.wrong(), 0u) << t << " threads, " << n << " items";
        }
        try {
            pool.for_each(20, [](std::size_t i) {
                if (i == 17) throw ItemFailure(i);
            });
            ADD_FAILURE() << "nothing thrown";
        } catch (const ItemFailure& e) {
            EXPECT_EQ(e.index, 17u) << t << " threads";
        }
    }
}

// One row of a table: an integral whose integrand depends on the row, with
// the final values of the quadrature. Everything written depends on i only.
struct Row {
    double value;
    double epsout;
    bbn::Cheint cheint;
};

Row row(std::size_t i) {
    Row r{};
    const double k = 0.05 * static_cast<double>(i) + 0.5;
    r.value = bbn::chebqu(
        0.0, 3.0, 1e-11, r.epsout, 0, [k](double x) { return std::exp(-k * x) * std::cos(k * k * x) / (1.0 + x); },
        &r.cheint);
    return r;
}

bool same_row(const Row& a, const Row& b) {
    return std::memcmp(&a.value, &b.value, sizeof a.value) == 0 &&
           std::memcmp(&a.epsout, &b.epsout, sizeof a.epsout) == 0 &&
           std::memcmp(&a.cheint.tend_star, &b.cheint.tend_star, sizeof(double)) == 0 &&
           std::memcmp(&a.cheint.umid_star, &b.cheint.umid_star, sizeof(double)) == 0 &&
           std::memcmp(&a.cheint.deltan, &b.cheint.deltan, sizeof(double)) == 0 &&
           a.cheint.n_points == b.cheint.n_points;
}

TEST(ThreadPool, ResultsIndependentOfThreadCount) {
    constexpr std::size_t n = 300;
    std::vector<Row> serial(n);
    for (std::size_t i = 0; i < n; ++i) serial[i] = row(i);
    // The rows differ from each other, so a row written to the wrong place
    // shows.
    EXPECT_NE(serial[0].value, serial[1].value);
    for (unsigned t : {1u, 2u, 7u}) {
        ThreadPool pool(t);
        for (int repeat = 0; repeat < 3; ++repeat) {
            std::vector<Row> rows(n, Row{-1.0, -1.0, {-1.0, -1.0, -1.0, -1}});
            pool.for_each(n, [&rows](std::size_t i) { rows[i] = row(i); });
            std::size_t differ = 0;
            for (std::size_t i = 0; i < n; ++i)
                if (!same_row(rows[i], serial[i])) ++differ;
            EXPECT_EQ(differ, 0u) << t << " threads, repeat " << repeat;
        }
    }
}

}  // namespace
