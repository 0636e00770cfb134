// The C interface (talven.h) over the library's runs.
//
// Every run is one point of bbn::run_points, in a fresh session of its own,
// so a call gives exactly the doubles of the bbn program for the same point,
// whichever entry point and thread count made it. Input is checked with the
// library's own messages (bbn::parameter_error) before anything runs. Each
// entry point catches every exception and turns it into a status and a
// message in the caller's buffer: nothing thrown in C++ reaches a C or
// Fortran frame.
#include "talven.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "network/rate_codes.hpp"
#include "platform/errors.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/rate_folder.hpp"
#include "run/api/text_fields.hpp"
#include "run/pipeline/session.hpp"
#include "run/api/uncertainty.hpp"

// The records are laid out without padding, so that result arrays compare
// byte for byte and Fortran's bind(c) types need no filler.
static_assert(std::is_standard_layout_v<talven_params> && std::is_standard_layout_v<talven_results>);
static_assert(sizeof(talven_params) == 4 * sizeof(std::int32_t) + (4 + TALVEN_N_RATE_SLOTS) * sizeof(double) +
                                          sizeof(void*));
static_assert(sizeof(talven_results) ==
              (11 + TALVEN_N_NUC) * sizeof(double) + 3 * sizeof(std::int32_t) + TALVEN_STOP_TEXT_LEN);
static_assert(TALVEN_N_NUC == bbn::n_nuc);
static_assert(TALVEN_ETA10 == static_cast<int>(bbn::BaryonQuote::eta10) &&
              TALVEN_OMEGA_B_H2_CMB == static_cast<int>(bbn::BaryonQuote::omega_b_h2_cmb));
// The thread limit of the header is the parameter table's.
static_assert(TALVEN_MAX_THREADS == bbn::threads_max);
static_assert(TALVEN_REFERENCE == static_cast<int>(bbn::Accuracy::reference) &&
              TALVEN_HIGH == static_cast<int>(bbn::Accuracy::high));

// Worker threads and shared tables of a caller who makes many runs. The
// mutex makes the calls on one context take turns: the pool runs one loop
// at a time.
struct talven_context {
    explicit talven_context(unsigned threads) : pool(threads), cache(table_keys) {}
    // Plasma tables and weak-rate integrals kept: enough for a grid of N_nu.
    static constexpr std::size_t table_keys = 16;
    std::mutex mutex;       // held for the whole of a call
    bbn::ThreadPool pool;   // threads of the runs and of the tables
    bbn::TableCache cache;  // tables by their inputs, shared by the runs
};

// A rate set the caller holds open.
struct talven_rate_set {
    std::shared_ptr<const bbn::RateSet> set;
};

namespace {

// Writes text (then more, when not null) into msg[0 .. len-1], cut to fit
// and NUL-terminated; a cut never splits a UTF-8 character. Allocates
// nothing, so that it can report even an exhausted heap.
void put_msg(char* msg, std::size_t len, const char* text, const char* more = nullptr) {
    if (msg == nullptr || len == 0) return;
    std::size_t n = 0;
    for (const char* part : {text, more}) {
        if (part == nullptr) continue;
        const std::size_t k = std::strlen(part);
        const std::size_t room = len - 1 - n;
        if (k <= room) {
            std::memcpy(msg + n, part, k);
            n += k;
            continue;
        }
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0u) == 0x80u) --cut;
        std::memcpy(msg + n, part, cut);
        n += cut;
        break;
    }
    msg[n] = '\0';
}

// Runs body, which returns a status and writes its own message, and turns
// any exception into a status and message. The message is cleared first.
template <typename Body>
talven_status guarded(char* msg, std::size_t len, Body&& body) noexcept {
    put_msg(msg, len, "");
    try {
        return body();
    } catch (const bbn::StopError& e) {
        put_msg(msg, len, "STOP ", e.text().c_str());
        return TALVEN_STOPPED;
    } catch (const bbn::IoError& e) {
        put_msg(msg, len, e.what());
        return TALVEN_IO_ERROR;
    } catch (const std::bad_alloc&) {
        put_msg(msg, len, "out of memory");
        return TALVEN_NO_MEMORY;
    } catch (const bbn::ResourceError& e) {
        // A thread that could not be started: the system is out of
        // processes or of memory for a stack.
        put_msg(msg, len, e.what());
        return TALVEN_NO_MEMORY;
    } catch (const std::exception& e) {
        put_msg(msg, len, "internal error: ", e.what());
        return TALVEN_INTERNAL_ERROR;
    } catch (...) {
        put_msg(msg, len, "internal error (an exception of unknown type)");
        return TALVEN_INTERNAL_ERROR;
    }
}


