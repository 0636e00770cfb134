// _talven: the compiled part of the Python package talven.
//
// Each function turns its Python arguments into the library's parameter
// records (checking them with the library's own messages), releases the
// interpreter lock for the runs, and hands the results back as NumPy arrays
// and plain Python objects. A stop inside a stage is not raised here: it
// comes back as text, and the package raises talven.StopError with it, so
// that the exception class is an ordinary Python class. Bad input raises
// ValueError; nothing here ends the interpreter.
//
// Every run is one point of bbn::run_points, in a fresh session of its own,
// so a call gives exactly the doubles of the bbn program for the same point.
// The runs of a Context share its worker threads and its table cache (the
// plasma tables and the weak-rate integrals, which a hit gives bit for bit),
// so that a call after the first costs what a point of a scan costs.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "network/nuclides.hpp"
#include "network/rate_codes.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "platform/thread_pool.hpp"
#include "run/api/bbn_api.hpp"
#include "run/api/cmb_table.hpp"
#include "run/api/rate_folder.hpp"
#include "run/api/text_fields.hpp"
#include "run/api/rate_sigma.hpp"
#include "run/pipeline/session.hpp"
#include "run/api/uncertainty.hpp"

namespace py = pybind11;

namespace {

using bbn::BbnParameters;


// The shortest decimal of v, as the library's messages show numbers.
std::string shown(double v) { return bbn::number_text(v); }

// Raises ValueError with text.
[[noreturn]] void value_error(const std::string& text) { throw py::value_error(text); }

// A name as a message shows it, as bbn does: printable bytes, any other as '?'.
std::string shown(const std::string& text) {
    std::string t;
    for (unsigned char c : text) t += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    return t;
}

// The accuracy setting named by text ("reference" or "high").
bbn::Accuracy accuracy_of(const std::string& text) {
    bbn::Accuracy a = bbn::Accuracy::reference;
    // A NUL inside the text would end the C string early ("high\0x" read as "high").
    if (text.find('\0') != std::string::npos || !bbn::accuracy_of(text.c_str(), a)) value_error("accuracy expects reference or high, got '" + shown(text) + "'");
    return a;
}

// The number h holds; ValueError naming what for anything else (text too).
double number_of(const py::handle& h, const std::string& what) {
    if (!py::isinstance<py::str>(h) && !py::isinstance<py::bytes>(h)) {
        PyObject* f = PyNumber_Float(h.ptr());
        if (f != nullptr) {
            const double v = PyFloat_AsDouble(f);
            Py_DECREF(f);
            return v;
        }
        PyErr_Clear();
    }
    value_error(what + " expects a number, got " + std::string(py::repr(h)));
}

// Sets the rate factors of par from a dict {code: factor} (None: all 1).
// An unknown code or a key that is not text is a ValueError; the ranges of
// the factors are checked with the rest of the point (parameter_error).
void set_rate_factors(const py::object& factors, BbnParameters& par) {
    if (factors.is_none()) return;
    if (!py::isinstance<py::dict>(factors)) value_error("rate_factors expects a dict {code: factor}");
    for (const auto item : py::reinterpret_borrow<py::dict>(factors)) {
        if (!py::isinstance<py::str>(item.first))
            value_error("rate_factors: a code is text, one of " + bbn::rate_code_list() + ", got " +
                        std::string(py::repr(item.first)));
        const std::string code = item.first.cast<std::string>();
        const int slot = code.find('\0') != std::string::npos ? 0 : bbn::slot_of_code(code.c_str());
        if (slot == 0) value_error("rate_factors: unknown code '" + shown(code) + "' (expects one of " + bbn::rate_code_list() + ")");
        par.rate_factor[slot] = number_of(item.second, "rate factor " + code);
    }
}

// A rate set as Python holds it (talven.RateSet): shared by every call that
// is given it.
struct RateSetHolder {
    std::shared_ptr<const bbn::RateSet> set;
};

// The rate set of a name ("reference", "primat-2023") or folder over base;
// ValueError with the reader's line for a malformed folder.
RateSetHolder rate_set_of(const std::string& name, const std::string& base_name) {
    const std::shared_ptr<const bbn::RateSet> base = bbn::builtin_rate_set(base_name);
    if (!base) value_error("rates base expects " + std::string(bbn::builtin_rate_set_names()) + ", got '" + shown(base_name) + "'");
    std::shared_ptr<const bbn::RateSet> set;
    const std::string e = bbn::rate_set_of(name, base, set);
    if (!e.empty()) value_error(e);
    return RateSetHolder{set};
}

// Sets the rate set of par from None (the built-in tables) or a RateSet.
void set_rates(const py::object& rates, BbnParameters& par) {
    if (rates.is_none()) return;
    const RateSetHolder& h = rates.cast<const RateSetHolder&>();
    par.rates = h.set && !h.set->is_reference() ? h.set : nullptr;
}

// The parameters of one point, checked; ValueError with the library's
// message for a value outside its range.
// The thermal history of a name; ValueError for any other.
bbn::History history_named(const std::string& name) {
    bbn::History h = bbn::History::reference;
    if (name.find('\0') != std::string::npos || !bbn::history_of(name.c_str(), h))
        value_error(std::string(bbn::parameter(bbn::Param::history).name) + " expects " +
                    bbn::accepted_text(bbn::parameter(bbn::Param::history)) + ", got '" + shown(name) + "'");
    return h;
}

BbnParameters point_of(int quote, double baryon, double n_nu, double tau_n, const std::string& accuracy,
                       const py::object& rate_factors, const py::object& rates = py::none(),
                       const std::string& history = "reference", double delta_n_eff = 0.0) {
    BbnParameters par = bbn::default_parameters();
    par.history = history_named(history);
    par.delta_n_eff = delta_n_eff;
    par.baryon_quote = quote == 1 ? bbn::BaryonQuote::eta10 : bbn::BaryonQuote::omega_b_h2_cmb;
    par.baryon = baryon;
    par.n_nu = n_nu;
    par.tau_n = tau_n;
    par.accuracy = accuracy_of(accuracy);
    set_rate_factors(rate_factors, par);
    set_rates(rates, par);
    const std::string e = bbn::parameter_error(par);
    if (!e.empty()) value_error(e);
    return par;
}

// A NumPy array holding a copy of v.
template <typename T>
py::array_t<T> array_of(const std::vector<T>& v) {
    // Shape and strides given: the count-only constructor leaves a zero
    // stride with some pybind11 and NumPy releases.
    py::array_t<T> a(std::vector<py::ssize_t>{static_cast<py::ssize_t>(v.size())},
                     std::vector<py::ssize_t>{static_cast<py::ssize_t>(sizeof(T))});
    if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(T));
    return a;
}

