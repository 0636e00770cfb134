/*
 * talven.h: the C interface of TALVEN, the Big-Bang nucleosynthesis runs of
 * the light nuclides (n, p, D, T, 3He, 4He, 7Li, 7Be), for callers in C, C++
 * and Fortran (through iso_c_binding; see talven.f90 beside this header).
 *
 * A run follows the early Universe from 10^11 K to about 4x10^7 K for one
 * baryon density, number of neutrino species and neutron lifetime, and
 * reports the primordial abundances. Every run starts from a fresh state, as
 * a new process of the bbn program would: a point gives exactly the doubles
 * that `bbn --format csv` prints for it, whichever call made it, on however
 * many threads.
 *
 * Every call that works returns a talven_status and, when msg is not NULL
 * and msg_len > 0, writes a one-line message into msg[0 .. msg_len-1]: empty
 * on success, else what went wrong. The message is always NUL-terminated and
 * cut to fit (never inside a UTF-8 character). The library keeps no global
 * mutable state, never ends the caller's process and lets no C++ exception
 * out: several threads may call it at once.
 *
 * Link with -ltalven (a shared library that holds the whole program; it
 * needs the C++ runtime, which it names itself).
 */
#ifndef TALVEN_H
#define TALVEN_H

#include <stddef.h>
#include <stdint.h>

