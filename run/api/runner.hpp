// Runs of many points on several threads, for a caller who includes no
// header of the pipeline: the thread pool and the table cache are only
// named here, and a Runner owns one of each.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "run/api/records.hpp"

namespace bbn {

class ThreadPool;  // platform/thread_pool.hpp
class TableCache;  // run/pipeline/session.hpp

// Runs every point, each in a fresh session (integrator state from zero,
// as in a new process), sharing the tables of cache, on the threads of
// pool. emit(i, outcome) is called for i = 0, 1, ... in input order, one call
// at a time, as soon as point i and every point before it are done. A stop
// in one point is reported in its outcome and the others go on. Before the
// points run, every thread of the pool works on the tables they need, so
// that even a single point gains from the pool. The
// rate-source lines are not printed (a caller prints them once). If emit
// throws, the points not yet started are skipped and the exception is
// thrown here.
void run_points(const std::vector<BbnParameters>& points, ThreadPool& pool, TableCache& cache, bool keep_evolution,
                const std::function<void(std::size_t, PointOutcome&)>& emit);

// Worker threads and the tables runs can share (the plasma table by N_nu,
// the weak-rate integrals by the temperature history), kept for as many
// runs as the caller makes. Its results are exactly those of run_points on
// a pool and a cache of its own. One call at a time.
class Runner {
public:
    // threads: 0 for the cores this process may use; table_keys: how many
    // tables of each kind are kept.
    explicit Runner(unsigned threads = 0, std::size_t table_keys = 4);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    unsigned threads() const;
    ThreadPool& pool();
    TableCache& cache();

    // Every point, as run_points, their outcomes in input order.
    std::vector<PointOutcome> run(const std::vector<BbnParameters>& points, bool keep_evolution = false);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace bbn