// A NumPy array of shape (rows, cols) holding a copy of v (row-major).
py::array_t<double> matrix_of(const std::vector<double>& v, std::size_t rows, std::size_t cols) {
    py::array_t<double> a({static_cast<py::ssize_t>(rows), static_cast<py::ssize_t>(cols)});
    if (!v.empty()) std::memcpy(a.mutable_data(), v.data(), v.size() * sizeof(double));
    return a;
}

// The columns of bbn's --evolution csv for the steps of run number run_no.
py::dict evolution_columns(const std::vector<bbn::EvolutionPoint>& points, int run_no) {
    std::vector<std::string> names;
    {
        std::stringstream header(bbn::evolution_header());
        std::string name;
        while (std::getline(header, name, ',')) names.push_back(name);
    }
    const std::size_t n = points.size();
    py::dict cols;
    cols[py::str(names[0])] = array_of(std::vector<std::int64_t>(n, run_no));
    std::vector<double> c(n);
    for (int j = 0; j < 4 + bbn::n_nuc; ++j) {
        for (std::size_t i = 0; i < n; ++i) {
            const bbn::EvolutionPoint& p = points[i];
            const double cond[] = {p.time, p.temp, p.temp_nu, p.zplus1};
            c[i] = j < 4 ? cond[j] : p.mass_frac(j - 3);
        }
        cols[py::str(names[static_cast<std::size_t>(j) + 1])] = array_of(c);
    }
    return cols;
}

// The eight abundances of r in the nuclide order.
void abundances_into(const bbn::BbnResults& r, double* y) {
    for (int k = 1; k <= bbn::n_nuc; ++k) y[k - 1] = r.y(k);
}

// A run or a batch that stopped as (line, text), the arguments of talven.StopError;
// None when it did not stop.
py::object stop_of(const bbn::Outcome& o) {
    if (!o.stopped) return py::none();
    return py::make_tuple(o.stop_line(), o.stop_text);
}

// The outcome of run_points for one point: results and how it ended.
py::dict outcome_dict(const bbn::PointOutcome& o, bool evolution) {
    const bbn::BbnResults& r = o.results;
    py::dict d;
    d["eta10"] = r.eta10;
    d["omega_b_h2"] = r.omega_b_h2_cmb;
    d["omega_b_h2_run"] = r.omega_b_h2_run;
    d["n_nu"] = r.n_nu;
    d["tau_n"] = r.tau_n;
    d["n_eff"] = r.n_eff;
    d["yp"] = r.yp;
    d["yp_mass"] = r.yp_mass;
    d["d_h"] = r.d_h;
    d["he3_h"] = r.he3_h;
    d["li7_h"] = r.li7_h;
    std::vector<double> y(bbn::n_nuc);
    abundances_into(r, y.data());
    d["y"] = array_of(y);
    d["cpu_time"] = r.cpu_time;
    d["steps"] = r.steps;
    d["give_ups"] = o.give_ups;
    d["status"] = o.status();
    d["stopped"] = o.stopped;
    d["stop_text"] = o.stop_text;
    d["stop"] = stop_of(o);
    d["console_lines"] = o.console_lines;
    if (evolution) d["evolution"] = evolution_columns(o.evolution, 1);
    else d["evolution"] = py::none();
    return d;
}

// Threads for a pool: 0 (the context's own) or the count asked for, 1 to
// threads_max (the package turns None into 0 and checks the type).
unsigned threads_of(int threads) {
    const bbn::Parameter& p = bbn::parameter(bbn::Param::threads);
    if (threads < 0 || threads > static_cast<int>(bbn::threads_max))
        value_error(std::string(p.name) + " expects " + bbn::accepted_text(p) + " (or None), got " +
                    std::to_string(threads));
    return static_cast<unsigned>(threads);
}

