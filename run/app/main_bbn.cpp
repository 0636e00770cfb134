// bbn: the pipeline for parameters given on the command line, results on
// standard output as a table, csv or JSON Lines, and optionally the abundance
// evolution as csv. Every argument is checked before anything is opened or
// run; a bad one gives one line on standard error and exit status 2.
//
// The points of a scan run on several threads, each from a fresh state;
// their rows, console lines and evolution rows are written in the order of
// the points as soon as a point and all before it are done. A point that
// stops is marked in its row and the others go on; the exit status is then 1.
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "network/nucl_rates.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/bbn_cli.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/points.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/uncertainty.hpp"

namespace {

using namespace bbn;

void out_line(const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
        throw IoError("standard output", errno != 0 ? errno : EIO);
}

// Points done, rate and time left on one line of standard error, redrawn at
// most a few times a second; only when standard error is a terminal.
class Progress {
public:
    explicit Progress(std::size_t total, bool quiet)
        : total_(total), on_(!quiet && total > 1 && ::isatty(2) == 1), start_(std::chrono::steady_clock::now()) {}

    // Clears the line before other text goes to standard error.
    void clear() {
        if (shown_) std::fputs("\r\033[K", stderr);
        shown_ = false;
    }

    void done(std::size_t n) {
        if (!on_) return;
        const auto now = std::chrono::steady_clock::now();
        if (n < total_ && now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0.0 ? static_cast<double>(n) / elapsed : 0.0;
        const double left = rate > 0.0 ? static_cast<double>(total_ - n) / rate : 0.0;
        std::fprintf(stderr, "\r\033[Kbbn: %zu/%zu points, %.1f points/s, %.0f s left", n, total_, rate, left);
        shown_ = true;
        if (n == total_) clear();
        std::fflush(stderr);
    }

private:
    std::size_t total_;
    bool on_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_{};
};

// The evolution csv, written whole or not at all (a failure never leaves a
// cut file), one line per accepted step of every run.
class EvolutionFile {
public:
    explicit EvolutionFile(const std::string& name) : file_(name) { line_.reserve(512); }
    void header(const std::string& h) { file_.write_line(h); }
    void point(int run, const EvolutionPoint& p) {
        cli::evolution_line(line_, run, p);
        file_.write_line(line_);
    }
    void commit() { file_.commit(); }

private:
    io::WholeFile file_;
    std::string line_;  // the line being formed, kept for its storage
};

int run(const cli::Options& opt, const std::vector<BbnParameters>& runs) {
    io::StreamConsole console(stderr, "standard error");
    std::unique_ptr<EvolutionFile> evolution;
    if (opt.evolution_file != nullptr) {
        evolution = std::make_unique<EvolutionFile>(opt.evolution_file);
        evolution->header(bbn::evolution_header());
    }

    if (opt.format == cli::Format::table) out_line(cli::table_header());
    if (opt.format == cli::Format::csv) out_line(cli::csv_header());

    const unsigned threads = opt.threads == 0 ? ThreadPool::hardware_threads() : opt.threads;
    // Every thread helps with the weak-rate tables first, also for one run.
    ThreadPool pool(threads);
    TableCache cache;
    Progress progress(runs.size(), opt.quiet);
    int stopped = 0;
    // The rate-source lines, once, as the first run of a process prints them.
    if (!opt.quiet) print_rate_sources(console);

    run_points(runs, pool, cache, evolution != nullptr, [&](std::size_t i, PointOutcome& o) {
        const int run_no = static_cast<int>(i) + 1;
        const std::string status = o.status();
        progress.clear();
        for (const std::string& line : o.console_lines) console.line(line);
        if (o.stopped) {
            stopped = stopped + 1;
            if (runs.size() == 1) {
                std::fprintf(stderr, "%s\n", o.stop_line().c_str());
            } else {
                std::string where;
                cli::put_number(where, o.results.eta10);
                std::fprintf(stderr, "bbn: run %d (eta10 = %s): %s\n", run_no, where.c_str(), o.stop_line().c_str());
            }
        }
        switch (opt.format) {
            case cli::Format::table: out_line(cli::table_line(o.results, status)); break;
            case cli::Format::csv: out_line(cli::csv_line(run_no, o.results, status)); break;
            case cli::Format::json: out_line(cli::json_line(run_no, o.results, status)); break;
        }
        if (evolution)
            for (const EvolutionPoint& p : o.evolution) evolution->point(run_no, p);
        progress.done(i + 1);
    });

    if (evolution) evolution->commit();
    io::flush_stdout();
    return stopped > 0 ? 1 : 0;
}

// The uncertainties of --rate-sigma; false (after the one line on standard
// error) for a malformed file.
bool read_sigma_file(const char* name, RateSigma& sigma) {
    std::ifstream file(name);
    if (!file) throw IoError(name, errno != 0 ? errno : ENOENT);
    const std::string bad = read_rate_sigma(file, name, sigma);
    if (bad.empty()) return true;
    std::fprintf(stderr, "%s\n", bad.c_str());
    return false;
}

// Progress and console lines of a batch of runs on standard error.
struct BatchOnStderr {
    BatchOnStderr(std::size_t total, io::Console& console, bool quiet) : progress(total, quiet) {
        obs.progress = [this](std::size_t done, std::size_t) { progress.done(done); };
        obs.console = [this, &console](const std::string& line) {
            progress.clear();
            console.line(line);
        };
    }
    Progress progress;
    BatchObserver obs;
};

unsigned threads_of(const cli::Options& opt) { return opt.threads == 0 ? ThreadPool::hardware_threads() : opt.threads; }

// The exit status of a batch: 0, or 1 after the one line naming the run
// that stopped.
int exit_status_of(const Outcome& o) {
    if (!o.stopped) return 0;
    std::fprintf(stderr, "bbn: %s\n", o.stop_line().c_str());
    return 1;
}

int run_cmb_table(const cli::Options& opt) {
    CmbTableSpec spec;
    spec.ombh2 = opt.grid_ombh2_given ? axis_values(opt.grid_ombh2) : default_ombh2_grid();
    spec.delta_n = opt.grid_dn_given ? axis_values(opt.grid_dn) : default_delta_n_grid();
    spec.base = opt.par;
    if (opt.mc_draws > 0) {
        if (!read_sigma_file(opt.rate_sigma_file, spec.sigma)) return 2;
        spec.mc_draws = static_cast<std::size_t>(opt.mc_draws);
        spec.seed = opt.seed;
        spec.sigma_source = opt.rate_sigma_file;
    }
    io::WholeFile file(opt.cmb_table_file);  // made now: a name that cannot be written is found before the runs
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    // One plasma table per DeltaN; the weak-rate integrals serve every point.
    TableCache cache(spec.delta_n.size() + 1);
    if (!opt.quiet) print_rate_sources(console);
    BatchOnStderr batch(spec.ombh2.size() * spec.delta_n.size() * (1 + spec.mc_draws), console, opt.quiet);
    std::vector<CmbRow> rows;
    const Outcome done = cmb_table(spec, pool, cache, rows, &batch.obs);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    file.write_text(cmb_table_text(spec, rows, bbn::version_text()));
    file.commit();
    return 0;
}

int run_sensitivities(const cli::Options& opt) {
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    TableCache cache(4);
    if (!opt.quiet) print_rate_sources(console);
    BatchOnStderr batch(31, console, opt.quiet);
    Sensitivities s;
    const Outcome done = sensitivities(opt.par, sensitivity_step, pool, cache, s, &batch.obs);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    for (const std::string& line : cli::sensitivity_lines(s, opt.format)) out_line(line);
    io::flush_stdout();
    return 0;
}

int run_monte_carlo(const cli::Options& opt) {
    RateSigma sigma;
    if (!read_sigma_file(opt.rate_sigma_file, sigma)) return 2;
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    TableCache cache(4);
    if (!opt.quiet) print_rate_sources(console);
    const std::vector<NormalDraw> draws = normal_draws(opt.seed, static_cast<std::size_t>(opt.mc_draws));
    BatchOnStderr batch(draws.size(), console, opt.quiet);
    Spread s;
    const Outcome done = monte_carlo(opt.par, sigma, draws, pool, cache, s, &batch.obs);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    for (const std::string& line : cli::spread_lines(s, opt.format)) out_line(line);
    io::flush_stdout();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bbn;
    cli::Options opt;
    const std::string error = cli::parse(argc, argv, opt);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    try {
        if (opt.action == cli::Action::help) {
            errno = 0;
            if (std::fputs(cli::help_text().c_str(), stdout) == EOF) throw IoError("standard output", errno ? errno : EIO);
            io::flush_stdout();
            return 0;
        }
        if (opt.action == cli::Action::version) {
            out_line(bbn::version_text());
            io::flush_stdout();
            return 0;
        }
        switch (opt.mode) {
            case cli::Mode::cmb_table: return run_cmb_table(opt);
            case cli::Mode::sensitivities: return run_sensitivities(opt);
            case cli::Mode::monte_carlo: return run_monte_carlo(opt);
            case cli::Mode::results: break;
        }
        std::vector<BbnParameters> runs;
        if (opt.points_file != nullptr) {
            // The whole list is read and checked before anything is opened or run.
            const bool from_stdin = std::strcmp(opt.points_file, "-") == 0;
            std::ifstream file;
            if (!from_stdin) {
                file.open(opt.points_file);
                if (!file) throw IoError(opt.points_file, errno != 0 ? errno : ENOENT);
            }
            // A column that is absent takes the value of the command line:
            // N_nu, tau_n, the accuracy and the rate factors (no baryon
            // option goes with --points, so the baryon density is the default).
            const BbnParameters base = opt.par;
            const std::string bad = read_points(from_stdin ? std::cin : static_cast<std::istream&>(file),
                                                from_stdin ? "standard input" : opt.points_file, base, runs);
            if (!bad.empty()) {
                std::fprintf(stderr, "%s\n", bad.c_str());
                return 2;
            }
        } else {
            runs = cli::runs_of(opt);
        }
        return run(opt, runs);
    } catch (const IoError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