#if defined(TALVEN_BUILDING) && (defined(__GNUC__) || defined(__clang__))
#define TALVEN_API __attribute__((visibility("default")))
#else
#define TALVEN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Version of this interface: the layout of the records and the calls.
 * 2: talven_params ends with the field rates (the rate sets).
 * 3: talven_params ends with delta_n_eff, history and reserved (the thermal
 *    history), talven_results with n_eff.
 * 4: talven_results has omega_b_h2 as quoted from the CMB and, after it,
 *    omega_b_h2_run (the run's); eta10 is the run's n_b/n_gamma. */
#define TALVEN_API_VERSION 4

/* Nuclides of the network, in the order of talven_results.y:
 * n, p, D, T, 3He, 4He, 7Li, 7Be. */
#define TALVEN_N_NUC 8
/* Entries of talven_params.rate_factor; slots 2..13 are the reactions. */
#define TALVEN_N_RATE_SLOTS 14
/* Size of talven_results.stop_text, its NUL included. */
#define TALVEN_STOP_TEXT_LEN 52
/* Most points of one scan. */
#define TALVEN_MAX_POINTS 1000000
/* Most threads of a scan or a context. */
#define TALVEN_MAX_THREADS 1024

/* How a call, or one point of a scan, ended. */
typedef enum talven_status {
    TALVEN_OK = 0,             /* done; for a scan: every point ran to its end */
    TALVEN_BAD_INPUT = 1,      /* a parameter out of its range, a NULL pointer, a bad count: nothing was run */
    TALVEN_STOPPED = 2,        /* a stage stopped a run (e.g. the baryon-number check, "Baryon"); for a
                                  scan: at least one point stopped, the others have their results */
    TALVEN_IO_ERROR = 3,       /* a file could not be written (the runs here write none) */
    TALVEN_NO_MEMORY = 4,      /* out of memory, or a thread could not be started */
    TALVEN_INTERNAL_ERROR = 5  /* any other failure inside the library */
} talven_status;

/* How talven_params.baryon is quoted. */
enum {
    TALVEN_ETA10 = 1,         /* eta10 = 1e10 n_b / n_gamma of the run; the CMB-quoted Omega_b h^2 is eta10 * 3.65277e-3 */
    TALVEN_OMEGA_B_H2_CMB = 2 /* Omega_b h^2 as quoted from the microwave background; the run uses 0.99398 times it */
};

/* How closely the network run is integrated. */
enum {
    TALVEN_REFERENCE = 0, /* the programs' own tolerance: single_run's results, bit for bit */
    TALVEN_HIGH = 1       /* a tolerance at which the abundances have converged (the default; slower) */
};

/* The thermal history of a run (talven_params.history). */
enum {
    TALVEN_HISTORY_REFERENCE = 0,     /* ideal plasma, N_nu neutrinos decoupled instantaneously: the programs' own */
    TALVEN_HISTORY_STANDARD_MODEL = 1 /* QED plasma, non-instantaneous decoupling of three flavours (N_eff = 3.044) */
};

/* A set of thermonuclear rate tables (talven_rate_set_open): immutable, it
 * may be shared by any number of parameter records and threads, and must
 * stay open while runs that name it go on. */
typedef struct talven_rate_set talven_rate_set;

/* The parameters of one run. Start from talven_default_params. */
typedef struct talven_params {
    int32_t baryon_quote; /* meaning of baryon: TALVEN_ETA10 or TALVEN_OMEGA_B_H2_CMB */
    int32_t accuracy;     /* TALVEN_REFERENCE or TALVEN_HIGH */
    double baryon;        /* eta10 (0.5 to 20), or the CMB-quoted Omega_b h^2 (0.0019 to 0.073) */
    double n_nu;          /* effective number of neutrino species (0 to 10) */
    double tau_n;         /* neutron lifetime, s (800 to 1000) */
    /* Factor on the forward rate of reaction slot r = 2..13 (0.001 to 1000;
     * 1 is the tabulated rate); the reverse rate follows by detailed
     * balance. Slots by code: see talven_rate_slot. Entries 0 and 1 are unused. */
    double rate_factor[TALVEN_N_RATE_SLOTS];
    /* The rate tables the run reads (the factors above apply on top), or
     * NULL for the built-in tables. Since version 2. */
    const talven_rate_set* rates;
    double delta_n_eff;   /* standard-model history: extra free-streaming radiation in neutrino species (-3 to 7);
                             since version 3 */
    int32_t history;      /* TALVEN_HISTORY_REFERENCE or TALVEN_HISTORY_STANDARD_MODEL (n_nu must then be 3) */
    int32_t reserved;     /* 0 (talven_default_params sets it); keeps the record free of padding */
} talven_params;

/* The results of one run. A stopped run has eta10 .. tau_n set, NaN in
 * yp .. y, and steps = give_ups = 0. */
typedef struct talven_results {
    double eta10;          /* baryon-to-photon ratio of the run, 1e10 n_b/n_gamma */
    double omega_b_h2;     /* Omega_b h^2 as quoted from the CMB: given back with TALVEN_OMEGA_B_H2_CMB, the same run */
    double omega_b_h2_run; /* Omega_b h^2 used by the run, n_b m_u / (rho_crit / h^2): 0.99398 times the CMB quote */
    double n_nu;           /* effective number of neutrino species */
    double tau_n;          /* neutron lifetime, s */
    double yp;             /* helium-4 nucleon fraction 4 y(4He), the Yp of BBN codes */
    double yp_mass;        /* helium-4 mass fraction with the atomic masses of 4He and 1H (about 0.0013 below yp),
                              the Yp column of tables for CMB codes */
    double d_h;            /* D/H by number */
    double he3_h;          /* (T + 3He)/H by number: tritium decays to helium-3 */
    double li7_h;          /* (7Li + 7Be)/H by number: beryllium-7 decays to lithium-7 */
    double y[TALVEN_N_NUC]; /* abundances per baryon at the end of the run: n, p, D, T, 3He, 4He, 7Li, 7Be */
    int32_t status;        /* TALVEN_OK, or TALVEN_STOPPED when a stage stopped the run */
    int32_t steps;         /* accepted steps of the network run */
    int32_t give_ups;      /* steps on which the integrator gave up and went on: 0 for a sound run; bbn marks a
                              run with give-ups "gave_up" (results present but not to be trusted) */
    char stop_text[TALVEN_STOP_TEXT_LEN]; /* the stop text ("Baryon", ...) when stopped, else empty; NUL-terminated */
    double n_eff;          /* N_eff after e+- annihilation: n_nu for the reference history, the model's for the
                              standard-model history (NaN when a standard-model run stopped) */
} talven_results;

/* Fills *par with the point of single_run: Omega_b h^2 = 0.02225 as quoted
 * from the CMB, N_nu = 3, tau_n = 879.5 s, every rate factor 1, the built-in
 * rate tables, at accuracy TALVEN_HIGH (TALVEN_REFERENCE gives single_run's
 * bits). TALVEN_BAD_INPUT when par is NULL. */
TALVEN_API talven_status talven_default_params(talven_params* par);

/* The slot (2..13) of a reaction code, as bbn's --rate-factor names them:
 * npg (n + p -> D + gamma), dpg, ddn, ddp, tdn, tag, hnp, hdp, hag, lpa,
 * bnp, tpg; 0 for NULL or a text that is no code (codes are lower case). */
TALVEN_API int talven_rate_slot(const char* code);

/* The code of slot 2..13 (a static text), NULL for any other slot. */
TALVEN_API const char* talven_rate_code(int slot);

/* Sets the factor of the reaction named by code in *par. TALVEN_BAD_INPUT
 * for a NULL pointer or an unknown code (par is then unchanged). The value
 * is checked with the rest of the parameters when a run is asked for. */
TALVEN_API talven_status talven_set_rate_factor(talven_params* par, const char* code, double factor, char* msg,
                                                size_t msg_len);

/* Opens the rate set of name: a built-in set ("reference": the built-in
 * tables, bit for bit; "primat-2023": the PRIMAT compilation of 2023 with
 * its 1-sigma factors) or a folder with one file per reaction it changes
 * (docs/rate-sets.md), whose other reactions come from the built-in set
 * base (NULL: "reference"). *set receives it (NULL on failure);
 * TALVEN_BAD_INPUT with the reader's one line for a malformed folder. */
TALVEN_API talven_status talven_rate_set_open(const char* name, const char* base, talven_rate_set** set, char* msg,
                                              size_t msg_len);

/* The set's name ("reference", "primat-2023", the folder), a text that
 * lives as long as the set; NULL for NULL. */
TALVEN_API const char* talven_rate_set_name(const talven_rate_set* set);

/* Frees a set; NULL does nothing. No run may be using it. */
TALVEN_API void talven_rate_set_close(talven_rate_set* set);

/* Checks *par as a run would, without running: TALVEN_OK, or
 * TALVEN_BAD_INPUT with the first bad value in the words of bbn's options,
 * e.g. "eta10 expects a number from 0.5 to 20, got 25". */
TALVEN_API talven_status talven_check(const talven_params* par, char* msg, size_t msg_len);

/* One run of *par into *out, on the calling thread. TALVEN_OK;
 * TALVEN_STOPPED when a stage stopped the run (out holds the stopped
 * results, msg "STOP <text>"); TALVEN_BAD_INPUT (nothing run, *out
 * unchanged); or an error. */
TALVEN_API talven_status talven_run(const talven_params* par, talven_results* out, char* msg, size_t msg_len);

/* Runs points[0 .. n-1] into out[0 .. n-1], in parallel on threads threads
 * (0: the cores this process may use; 1: the calling thread alone; at most
 * TALVEN_MAX_THREADS); the results do not depend on the number of threads.
 * Every point is checked before any runs: a bad one gives TALVEN_BAD_INPUT
 * with "points[i]: " and its message, and out is left unchanged. A point
 * that stops has its status and stop_text set and the others go on; the
 * call then returns TALVEN_STOPPED with a message naming how many stopped
 * and the first of them. n = 0 does nothing (points and out may then be
 * NULL); n is at most TALVEN_MAX_POINTS. points and out may overlap: the
 * points are read before anything is written. */
TALVEN_API talven_status talven_scan(const talven_params* points, size_t n, talven_results* out, int threads,
                                     char* msg, size_t msg_len);

/* A context keeps worker threads and the tables that runs can share (the
 * plasma table by N_nu, the weak-rate integrals by the temperature history),
 * so that a caller making thousands of runs pays for them once. Results are
 * exactly those of talven_run and talven_scan. Calls on one context from
 * several threads are safe but take turns; to run in parallel, make one
 * scan, or give each thread a context of its own. */
typedef struct talven_context talven_context;

/* Makes a context with threads threads (0: the cores this process may use;
 * at most TALVEN_MAX_THREADS) into *ctx (NULL on failure). */
TALVEN_API talven_status talven_context_create(int threads, talven_context** ctx, char* msg, size_t msg_len);

/* Ends the context's threads and frees it; NULL does nothing. No call may be
 * running on it. */
TALVEN_API void talven_context_destroy(talven_context* ctx);

/* talven_run and talven_scan on the context's threads and tables. */
TALVEN_API talven_status talven_context_run(talven_context* ctx, const talven_params* par, talven_results* out,
                                            char* msg, size_t msg_len);
TALVEN_API talven_status talven_context_scan(talven_context* ctx, const talven_params* points, size_t n,
                                             talven_results* out, char* msg, size_t msg_len);

/* A short name of a status ("ok", "bad input", "stopped", "I/O error",
 * "out of memory", "internal error"; "unknown status" for another value). */
TALVEN_API const char* talven_status_name(int status);

/* The program's version line, as bbn --version prints it (a static text). */
TALVEN_API const char* talven_version(void);

#ifdef __cplusplus
}
#endif

#endif /* TALVEN_H */