// Worker threads and tables kept from call to call (talven.Context).
// The pool is started by the first call that runs on it, so that a context
// whose calls all ask for their own thread count never starts it.
struct Context {
    explicit Context(unsigned n) : threads(n == 0 ? bbn::ThreadPool::hardware_threads() : n), cache(table_keys) {}
    // Plasma tables and weak-rate integrals kept: enough for a grid of N_nu.
    static constexpr std::size_t table_keys = 16;
    const unsigned threads;  // threads of pool
    std::mutex mutex;        // held while a call runs on pool (the pool runs one loop at a time)
    std::optional<bbn::ThreadPool> pool;  // threads of the runs and of the tables, once started
    bbn::TableCache cache;   // tables by their inputs, shared by every call (safe between threads)
};

// The pool a call runs on: the context's own when the call asks for its
// thread count (0) and no other call holds it, otherwise a pool of its own
// for the call. The tables are always the context's; the results never
// depend on the pool.
class CallPool {
public:
    CallPool(Context& ctx, unsigned threads) {
        if ((threads == 0 || threads == ctx.threads) && ctx.mutex.try_lock()) {
            lock_ = std::unique_lock<std::mutex>(ctx.mutex, std::adopt_lock);
            if (!ctx.pool) ctx.pool.emplace(ctx.threads);
            pool_ = &*ctx.pool;
        } else {
            own_.emplace(threads == 0 ? ctx.threads : threads);
            pool_ = &*own_;
        }
    }
    bbn::ThreadPool& pool() { return *pool_; }

private:
    std::unique_lock<std::mutex> lock_;
    std::optional<bbn::ThreadPool> own_;
    bbn::ThreadPool* pool_ = nullptr;
};

