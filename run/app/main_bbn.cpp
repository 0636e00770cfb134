// bbn: the pipeline for parameters given on the command line, results on
// standard output as a table, csv or JSON Lines, and optionally the abundance
// evolution as csv. Every argument is checked before anything is opened or
// run; a bad one gives one line on standard error and exit status 2.
//
// The points of a scan run on several threads, each from a fresh state;
// their rows, console lines and evolution rows are written in the order of
// the points as soon as a point and all before it are done. A point that
// stops is marked in its row and the others go on; the exit status is then 1.
//
// A result file is written whole or not at all (io::WholeFile): its name is
// checked before anything runs (not an input of the run, not its standard
// output, not a directory or a read-only file), and its temporary file is
// removed on every error, at exit, and on the signals that can be caught
// (INT, TERM, HUP, PIPE, XFSZ), after which the program ends by that signal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "network/nucl_rates.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/app/bbn_cli.hpp"
#include "weak/builtin_weak.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/points.hpp"
#include "run/api/rate_folder.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/api/text_fields.hpp"
#include "run/api/uncertainty.hpp"

namespace {

using namespace bbn;

// The temporary files of this process, for the signal handlers and exit.
io::TempRegistry temporaries;

extern "C" void remove_temporaries_and_die(int sig) {
    temporaries.remove_all();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once the handler returns
}

extern "C" void remove_temporaries_at_exit() { temporaries.remove_all(); }

// The handlers of the signals that end a program and can be caught; one
// that the caller ignores (nohup, a background job) stays ignored.
void install_handlers() {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa {};
        sa.sa_handler = remove_temporaries_and_die;
        sigemptyset(&sa.sa_mask);
        ::sigaction(sig, &sa, nullptr);
    }
    std::atexit(remove_temporaries_at_exit);
}

// The files a result must not replace: the inputs read, and standard
// output and error when they are regular files.
std::vector<io::GuardedFile> guarded_files;

void guard_fd(int fd, const std::string& what) {
    io::FileId id{};
    if (io::regular_file_id(fd, id)) guarded_files.push_back({id, what});
}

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
    explicit EvolutionFile(const std::string& name) : file_(name, guarded_files, &temporaries) { line_.reserve(512); }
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

// The rate-source lines, once, as the first run of a process prints them,
// with the tags of the rate set of par.
void print_sources(io::Console& console, const BbnParameters& par) {
    if (!par.rates || par.rates->is_reference()) {
        print_rate_sources(console);
        return;
    }
    char tags[rate_slot_end][6];
    source_tags(*par.rates, tags);
    print_rate_sources(console, tags);
}

int run(const cli::Options& opt, const std::vector<BbnParameters>& runs) {
    io::StreamConsole console(stderr, "standard error");
    std::unique_ptr<EvolutionFile> evolution;
    if (opt.evolution_file != nullptr) {
        evolution = std::make_unique<EvolutionFile>(opt.evolution_file);
        evolution->header(bbn::evolution_header());
    }

    if (opt.format == cli::Format::table) out_line(cli::table_header());
    if (opt.format == cli::Format::csv) out_line(cli::csv_header());
    const bool sm = opt.par.history == History::standard_model;

    const unsigned threads = opt.threads == 0 ? ThreadPool::hardware_threads() : opt.threads;
    // Every thread helps with the weak-rate tables first, also for one run;
    // a single run whose integrals come with the library has no loop for
    // the threads, and starts none (they would cost more than its run).
    double eta10_first = 0.0;
    const bool alone = runs.size() == 1 && builtin_weak_history(run_params_of(runs[0], eta10_first));
    ThreadPool pool(alone ? 1 : threads);
    TableCache cache;
    Progress progress(runs.size(), opt.quiet);
    int stopped = 0;
    if (!opt.quiet) print_sources(console, runs.front());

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
        const std::string rates = rates_name(runs[i]);
        switch (opt.format) {
            case cli::Format::table: out_line(cli::table_line(o.results, status, rates, sm)); break;
            case cli::Format::csv: out_line(cli::csv_line(run_no, o.results, status, rates)); break;
            case cli::Format::json: out_line(cli::json_line(run_no, o.results, status, rates)); break;
        }
        if (evolution)
            for (const EvolutionPoint& p : o.evolution) evolution->point(run_no, p);
        progress.done(i + 1);
    });

    // Standard output first: a result file is committed only when every
    // line of the results has been written.
    io::flush_stdout();
    if (evolution) evolution->commit();
    return stopped > 0 ? 1 : 0;
}