// The library's parameters of c, or the message naming the first bad value
// (empty when all are good).
std::string parameters_of(const talven_params& c, bbn::BbnParameters& par) {
    if (c.baryon_quote != TALVEN_ETA10 && c.baryon_quote != TALVEN_OMEGA_B_H2_CMB)
        return "baryon_quote expects TALVEN_ETA10 (1) or TALVEN_OMEGA_B_H2_CMB (2), got " +
               std::to_string(c.baryon_quote);
    par = bbn::default_parameters();
    par.baryon_quote = static_cast<bbn::BaryonQuote>(c.baryon_quote);
    par.accuracy = static_cast<bbn::Accuracy>(c.accuracy);
    par.baryon = c.baryon;
    par.n_nu = c.n_nu;
    par.tau_n = c.tau_n;
    for (int r = 2; r <= 13; ++r) par.rate_factor[r] = c.rate_factor[r];
    if (c.rates != nullptr && !c.rates->set->is_reference()) par.rates = c.rates->set;
    if (c.history != TALVEN_HISTORY_REFERENCE && c.history != TALVEN_HISTORY_STANDARD_MODEL)
        return "history expects TALVEN_HISTORY_REFERENCE (0) or TALVEN_HISTORY_STANDARD_MODEL (1), got " +
               std::to_string(c.history);
    par.history = static_cast<bbn::History>(c.history);
    par.delta_n_eff = c.delta_n_eff;
    return bbn::parameter_error(par);
}

// A thread count of the interface (0: the cores), or false when outside
// 0 .. TALVEN_MAX_THREADS.
bool threads_of(int threads, unsigned& n) {
    if (threads < 0 || threads > static_cast<int>(bbn::threads_max)) return false;
    n = threads == 0 ? bbn::ThreadPool::hardware_threads() : static_cast<unsigned>(threads);
    return true;
}

std::string threads_error(int threads) {
    // 0 is the interface's word for the machine's cores.
    return std::string(bbn::parameter(bbn::Param::threads).name) + " expects a number from 0 to " +
           std::to_string(TALVEN_MAX_THREADS) + ", got " + std::to_string(threads);
}

// The interface's status of an outcome.
talven_status c_status_of(const bbn::Outcome& o) { return o.stopped ? TALVEN_STOPPED : TALVEN_OK; }

// The C record of how one point ended. Every byte is set (the record is
// cleared first), so equal runs give equal bytes.
void fill_results(const bbn::PointOutcome& o, talven_results& out) {
    std::memset(&out, 0, sizeof out);
    const bbn::BbnResults& r = o.results;
    out.eta10 = r.eta10;
    out.omega_b_h2 = r.omega_b_h2_cmb;
    out.omega_b_h2_run = r.omega_b_h2_run;
    out.n_nu = r.n_nu;
    out.tau_n = r.tau_n;
    out.yp = r.yp;
    out.yp_mass = r.yp_mass;
    out.d_h = r.d_h;
    out.he3_h = r.he3_h;
    out.li7_h = r.li7_h;
    for (int k = 1; k <= bbn::n_nuc; ++k) out.y[k - 1] = r.y(k);
    out.status = c_status_of(o);
    out.steps = r.steps;
    out.give_ups = o.give_ups;
    put_msg(out.stop_text, sizeof out.stop_text, o.stop_text.c_str());
    out.n_eff = r.n_eff;
}