// progress(done, total) of the package, called with the interpreter lock
// from the one thread that reports progress, at most every 0.1 s and once at
// the end; a Python exception inside it ends the call.
class Progress {
public:
    explicit Progress(py::object f) : f_(std::move(f)) {}
    bool active() const { return !f_.is_none(); }
    void operator()(std::size_t done, std::size_t total) {
        if (!active()) return;
        const auto now = std::chrono::steady_clock::now();
        if (done != total && done != 1 && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        py::gil_scoped_acquire gil;
        f_(done, total);
    }
    ~Progress() {
        py::gil_scoped_acquire gil;
        f_ = py::object();
    }

private:
    py::object f_;
    std::chrono::steady_clock::time_point last_{};
};

// One fresh run, with its evolution when asked for.
py::dict run_one(Context& ctx, int quote, double baryon, double n_nu, double tau_n, const std::string& accuracy,
                 const py::object& rate_factors, bool evolution, int threads, const py::object& rates,
                 const std::string& history, double delta_n_eff) {
    const std::vector<BbnParameters> points{
        point_of(quote, baryon, n_nu, tau_n, accuracy, rate_factors, rates, history, delta_n_eff)};
    const unsigned nthreads = threads_of(threads);
    bbn::PointOutcome outcome;
    {
        py::gil_scoped_release release;
        // Every thread of the pool helps with the tables of the one run.
        CallPool cp(ctx, nthreads);
        bbn::run_points(points, cp.pool(), ctx.cache, evolution,
                        [&](std::size_t, bbn::PointOutcome& o) { outcome = std::move(o); });
    }
    return outcome_dict(outcome, evolution);
}

using Column = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The points of a scan, one per entry of the three equally long arrays,
// checked. A point outside the ranges raises ValueError with the message and
// the point's index as its two arguments (the package names the index in
// the caller's shape).
std::vector<BbnParameters> points_of(int quote, const Column& baryon, const Column& n_nu, const Column& tau_n,
                                     const std::string& accuracy, const py::object& rate_factors,
                                     const py::object& rates, const std::string& history,
                                     const py::object& delta_n_eff) {
    const py::ssize_t n = baryon.size();
    if (baryon.ndim() != 1 || n_nu.ndim() != 1 || tau_n.ndim() != 1 || n_nu.size() != n || tau_n.size() != n)
        value_error("a scan expects three one-dimensional arrays of one length");
    // The extra radiation of the standard-model history, one per point (none: 0).
    Column extra;
    if (!delta_n_eff.is_none()) {
        extra = delta_n_eff.cast<Column>();
        if (extra.ndim() != 1 || extra.size() != n) value_error("a scan expects delta_n_eff of the points' length");
    }
    // The rate factors, the accuracy and the history hold for every point: checked once.
    // (the baryon density, N_nu and tau_n are each point's: the table's defaults stand in for the check)
    BbnParameters base = point_of(2, bbn::parameter(bbn::Param::omega_b_h2).def, bbn::parameter(bbn::Param::n_nu).def,
                                  bbn::parameter(bbn::Param::tau_n).def, accuracy, rate_factors, rates);
    base.history = history_named(history);
    std::vector<BbnParameters> points(static_cast<std::size_t>(n), base);
    const double* b = baryon.data();
    const double* nn = n_nu.data();
    const double* tn = tau_n.data();
    for (py::ssize_t i = 0; i < n; ++i) {
        BbnParameters& p = points[static_cast<std::size_t>(i)];
        p.baryon_quote = quote == 1 ? bbn::BaryonQuote::eta10 : bbn::BaryonQuote::omega_b_h2_cmb;
        p.baryon = b[i];
        p.n_nu = nn[i];
        p.tau_n = tn[i];
        if (!delta_n_eff.is_none()) p.delta_n_eff = extra.data()[i];
        const std::string e = bbn::parameter_error(p);
        if (!e.empty()) {
            PyErr_SetObject(PyExc_ValueError, py::make_tuple(e, i).ptr());
            throw py::error_already_set();
        }
    }
    return points;
}

// Checks the points of a scan without running them (as points_of).
void check_points(int quote, const Column& baryon, const Column& n_nu, const Column& tau_n,
                  const std::string& accuracy, const py::object& rate_factors, const py::object& rates,
                  const std::string& history, const py::object& delta_n_eff) {
    points_of(quote, baryon, n_nu, tau_n, accuracy, rate_factors, rates, history, delta_n_eff);
}

// Many fresh runs, one per point of points_of, in parallel on threads.
py::dict scan(Context& ctx, int quote, const Column& baryon, const Column& n_nu, const Column& tau_n,
              const std::string& accuracy, const py::object& rate_factors, int threads, const py::object& rates,
              const std::string& history, const py::object& delta_n_eff, py::object progress) {
    const std::vector<BbnParameters> points =
        points_of(quote, baryon, n_nu, tau_n, accuracy, rate_factors, rates, history, delta_n_eff);
    const unsigned nthreads = threads_of(threads);
    Progress report(std::move(progress));

    const std::size_t m = points.size();
    std::vector<double> eta10(m), omega(m), omega_run(m), nnu(m), neff(m), taun(m), yp(m), yp_mass(m), d_h(m), he3_h(m),
        li7_h(m);
    std::vector<double> y(m * bbn::n_nuc);
    std::vector<std::int32_t> steps(m);
    std::vector<std::string> status(m);
    std::vector<std::pair<std::size_t, std::string>> console;
    {
        py::gil_scoped_release release;
        CallPool cp(ctx, nthreads);
        bbn::run_points(points, cp.pool(), ctx.cache, false, [&](std::size_t i, bbn::PointOutcome& o) {
            const bbn::BbnResults& r = o.results;
            eta10[i] = r.eta10;
            omega[i] = r.omega_b_h2_cmb;
            omega_run[i] = r.omega_b_h2_run;
            nnu[i] = r.n_nu;
            neff[i] = r.n_eff;
            taun[i] = r.tau_n;
            yp[i] = r.yp;
            yp_mass[i] = r.yp_mass;
            d_h[i] = r.d_h;
            he3_h[i] = r.he3_h;
            li7_h[i] = r.li7_h;
            abundances_into(r, &y[i * bbn::n_nuc]);
            steps[i] = r.steps;
            status[i] = o.status();
            for (std::string& line : o.console_lines) console.emplace_back(i, std::move(line));
            report(i + 1, m);
        });
    }
    py::dict d;
    d["eta10"] = array_of(eta10);
    d["omega_b_h2"] = array_of(omega);
    d["omega_b_h2_run"] = array_of(omega_run);
    d["n_nu"] = array_of(nnu);
    d["n_eff"] = array_of(neff);
    d["tau_n"] = array_of(taun);
    d["yp"] = array_of(yp);
    d["yp_mass"] = array_of(yp_mass);
    d["d_h"] = array_of(d_h);
    d["he3_h"] = array_of(he3_h);
    d["li7_h"] = array_of(li7_h);
    d["y"] = matrix_of(y, m, bbn::n_nuc);
    d["steps"] = array_of(steps);
    d["status"] = status;
    d["console_lines"] = console;
    return d;
}

// The uncertainties of a Monte Carlo and where they came from.
struct SigmaInput {
    bbn::RateSigma sigma;  // 1-sigma of ln(rate) per slot, of tau_n in s
    std::string source;    // the file name, or a note for a dict
};

// The uncertainties from the text of a rate-sigma file named name; a
// malformed file is a ValueError with the line bbn prints (without "bbn: ").
SigmaInput sigma_from_text(const py::bytes& text, const std::string& name) {
    SigmaInput s;
    std::istringstream in{std::string(text)};
    std::string e = bbn::read_rate_sigma(in, name, s.sigma);
    if (!e.empty()) {
        if (e.rfind("bbn: ", 0) == 0) e = e.substr(5);
        value_error(e);
    }
    s.source = name;
    return s;
}

// The uncertainties from a dict {code: sigma, "tau_n": sigma_s}, with the
// checks of the file reader.
SigmaInput sigma_from_dict(const py::dict& d) {
    SigmaInput s;
    const std::string codes = bbn::rate_code_list() + " or tau_n";
    for (const auto item : d) {
        if (!py::isinstance<py::str>(item.first))
            value_error("rate_sigma: a code is text, one of " + codes + ", got " + std::string(py::repr(item.first)));
        const std::string code = item.first.cast<std::string>();
        const bool tau = code == "tau_n";
        const int slot = tau || code.find('\0') != std::string::npos ? 0 : bbn::slot_of_code(code.c_str());
        if (!tau && slot == 0) value_error("rate_sigma: unknown code '" + shown(code) + "' (expects one of " + codes + ")");
        const double v = number_of(item.second, "rate_sigma: " + code);
        const double hi = tau ? bbn::tau_n_sigma_max : bbn::rate_sigma_max;
        if (!(std::isfinite(v) && v >= 0.0 && v <= hi))
            value_error("rate_sigma: " + code + " expects a number from 0 to " + shown(hi) +
                        (tau ? " (seconds)" : " (1-sigma of ln rate)") + ", got " + shown(v));
        if (tau) {
            s.sigma.tau_n_given = true;
            s.sigma.tau_n_sigma = v;
        } else {
            s.sigma.given[slot] = true;
            s.sigma.sigma[slot] = v;
        }
    }
    if (d.size() == 0) value_error("rate_sigma: no entries (a dict {code: sigma})");
    s.source = "a dict";
    return s;
}


// d ln X / d ln p at one point (bbn --sensitivities).
py::dict sensitivities(Context& ctx, int quote, double baryon, double n_nu, double tau_n,
                       const py::object& rate_factors, int threads, const py::object& rates, const std::string& history,
                       double delta_n_eff, py::object progress) {
    const BbnParameters point =
        point_of(quote, baryon, n_nu, tau_n, "high", rate_factors, rates, history, delta_n_eff);
    const unsigned nthreads = threads_of(threads);
    Progress report(std::move(progress));
    bbn::BatchObserver obs;
    if (report.active()) obs.progress = [&](std::size_t done, std::size_t total) { report(done, total); };
    bbn::Sensitivities s;
    bbn::Outcome done;
    {
        py::gil_scoped_release release;
        CallPool cp(ctx, nthreads);
        done = bbn::sensitivities(point, bbn::sensitivity_step, cp.pool(), ctx.cache, s, &obs);
    }
    py::dict d;
    d["stop"] = stop_of(done);
    if (done.stopped) return d;
    std::vector<std::string> names;
    std::vector<double> rows;
    for (const bbn::SensitivityRow& r : s.rows) {
        names.push_back(r.name);
        rows.insert(rows.end(), r.d, r.d + bbn::n_abund);
    }
    d["names"] = names;
    d["d"] = matrix_of(rows, s.rows.size(), bbn::n_abund);
    d["dx_dn_nu"] = array_of(std::vector<double>(s.dx_dn_nu, s.dx_dn_nu + bbn::n_abund));
    d["x"] = array_of(std::vector<double>(s.x, s.x + bbn::n_abund));
    d["h"] = s.h;
    return d;
}

// The uncertainties a Monte Carlo draws: those of sigma_in (None: none),
// every other reaction from the factors of the point's rate set (bbn --mc).
bbn::RateSigma mc_sigma_of(const py::object& sigma_in, const BbnParameters& point) {
    bbn::RateSigma sigma;
    const bool given = !sigma_in.is_none();
    if (given) sigma = sigma_in.cast<const SigmaInput&>().sigma;
    const std::shared_ptr<const bbn::RateSet> set = point.rates ? point.rates : bbn::reference_rate_set();
    std::string e = bbn::draw_from_set(*set, !given, sigma);
    if (!e.empty()) {
        // In Python's words: the arguments instead of the options.
        const std::string from = "bbn: --mc without --rate-sigma";
        if (e.rfind(from, 0) == 0) e = "monte carlo without rate_sigma" + e.substr(from.size());
        const std::size_t give = e.find(" (give them");
        if (give != std::string::npos) e = e.substr(0, give) + " (give them as a third column, rates='primat-2023', or rate_sigma)";
        value_error(e);
    }
    return sigma;
}

// Mean, standard deviation, covariance and correlation over the draws, and
// every draw (bbn --mc, --mc-draws).
py::dict monte_carlo(Context& ctx, int draws, const py::object& sigma_in, std::uint64_t seed, int quote,
                     double baryon, double n_nu, double tau_n, const py::object& rate_factors, int threads,
                     const py::object& rates, const std::string& history, double delta_n_eff, py::object progress) {
    if (draws < bbn::mc_draws_min || draws > bbn::mc_draws_max)
        value_error("n expects " + bbn::accepted_text(bbn::parameter(bbn::Param::mc)) + ", got " +
                    std::to_string(draws));
    const BbnParameters point =
        point_of(quote, baryon, n_nu, tau_n, "high", rate_factors, rates, history, delta_n_eff);
    const bbn::RateSigma sigma = mc_sigma_of(sigma_in, point);
    const unsigned nthreads = threads_of(threads);
    Progress report(std::move(progress));
    bbn::BatchObserver obs;
    if (report.active()) obs.progress = [&](std::size_t done, std::size_t total) { report(done, total); };
    bbn::Spread s;
    bbn::Outcome done;
    std::vector<double> values;
    std::vector<bbn::NormalDraw> z;
    {
        py::gil_scoped_release release;
        z = bbn::normal_draws(seed, static_cast<std::size_t>(draws));
        CallPool cp(ctx, nthreads);
        done = bbn::monte_carlo(point, sigma, z, cp.pool(), ctx.cache, s, &obs, &values);
    }
    py::dict d;
    d["stop"] = stop_of(done);
    if (done.stopped) return d;
    d["draws"] = s.draws;
    d["mean"] = array_of(std::vector<double>(s.mean, s.mean + bbn::n_abund));
    d["sd"] = array_of(std::vector<double>(s.sd, s.sd + bbn::n_abund));
    d["cov"] = matrix_of(std::vector<double>(&s.cov[0][0], &s.cov[0][0] + bbn::n_abund * bbn::n_abund), bbn::n_abund,
                         bbn::n_abund);
    d["corr"] = matrix_of(std::vector<double>(&s.corr[0][0], &s.corr[0][0] + bbn::n_abund * bbn::n_abund),
                          bbn::n_abund, bbn::n_abund);
    d["x"] = matrix_of(values, z.size(), bbn::n_abund);
    std::vector<double> zs;
    std::vector<double> taus;
    for (const bbn::NormalDraw& one : z) {
        double used[14];
        double tau = 0.0;
        bbn::draw_record(point, sigma, one, used, tau);
        zs.insert(zs.end(), used + 2, used + 14);
        taus.push_back(tau);
    }
    d["z"] = matrix_of(zs, z.size(), 12);
    d["tau_n"] = array_of(taus);
    return d;
}

// The values of one grid axis of the cmb table: None (the default axis),
// (from, to, count) as bbn's --grid-ombh2 / --grid-dn, or an array of
// increasing values; every value within [lo, hi].
std::vector<double> grid_of(const py::object& g, const std::string& name, double lo, double hi,
                            const std::vector<double>& fallback) {
    if (g.is_none()) return fallback;
    const std::string range = "from " + shown(lo) + " to " + shown(hi);
    if (py::isinstance<py::array>(g)) {
        const auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(g);
        if (!a || a.ndim() != 1 || a.size() < bbn::cmb_grid_count_min || a.size() > bbn::grid_count_max)
            value_error(name + " expects a one-dimensional array of " + std::to_string(bbn::cmb_grid_count_min) +
                        " to " + std::to_string(bbn::grid_count_max) + " increasing values " + range);
        std::vector<double> v(a.data(), a.data() + a.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (!(std::isfinite(v[i]) && v[i] >= lo && v[i] <= hi))
                value_error(name + " expects values " + range + ", got " + shown(v[i]));
            if (i > 0 && !(v[i] > v[i - 1])) value_error(name + " expects increasing values");
        }
        return v;
    }
    const std::string form = name + " expects (FROM, TO, COUNT) with FROM < TO " + range +
                             " and COUNT an integer from " + std::to_string(bbn::cmb_grid_count_min) + " to " +
                             std::to_string(bbn::grid_count_max) +
                             ", or an array of increasing values";
    if (!py::isinstance<py::sequence>(g) || py::isinstance<py::str>(g) || py::len(g) != 3) value_error(form);
    const py::sequence s = py::reinterpret_borrow<py::sequence>(g);
    const py::object count_obj = s[2];
    if (PyBool_Check(count_obj.ptr()) || !PyIndex_Check(count_obj.ptr())) value_error(form);
    const double from = number_of(s[0], name + " FROM");
    const double to = number_of(s[1], name + " TO");
    const long long count = py::int_(count_obj).cast<long long>();
    const auto inside = [&](double v) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (!inside(from) || !inside(to) || !(from < to) || count < bbn::cmb_grid_count_min ||
        count > bbn::grid_count_max)
        value_error(form + ", got (" + shown(from) + ", " + shown(to) + ", " + std::to_string(count) + ")");
    std::vector<double> v = bbn::axis_values(bbn::GridAxis{from, to, static_cast<int>(count)});
    if (!bbn::strictly_increasing(v))
        value_error(name + " gives equal neighbouring values: FROM and TO are too close for COUNT");
    return v;
}

// The cmb table (bbn --cmb-table): the text of its file and its rows.
py::dict cmb_table(Context& ctx, const py::object& grid_ombh2, const py::object& grid_dn, double tau_n,
                   const py::object& rate_factors, int mc, const py::object& sigma, std::uint64_t seed, int threads,
                   const py::object& rates, const std::string& history, const std::string& format,
                   py::object progress) {
    bbn::CmbTableSpec spec;
    spec.ombh2 = grid_of(grid_ombh2, "grid_ombh2", bbn::omega_b_h2_cmb_min, bbn::omega_b_h2_cmb_max,
                         bbn::default_ombh2_grid());
    spec.delta_n = grid_of(grid_dn, "grid_dn", bbn::delta_n_min, bbn::delta_n_max,
                           bbn::default_delta_n_grid());
    spec.base = point_of(2, spec.ombh2.front(), 3.0 + spec.delta_n.front(), tau_n, "high", rate_factors, rates);
    spec.base.history = history_named(history);
    if (mc != 0 && (mc < bbn::mc_draws_min || mc > bbn::mc_draws_max))
        value_error("mc expects 0 or an integer from " + std::to_string(bbn::mc_draws_min) + " to " +
                    std::to_string(bbn::mc_draws_max) + " (the draws per grid point), got " + std::to_string(mc));
    if (mc == 0 && !sigma.is_none()) value_error("rate_sigma needs mc");
    if (mc > 0) {
        spec.mc_draws = static_cast<std::size_t>(mc);
        spec.seed = seed;
        spec.sigma = mc_sigma_of(sigma, spec.base);
        spec.sigma_source = sigma.is_none() ? std::string() : sigma.cast<const SigmaInput&>().source;
    }
    bbn::CmbTableFormat fmt = bbn::CmbTableFormat::camb;
    if (format.find('\0') != std::string::npos || !bbn::cmb_table_format_of(format.c_str(), fmt))
        value_error("table_format expects camb or class, got '" + shown(format) + "'");
    const unsigned nthreads = threads_of(threads);
    Progress report(std::move(progress));
    bbn::BatchObserver obs;
    if (report.active()) obs.progress = [&](std::size_t done, std::size_t total) { report(done, total); };
    std::vector<bbn::CmbRow> rows;
    bbn::Outcome done;
    std::string text;
    {
        py::gil_scoped_release release;
        CallPool cp(ctx, nthreads);
        done = bbn::cmb_table(spec, cp.pool(), ctx.cache, rows, &obs);
        if (!done.stopped) text = bbn::cmb_table_text(spec, rows, bbn::version_text(), fmt);
    }
    py::dict d;
    d["stop"] = stop_of(done);
    if (done.stopped) return d;
    const std::size_t n = rows.size();
    std::vector<double> c[8];
    for (auto& v : c) v.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bbn::CmbRow& r = rows[i];
        const double v[] = {r.ombh2, r.eta10, r.delta_n, r.yp, r.yp_bbn, r.sig_yp_bbn, r.d_h, r.sig_d_h};
        for (int j = 0; j < 8; ++j) c[j][i] = v[j];
    }
    const char* names[] = {"ombh2", "eta10", "delta_n", "yp", "yp_bbn", "sig_yp_bbn", "d_h", "sig_d_h"};
    py::dict cols;
    for (int j = 0; j < 8; ++j) cols[names[j]] = array_of(c[j]);
    d["rows"] = cols;
    d["text"] = py::bytes(text);
    return d;
}