void guard_fd_of(const io::InputFile& file, const std::string& what) {
    io::FileId id{};
    if (file.id(id)) guarded_files.push_back({id, what});
}

// The one line of an input that could not be read to its end.
bool read_failed(const io::InputFile& file) {
    std::fprintf(stderr, "bbn: %s: could not be read: %s\n", printable_text(file.shown_name()).c_str(),
                 std::strerror(file.error()));
    return false;
}

// The uncertainties of --rate-sigma; false (after the one line on standard
// error) for a malformed file.
bool read_sigma_file(const char* name, RateSigma& sigma) {
    io::InputFile file(name);
    guard_fd_of(file, std::string("the uncertainty file (--rate-sigma ") + name + ")");
    const std::string bad = read_rate_sigma(file.stream(), file.shown_name(), sigma);
    if (file.error() != 0) return read_failed(file);
    if (bad.empty()) return true;
    std::fprintf(stderr, "%s\n", bad.c_str());
    return false;
}

// What the Monte Carlo draws: the --rate-sigma file (if given), and every
// other reaction from the factors of the rate set. false (after the one line
// on standard error) for a malformed file or a set without the factors a
// draw needs.
bool mc_sigma(const cli::Options& opt, RateSigma& sigma) {
    sigma = RateSigma{};
    const bool file = opt.rate_sigma_file != nullptr;
    if (file && !read_sigma_file(opt.rate_sigma_file, sigma)) return false;
    const std::shared_ptr<const RateSet> set = opt.par.rates ? opt.par.rates : reference_rate_set();
    const std::string bad = draw_from_set(*set, !file, sigma);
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
        if (!mc_sigma(opt, spec.sigma)) return 2;
        spec.mc_draws = static_cast<std::size_t>(opt.mc_draws);
        spec.seed = opt.seed;
        spec.sigma_source = opt.rate_sigma_file != nullptr ? opt.rate_sigma_file : "";
    }
    // made now: a name that cannot be written is found before the runs
    io::WholeFile file(opt.cmb_table_file, guarded_files, &temporaries);
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    // One plasma table per DeltaN; the weak-rate integrals serve every point.
    TableCache cache(spec.delta_n.size() + 1);
    if (!opt.quiet) print_sources(console, spec.base);
    BatchOnStderr batch(spec.ombh2.size() * spec.delta_n.size() * (1 + spec.mc_draws), console, opt.quiet);
    std::vector<CmbRow> rows;
    const Outcome done = cmb_table(spec, pool, cache, rows, &batch.obs);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    file.write_text(cmb_table_text(spec, rows, bbn::version_text(), opt.table_format));
    file.commit();
    return 0;
}

int run_sensitivities(const cli::Options& opt) {
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    TableCache cache(4);
    if (!opt.quiet) print_sources(console, opt.par);
    BatchOnStderr batch(31, console, opt.quiet);
    Sensitivities s;
    const Outcome done = sensitivities(opt.par, sensitivity_step, pool, cache, s, &batch.obs);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    for (const std::string& line : cli::sensitivity_lines(s, opt.format, cli::made_by(opt.par))) out_line(line);
    io::flush_stdout();
    return 0;
}