// Checks points[0 .. n-1] and runs them on pool with cache into out. single:
// the call is talven_run's (messages without the point's index). Writes out
// only once every point has been checked.
talven_status run_into(const talven_params* points, std::size_t n, talven_results* out, bbn::ThreadPool& pool,
                       bbn::TableCache& cache, bool single, char* msg, std::size_t len) {
    const char* what = single ? "par" : "points";
    if (n > 0 && points == nullptr) {
        put_msg(msg, len, what, " is NULL");
        return TALVEN_BAD_INPUT;
    }
    if (n > 0 && out == nullptr) {
        put_msg(msg, len, "out is NULL");
        return TALVEN_BAD_INPUT;
    }
    if (n > TALVEN_MAX_POINTS) {
        put_msg(msg, len, ("n expects at most " + std::to_string(TALVEN_MAX_POINTS) + " points, got " +
                           std::to_string(n)).c_str());
        return TALVEN_BAD_INPUT;
    }
    std::vector<bbn::BbnParameters> runs(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string e = parameters_of(points[i], runs[i]);
        if (e.empty()) continue;
        put_msg(msg, len, single ? "" : ("points[" + std::to_string(i) + "]: ").c_str(), e.c_str());
        return TALVEN_BAD_INPUT;
    }

    std::size_t stopped = 0;
    std::string first_stop;
    bbn::run_points(runs, pool, cache, false, [&](std::size_t i, bbn::PointOutcome& o) {
        fill_results(o, out[i]);
        if (!o.stopped) return;
        if (stopped == 0) {
            first_stop = single ? o.stop_line()
                                : "points[" + std::to_string(i) + "] (eta10 = " + bbn::number_text(o.results.eta10) +
                                      "): " + o.stop_line();
        }
        stopped = stopped + 1;
    });
    if (stopped == 0) return TALVEN_OK;
    if (single)
        put_msg(msg, len, first_stop.c_str());
    else
        put_msg(msg, len, (std::to_string(stopped) + " of " + std::to_string(n) + " points stopped; the first is ").c_str(),
                first_stop.c_str());
    return TALVEN_STOPPED;
}

}  // namespace

extern "C" {

talven_status talven_default_params(talven_params* par) {
    if (par == nullptr) return TALVEN_BAD_INPUT;
    const bbn::BbnParameters d = bbn::default_parameters();
    std::memset(par, 0, sizeof *par);
    par->baryon_quote = static_cast<std::int32_t>(d.baryon_quote);
    par->accuracy = static_cast<std::int32_t>(d.accuracy);
    par->baryon = d.baryon;
    par->n_nu = d.n_nu;
    par->tau_n = d.tau_n;
    for (int r = 0; r < TALVEN_N_RATE_SLOTS; ++r) par->rate_factor[r] = d.rate_factor[r];
    par->history = static_cast<std::int32_t>(d.history);
    par->delta_n_eff = d.delta_n_eff;
    return TALVEN_OK;
}

talven_status talven_rate_set_open(const char* name, const char* base, talven_rate_set** set, char* msg,
                                   std::size_t msg_len) {
    if (set != nullptr) *set = nullptr;
    return guarded(msg, msg_len, [&]() -> talven_status {
        if (name == nullptr || set == nullptr) {
            put_msg(msg, msg_len, "talven_rate_set_open: name and set must not be NULL");
            return TALVEN_BAD_INPUT;
        }
        const std::shared_ptr<const bbn::RateSet> b = bbn::builtin_rate_set(base != nullptr ? base : "reference");
        if (!b) {
            put_msg(msg, msg_len, "base expects reference or primat-2023, got ", bbn::shown_text(base).c_str());
            return TALVEN_BAD_INPUT;
        }
        std::shared_ptr<const bbn::RateSet> s;
        const std::string e = bbn::rate_set_of(name, b, s);
        if (!e.empty()) {
            put_msg(msg, msg_len, e.c_str());
            return TALVEN_BAD_INPUT;
        }
        *set = new talven_rate_set{s};
        put_msg(msg, msg_len, "");
        return TALVEN_OK;
    });
}

const char* talven_rate_set_name(const talven_rate_set* set) { return set == nullptr ? nullptr : set->set->name().c_str(); }

void talven_rate_set_close(talven_rate_set* set) { delete set; }

int talven_rate_slot(const char* code) { return code == nullptr ? 0 : bbn::slot_of_code(code); }

const char* talven_rate_code(int slot) { return slot >= 2 && slot <= 13 ? bbn::rate_codes[slot] : nullptr; }

talven_status talven_set_rate_factor(talven_params* par, const char* code, double factor, char* msg,
                                     std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (par == nullptr || code == nullptr) {
            put_msg(msg, msg_len, par == nullptr ? "par is NULL" : "code is NULL");
            return TALVEN_BAD_INPUT;
        }
        const int slot = bbn::slot_of_code(code);
        if (slot == 0) {
            put_msg(msg, msg_len, ("unknown rate code '" + std::string(code) + "' (expects one of " + bbn::rate_code_list() + ")").c_str());
            return TALVEN_BAD_INPUT;
        }
        par->rate_factor[slot] = factor;
        return TALVEN_OK;
    });
}