// The parameter table (run/api/parameters.hpp) as a list of dicts, one per
// entry: name, option (bbn's, or None), column (of a point list, or None),
// unit, kind, lo, hi, count_max, default (None when it has none or it is
// not a number), default_text, accepted (what a value must look like, in the
// words of the messages) and summary.
py::list parameter_table() {
    const char* const kinds[] = {"number", "factor", "count", "seed", "choice", "span", "file", "flag"};
    py::list table;
    for (const bbn::Parameter& p : bbn::parameter_table) {
        py::dict d;
        d["name"] = p.name;
        d["option"] = p.option == nullptr ? py::object(py::none()) : py::object(py::str(p.option));
        d["column"] = p.column == nullptr ? py::object(py::none()) : py::object(py::str(p.column));
        d["unit"] = p.unit;
        d["kind"] = kinds[static_cast<int>(p.kind)];
        d["lo"] = p.lo;
        d["hi"] = p.hi;
        d["count_max"] = p.count_max;
        d["default"] = std::isnan(p.def) ? py::object(py::none()) : py::object(py::float_(p.def));
        d["default_text"] = bbn::default_text(p);
        d["accepted"] = bbn::accepted_text(p);
        d["summary"] = p.summary;
        table.append(d);
    }
    return table;
}

// A result file written by the library's writer: checked when made (not
// one of the inputs, a directory or a read-only file), then written whole
// or not at all (io::WholeFile).
class ResultFile {
public:
    ResultFile(const std::string& path, const std::vector<std::string>& inputs) {
        std::vector<bbn::io::GuardedFile> guarded;
        for (const std::string& name : inputs) {
            bbn::io::InputFile in(name);
            bbn::io::FileId id{};
            if (in.id(id)) guarded.push_back({id, "the input " + bbn::printable_text(name)});
        }
        file_ = std::make_unique<bbn::io::WholeFile>(path, guarded);
    }
    void write(const std::string& text) { live().write_text(text); }
    void commit() {
        live().commit();
        file_.reset();
    }
    // Without commit: the temporary file is removed.
    void discard() { file_.reset(); }

private:
    bbn::io::WholeFile& live() {
        if (!file_) throw std::logic_error("the result file was already committed or discarded");
        return *file_;
    }
    std::unique_ptr<bbn::io::WholeFile> file_;
};

}  // namespace