int run_monte_carlo(const cli::Options& opt) {
    RateSigma sigma;
    if (!mc_sigma(opt, sigma)) return 2;
    // Made now: a name that cannot be written is found before the runs.
    std::unique_ptr<io::WholeFile> draws_file;
    if (opt.mc_draws_file != nullptr)
        draws_file = std::make_unique<io::WholeFile>(opt.mc_draws_file, guarded_files, &temporaries);
    io::StreamConsole console(stderr, "standard error");
    ThreadPool pool(threads_of(opt));
    TableCache cache(4);
    if (!opt.quiet) print_sources(console, opt.par);
    const std::vector<NormalDraw> draws = normal_draws(opt.seed, static_cast<std::size_t>(opt.mc_draws));
    BatchOnStderr batch(draws.size(), console, opt.quiet);
    Spread s;
    std::vector<double> values;
    const Outcome done = monte_carlo(opt.par, sigma, draws, pool, cache, s, &batch.obs, &values);
    batch.progress.clear();
    if (done.stopped) return exit_status_of(done);
    // Standard output first: the draws file is committed only once the
    // results have been written.
    for (const std::string& line : cli::spread_lines(s, opt.format, cli::made_by(opt.par))) out_line(line);
    io::flush_stdout();
    if (draws_file) {
        const cli::MadeBy made = cli::made_by(opt.par);
        draws_file->write_line(cli::draws_csv_header(made));
        BbnParameters point = opt.par;
        point.accuracy = Accuracy::high;
        for (std::size_t i = 0; i < draws.size(); ++i) {
            double z[rate_slot_end];
            double tau_n = 0.0;
            draw_record(point, sigma, draws[i], z, tau_n);
            draws_file->write_line(cli::draws_csv_line(i + 1, tau_n, z, &values[i * n_abund], made));
        }
        draws_file->commit();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bbn;
    // A closed standard stream is opened on /dev/null before any file is
    // opened, so that no result file takes its number (its writes still fail).
    io::guard_standard_streams();
    install_handlers();
    try {
        guard_fd(1, "the standard output");
        guard_fd(2, "the standard error");
        cli::Options opt;
        const std::string error = cli::parse(argc, argv, opt);
        if (!error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 2;
        }
        // The rate set, read and checked before anything runs.
        if (opt.action == cli::Action::run && opt.rates != nullptr) {
            const std::shared_ptr<const RateSet> base =
                builtin_rate_set(opt.rates_base != nullptr ? opt.rates_base : "reference");
            std::shared_ptr<const RateSet> set;
            const std::string bad = rate_set_of(opt.rates, base, set);
            if (!bad.empty()) {
                std::fprintf(stderr, "%s\n", bad.c_str());
                return 2;
            }
            // A bare built-in name wins over a folder of that name here:
            // say so, and how the folder is named.
            std::error_code dir_ec;
            if (builtin_rate_set(opt.rates) != nullptr && std::filesystem::is_directory(opt.rates, dir_ec))
                std::fprintf(stderr,
                             "bbn: warning: --rates %s is the built-in set; the folder %s here was not read "
                             "(name it ./%s)\n",
                             opt.rates, opt.rates, opt.rates);
            // The built-in tables are the same runs as no set.
            opt.par.rates = set->is_reference() ? nullptr : set;
            // The files of a rate folder are inputs: no result replaces them.
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(opt.rates, ec)) {
                const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                if (fd < 0) continue;
                guard_fd(fd, std::string("a file of the rate set (--rates ") + opt.rates + ")");
                ::close(fd);
            }
        }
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
            io::InputFile file(opt.points_file);
            guard_fd_of(file, std::string("the point list (--points ") + opt.points_file + ")");
            // A column that is absent takes the value of the command line:
            // N_nu, tau_n, the accuracy and the rate factors (no baryon
            // option goes with --points, so the baryon density is the default).
            const BbnParameters base = opt.par;
            const std::string bad = read_points(file.stream(), file.shown_name(), base, runs);
            if (file.error() != 0) return read_failed(file) ? 0 : 2;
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
    } catch (const ResourceError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "bbn: %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("bbn: out of memory\n", stderr);
        return 2;
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "bbn: internal error: %s\n", e.what());
        return 2;
    }
}
