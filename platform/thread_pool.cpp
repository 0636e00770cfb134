#include "platform/thread_pool.hpp"

#include <sched.h>

#include <string>
#include <system_error>

#include "platform/errors.hpp"

namespace bbn {

// The processors this process may run on (taskset, a batch system's CPU
// set), which can be fewer than the machine has.
unsigned ThreadPool::hardware_threads() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? n : 1;
}

std::thread ThreadPool::start_thread(unsigned, std::function<void()> body) { return std::thread(std::move(body)); }

ThreadPool::ThreadPool(unsigned threads, ThreadStart start) {
    const unsigned total = threads == 0 ? hardware_threads() : threads;
    unsigned i = 1;
    try {
        workers_.reserve(total - 1);
        for (; i < total; ++i) workers_.push_back(start(i, [this] { work_loop(); }));
    } catch (const std::system_error& e) {
        // The destructor will not run: the started workers, waiting on
        // wake_, are stopped here, or they would wait for ever on a pool
        // that is gone.
        stop_workers();
        throw ResourceError("could not start thread " + std::to_string(i + 1) + " of " + std::to_string(total) +
                            ": " + e.code().message() + " (a limit on processes or memory; try fewer threads)");
    } catch (...) {
        stop_workers();
        throw;
    }
}

ThreadPool::~ThreadPool() { stop_workers(); }

void ThreadPool::stop_workers() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
}

// Takes iterations until none is left; called with mutex_ held, returns with
// it held.
void ThreadPool::run_items() {
    ++running_;
    while (next_ < n_) {
        const std::size_t i = next_++;
        const std::function<void(std::size_t)>& task = *task_;
        mutex_.unlock();
        std::exception_ptr err;
        try {
            task(i);
        } catch (...) {
            err = std::current_exception();
        }
        mutex_.lock();
        if (err && (!error_ || i < error_index_)) {
            error_ = err;
            error_index_ = i;
        }
    }
    if (--running_ == 0) done_.notify_all();
}

void ThreadPool::work_loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counted from the pool's start, not from when this thread first gets
    // the lock: a loop handed out before then is still joined.
    unsigned long seen = 0;
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || generation_ != seen; });
        if (quit_) return;
        seen = generation_;
        run_items();
    }
}

void ThreadPool::for_each(std::size_t n, const std::function<void(std::size_t)>& task) {
    if (n == 0) return;
    if (workers_.empty() || n == 1) {
        // No thread to share with: run in order here, with the same rule
        // for exceptions.
        std::exception_ptr first;
        for (std::size_t i = 0; i < n; ++i) {
            try {
                task(i);
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
        return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    task_ = &task;
    n_ = n;
    next_ = 0;
    error_ = nullptr;
    ++generation_;
    wake_.notify_all();
    run_items();
    done_.wait(lock, [&] { return running_ == 0 && next_ >= n_; });
    task_ = nullptr;
    n_ = 0;
    std::exception_ptr err = error_;
    error_ = nullptr;
    lock.unlock();
    if (err) std::rethrow_exception(err);
}

}  // namespace bbn