PYBIND11_MODULE(_talven, m) {
    m.doc() = "The compiled part of talven (use the package talven, not this module).";

    // A file that cannot be read or written is an OSError, as Python's own.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const bbn::IoError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    py::class_<ResultFile>(m, "_ResultFile", "A result file written whole or not at all.")
        .def(py::init<const std::string&, const std::vector<std::string>&>(), py::arg("path"), py::arg("inputs"))
        .def("write", [](ResultFile& f, const py::bytes& text) { f.write(std::string(text)); }, py::arg("text"))
        .def("commit", &ResultFile::commit)
        .def("discard", &ResultFile::discard);

    py::class_<SigmaInput>(m, "_RateSigma", "Checked 1-sigma uncertainties of the rates and of tau_n.")
        .def_readonly("source", &SigmaInput::source)
        .def_property_readonly("entries", [](const SigmaInput& s) {
            py::dict d;
            for (int r = 2; r <= 13; ++r)
                if (s.sigma.given[r]) d[bbn::rate_codes[r]] = s.sigma.sigma[r];
            if (s.sigma.tau_n_given) d["tau_n"] = s.sigma.tau_n_sigma;
            return d;
        });

    m.def("_rate_sigma_from_text", &sigma_from_text, py::arg("text"), py::arg("name"));
    m.def("_rate_sigma_from_dict", &sigma_from_dict, py::arg("entries"));
    m.def("parameter_table", &parameter_table,
          "The parameters the front ends accept: a list of dicts (name, option, column, unit, kind, lo, hi, "
          "count_max, default, default_text, accepted, summary), one per entry of the library's table.");
    py::class_<Context>(m, "_Context", "Worker threads and tables kept from call to call.")
        .def(py::init([](int threads) { return std::make_unique<Context>(threads_of(threads)); }), py::arg("threads"))
        .def_readonly("threads", &Context::threads)
        .def_property_readonly("plasma_computed", [](const Context& c) { return c.cache.plasma_computed(); })
        .def_property_readonly("weak_computed", [](const Context& c) { return c.cache.weak_computed(); })
        .def("_run", &run_one, py::arg("quote"), py::arg("baryon"), py::arg("n_nu"), py::arg("tau_n"),
             py::arg("accuracy"), py::arg("rate_factors"), py::arg("evolution"), py::arg("threads"),
             py::arg("rates"), py::arg("history"), py::arg("delta_n_eff"))
        .def("_scan", &scan, py::arg("quote"), py::arg("baryon"), py::arg("n_nu"), py::arg("tau_n"),
             py::arg("accuracy"), py::arg("rate_factors"), py::arg("threads"), py::arg("rates"), py::arg("history"),
             py::arg("delta_n_eff"), py::arg("progress"))
        .def("_sensitivities", &sensitivities, py::arg("quote"), py::arg("baryon"), py::arg("n_nu"),
             py::arg("tau_n"), py::arg("rate_factors"), py::arg("threads"), py::arg("rates"), py::arg("history"),
             py::arg("delta_n_eff"), py::arg("progress"))
        .def("_monte_carlo", &monte_carlo, py::arg("n"), py::arg("sigma").none(true), py::arg("seed"),
             py::arg("quote"), py::arg("baryon"), py::arg("n_nu"), py::arg("tau_n"), py::arg("rate_factors"),
             py::arg("threads"), py::arg("rates"), py::arg("history"), py::arg("delta_n_eff"), py::arg("progress"))
        .def("_cmb_table", &cmb_table, py::arg("grid_ombh2"), py::arg("grid_dn"), py::arg("tau_n"),
             py::arg("rate_factors"), py::arg("mc"), py::arg("sigma"), py::arg("seed"), py::arg("threads"),
             py::arg("rates"), py::arg("history"), py::arg("table_format"), py::arg("progress"));
    m.def("_check_points", &check_points, py::arg("quote"), py::arg("baryon"), py::arg("n_nu"), py::arg("tau_n"),
          py::arg("accuracy"), py::arg("rate_factors"), py::arg("rates") = py::none(), py::arg("history") = "reference",
          py::arg("delta_n_eff") = py::none());

    py::class_<RateSetHolder>(m, "_RateSet", "A set of thermonuclear rate tables (shared, immutable).")
        .def_property_readonly("name", [](const RateSetHolder& h) { return h.set->name(); })
        .def_property_readonly("has_factors", [](const RateSetHolder& h) { return h.set->has_factors(); })
        .def_property_readonly("codes_without_factors",
                               [](const RateSetHolder& h) { return h.set->codes_without_factors(); })
        .def("table", [](const RateSetHolder& h, const std::string& code) {
            const int slot = code.find('\0') != std::string::npos ? 0 : bbn::slot_of_code(code.c_str());
            if (slot == 0) value_error("unknown code '" + shown(code) + "' (expects one of " + bbn::rate_code_list() + ")");
            const bbn::RateCurve& c = h.set->curve(slot);
            py::dict d;
            d["t9"] = array_of(c.t9);
            d["rate"] = array_of(c.rate);
            d["factor"] = c.factor.empty() ? py::object(py::none()) : py::object(array_of(c.factor));
            return d;
        }, py::arg("code"));
    m.def("_rate_set", &rate_set_of, py::arg("name"), py::arg("base"));

    m.attr("rate_codes") = [] {
        py::list codes;
        for (int r = 2; r <= 13; ++r) codes.append(bbn::rate_codes[r]);
        return py::tuple(codes);
    }();
    m.attr("version") = bbn::version_text();
    m.attr("threads_max") = bbn::threads_max;
    m.attr("hardware_threads") = bbn::ThreadPool::hardware_threads();
    m.attr("eta10_range") = py::make_tuple(bbn::eta10_min, bbn::eta10_max);
    m.attr("omega_b_h2_range") = py::make_tuple(bbn::omega_b_h2_cmb_min, bbn::omega_b_h2_cmb_max);
    m.attr("n_nu_range") = py::make_tuple(bbn::n_nu_min, bbn::n_nu_max);
    m.attr("tau_n_range") = py::make_tuple(bbn::tau_n_min, bbn::tau_n_max);
    m.attr("default_omega_b_h2") = bbn::default_parameters().baryon;
    m.attr("default_seed") = bbn::default_seed;
    m.attr("sensitivity_step") = bbn::sensitivity_step;
}
