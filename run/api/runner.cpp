/*
 * Keeps one thread pool and one table cache behind parts_ for the life of a Runner, so that a
 * later call to run can find tables an earlier one left there.
 */
#include "run/api/runner.hpp"

#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/pipeline/session.hpp"

namespace bbn {

struct Runner::Parts {
    Parts(unsigned threads, std::size_t keys)
        : pool(threads == 0 ? ThreadPool::hardware_threads() : threads), cache(keys) {}
    ThreadPool pool;   // threads of the runs and of the tables
    TableCache cache;  // tables by their inputs, shared by the runs
};

Runner::Runner(unsigned threads, std::size_t table_keys) : parts_(std::make_unique<Parts>(threads, table_keys)) {}

// Defined here, where Parts is complete, because unique_ptr needs the full type to delete it.
Runner::~Runner() = default;

unsigned Runner::threads() const { return parts_->pool.size(); }

ThreadPool& Runner::pool() { return parts_->pool; }

TableCache& Runner::cache() { return parts_->cache; }

std::vector<PointOutcome> Runner::run(const std::vector<BbnParameters>& points, bool keep_evolution) {
    // Sized before the runs, so that the callback can move each outcome straight into the slot of
    // its index.
    std::vector<PointOutcome> out(points.size());
    run_points(points, parts_->pool, parts_->cache, keep_evolution,
               [&out](std::size_t i, PointOutcome& o) { out[i] = std::move(o); });
    return out;
}

}  // namespace bbn