talven_status talven_check(const talven_params* par, char* msg, std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (par == nullptr) {
            put_msg(msg, msg_len, "par is NULL");
            return TALVEN_BAD_INPUT;
        }
        bbn::BbnParameters p;
        const std::string e = parameters_of(*par, p);
        if (e.empty()) return TALVEN_OK;
        put_msg(msg, msg_len, e.c_str());
        return TALVEN_BAD_INPUT;
    });
}

talven_status talven_run(const talven_params* par, talven_results* out, char* msg, std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (par == nullptr || out == nullptr) {
            put_msg(msg, msg_len, par == nullptr ? "par is NULL" : "out is NULL");
            return TALVEN_BAD_INPUT;
        }
        // The caller's thread alone, and tables of its own: nothing shared.
        bbn::ThreadPool pool(1);
        bbn::TableCache cache(1);
        return run_into(par, 1, out, pool, cache, true, msg, msg_len);
    });
}

talven_status talven_scan(const talven_params* points, std::size_t n, talven_results* out, int threads, char* msg,
                          std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        unsigned nt = 1;
        if (!threads_of(threads, nt)) {
            put_msg(msg, msg_len, threads_error(threads).c_str());
            return TALVEN_BAD_INPUT;
        }
        if (n == 0) return TALVEN_OK;
        // Every thread also helps with the tables, even for one point.
        bbn::ThreadPool pool(nt);
        bbn::TableCache cache(talven_context::table_keys);
        return run_into(points, n, out, pool, cache, false, msg, msg_len);
    });
}

talven_status talven_context_create(int threads, talven_context** ctx, char* msg, std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (ctx == nullptr) {
            put_msg(msg, msg_len, "ctx is NULL");
            return TALVEN_BAD_INPUT;
        }
        *ctx = nullptr;
        unsigned nt = 1;
        if (!threads_of(threads, nt)) {
            put_msg(msg, msg_len, threads_error(threads).c_str());
            return TALVEN_BAD_INPUT;
        }
        *ctx = new talven_context(nt);
        return TALVEN_OK;
    });
}

void talven_context_destroy(talven_context* ctx) { delete ctx; }

talven_status talven_context_run(talven_context* ctx, const talven_params* par, talven_results* out, char* msg,
                                 std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (ctx == nullptr || par == nullptr || out == nullptr) {
            put_msg(msg, msg_len, ctx == nullptr ? "ctx is NULL" : par == nullptr ? "par is NULL" : "out is NULL");
            return TALVEN_BAD_INPUT;
        }
        std::lock_guard<std::mutex> lock(ctx->mutex);
        return run_into(par, 1, out, ctx->pool, ctx->cache, true, msg, msg_len);
    });
}

talven_status talven_context_scan(talven_context* ctx, const talven_params* points, std::size_t n, talven_results* out,
                                  char* msg, std::size_t msg_len) {
    return guarded(msg, msg_len, [&] {
        if (ctx == nullptr) {
            put_msg(msg, msg_len, "ctx is NULL");
            return TALVEN_BAD_INPUT;
        }
        std::lock_guard<std::mutex> lock(ctx->mutex);
        return run_into(points, n, out, ctx->pool, ctx->cache, false, msg, msg_len);
    });
}

const char* talven_status_name(int status) {
    switch (status) {
        case TALVEN_OK: return "ok";
        case TALVEN_BAD_INPUT: return "bad input";
        case TALVEN_STOPPED: return "stopped";
        case TALVEN_IO_ERROR: return "I/O error";
        case TALVEN_NO_MEMORY: return "out of memory";
        case TALVEN_INTERNAL_ERROR: return "internal error";
        default: return "unknown status";
    }
}

const char* talven_version(void) {
    // Made once, on first use, and never changed.
    static const std::string text = []() noexcept {
        try {
            return bbn::version_text();
        } catch (...) {
            return std::string();
        }
    }();
    return text.c_str();
}

}  // extern "C"
