// A small pool of worker threads for loops whose iterations are independent
// (the rows of a table, the points of a scan). Each iteration writes only
// its own outputs, so the results are the same for every number of threads;
// only the order in which iterations run differs.
//
// Built on the standard library's threads: the loops here are few, coarse
// and short-lived, and need neither work stealing nor a dependency on an
// outside runtime.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bbn {

class ThreadPool {
public:
    // Starts worker thread number index (1, 2, ...) running body; throws
    // std::system_error (or std::bad_alloc) when it cannot.
    using ThreadStart = std::thread (*)(unsigned index, std::function<void()> body);
    static std::thread start_thread(unsigned index, std::function<void()> body);

    // threads: how many threads work on a loop, the caller's included
    // (1 = the caller alone, no worker is started; 0 = the machine's cores).
    // A thread the system will not start (a process limit, no memory for
    // its stack) ends the construction with ResourceError (bad_alloc for
    // memory the pool itself cannot have) once the workers already started
    // have been stopped and joined. start makes the threads (a test gives
    // one that fails).
    explicit ThreadPool(unsigned threads = 0, ThreadStart start = &ThreadPool::start_thread);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

    // Calls task(i) for every i in [0, n) and returns when all calls have
    // ended. Iterations are handed out one at a time in increasing order.
    // If calls throw, the remaining iterations are still run and the first
    // exception (by iteration number) is thrown here. Not reentrant: a task
    // must not call for_each on the same pool.
    void for_each(std::size_t n, const std::function<void(std::size_t)>& task);

    // The cores this process may use (at least 1): those of its CPU
    // affinity, else the machine's.
    static unsigned hardware_threads();

private:
    void work_loop();
    void stop_workers() noexcept;
    void run_items();

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    // The loop being run, under mutex_.
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t n_ = 0;
    std::size_t next_ = 0;       // next iteration to hand out
    std::size_t running_ = 0;    // threads inside run_items
    unsigned long generation_ = 0;
    bool quit_ = false;
    std::size_t error_index_ = 0;
    std::exception_ptr error_;
};

}  // namespace bbn
