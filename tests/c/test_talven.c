/*
 * Tests of the C interface talven.h, from C (C11).
 *
 *   test_talven [Exact|Errors|Stop|Parallel|Limits]   (no argument: every group)
 *
 * Exact: the defaults, the rate codes, and runs compared bit for bit with
 * the rows of `bbn --format csv` (the program's path is TALVEN_BBN_CLI).
 * Errors: every kind of bad input through every entry point, and the
 * message buffer. Stop: the point that stops at the baryon-number check,
 * alone and inside a scan. Parallel: scans on one and on several threads,
 * a context, and calls from two threads at once, all byte for byte equal.
 * Limits: a scan and a context under a process limit that will not give
 * them their threads (in a child process, as the user nobody).
 * No file is written, so the groups run in parallel.
 */
#define _DEFAULT_SOURCE
#include <math.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "talven.h"

#ifndef TALVEN_BBN_CLI
#error "TALVEN_BBN_CLI: the path of the bbn program"
#endif

static int n_checks = 0;
static int n_failed = 0;

static void check(int ok, const char* what, const char* file, int line) {
    ++n_checks;
    if (!ok) {
        ++n_failed;
        fprintf(stderr, "%s:%d: failed: %s\n", file, line, what);
    }
}
#define CHECK(cond) check((cond) != 0, #cond, __FILE__, __LINE__)

static void check_str(const char* got, const char* want, const char* what, const char* file, int line) {
    ++n_checks;
    if (got == NULL || strcmp(got, want) != 0) {
        ++n_failed;
        fprintf(stderr, "%s:%d: %s is \"%s\", expected \"%s\"\n", file, line, what, got ? got : "(null)", want);
    }
}
#define CHECK_STR(got, want) check_str((got), (want), #got, __FILE__, __LINE__)

/* Two doubles with the same bits (NaN included). */
static void check_same(double got, double want, const char* what, const char* file, int line) {
    ++n_checks;
    if (memcmp(&got, &want, sizeof got) != 0) {
        ++n_failed;
        fprintf(stderr, "%s:%d: %s is %.17g, expected %.17g (bit for bit)\n", file, line, what, got, want);
    }
}
#define CHECK_SAME(got, want) check_same((got), (want), #got, __FILE__, __LINE__)

#define MSG_LEN 512

/* The results row of `bbn --format csv ARGS` for one point. */
typedef struct csv_row {
    double eta10, omega_b_h2, omega_b_h2_run, n_nu, tau_n, yp, yp_mass, d_h, he3_h, li7_h;
    char status[64]; /* "ok", "gave_up" or "STOP <text>" */
} csv_row;

/* Runs bbn on one thread and reads its one row; 0 when that failed. */
static int bbn_csv(const char* args, csv_row* row) {
    char cmd[1024];
    char line[1024];
    snprintf(cmd, sizeof cmd, "'%s' --format csv --threads 1 %s 2>/dev/null", TALVEN_BBN_CLI, args);
    FILE* p = popen(cmd, "r");
    if (p == NULL) return 0;
    int ok = fgets(line, sizeof line, p) != NULL && strncmp(line, "run,eta10,", 10) == 0 &&
             fgets(line, sizeof line, p) != NULL;
    pclose(p);
    if (!ok) return 0;
    char* s = strchr(line, ',');
    double* fields[] = {&row->eta10, &row->omega_b_h2, &row->omega_b_h2_run, &row->n_nu,  &row->tau_n,
                        &row->yp,    &row->yp_mass,    &row->d_h,            &row->he3_h, &row->li7_h};
    for (size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i) {
        if (s == NULL || *s != ',') return 0;
        char* end = NULL;
        *fields[i] = strtod(s + 1, &end);
        if (end == s + 1) return 0;
        s = end;
    }
    if (*s != ',') return 0;
    /* Then N_eff, accuracy, eta10_convention, history, status and rates. */
    for (int k = 0; k < 4 && s != NULL; ++k) s = strchr(s + 1, ',');
    if (s == NULL) return 0;
    snprintf(row->status, sizeof row->status, "%s", s + 1);
    row->status[strcspn(row->status, ",\r\n")] = '\0';
    return 1;
}

/* The default point with the baryon density quoted as eta10, at the
 * reference accuracy. */
static talven_params eta10_point(double eta10, double n_nu, double tau_n) {
    talven_params p;
    talven_default_params(&p);
    p.accuracy = TALVEN_REFERENCE;
    p.baryon_quote = TALVEN_ETA10;
    p.baryon = eta10;
    p.n_nu = n_nu;
    p.tau_n = tau_n;
    return p;
}

/* The standard-model history through the interface: the defaults keep the
 * reference history, a run with extra radiation reports its N_eff, and the
 * history refuses an N_nu other than 3. */
static void test_standard_model_history(void) {
    talven_params p;
    talven_default_params(&p);
    CHECK(p.history == TALVEN_HISTORY_REFERENCE && p.delta_n_eff == 0.0 && p.reserved == 0);
    p.history = TALVEN_HISTORY_STANDARD_MODEL;
    p.delta_n_eff = 0.5;
    p.baryon = 0.0224;
    talven_results r;
    char msg[MSG_LEN];
    CHECK(talven_run(&p, &r, msg, sizeof msg) == TALVEN_OK);
    CHECK(r.status == TALVEN_OK && r.n_eff > 3.54 && r.n_eff < 3.56);
    CHECK(r.yp > 0.25 && r.yp < 0.26);
    talven_params ref;
    talven_default_params(&ref);
    talven_results rr;
    CHECK(talven_run(&ref, &rr, msg, sizeof msg) == TALVEN_OK);
    CHECK(rr.n_eff == 3.0);
    p.n_nu = 3.2;
    CHECK(talven_check(&p, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(strstr(msg, "n_nu cannot be set with the standard-model history") != NULL);
    p.n_nu = 3.0;
    p.history = 5;
    CHECK(talven_check(&p, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(strstr(msg, "history expects") != NULL);
}

/* The eta10 at which the reference run stops at the baryon-number check. */
static const double stop_eta10 = 1.1342080112695854;

/* ------------------------------------------------------------------ Exact */

static void test_defaults_and_codes(void) {
    talven_params p;
    memset(&p, 0x5A, sizeof p);
    CHECK(talven_default_params(&p) == TALVEN_OK);
    CHECK(p.baryon_quote == TALVEN_OMEGA_B_H2_CMB);
    CHECK(p.accuracy == TALVEN_HIGH);
    CHECK_SAME(p.baryon, 0.02225);
    CHECK_SAME(p.n_nu, 3.0);
    CHECK_SAME(p.tau_n, 879.5);
    for (int r = 0; r < TALVEN_N_RATE_SLOTS; ++r) CHECK_SAME(p.rate_factor[r], 1.0);
    CHECK(p.rates == NULL);

    static const char* const codes[] = {"npg", "dpg", "ddn", "ddp", "tdn", "tag",
                                        "hnp", "hdp", "hag", "lpa", "bnp", "tpg"};
    for (int r = 2; r <= 13; ++r) {
        CHECK_STR(talven_rate_code(r), codes[r - 2]);
        CHECK(talven_rate_slot(codes[r - 2]) == r);
    }
    static const int no_slots[] = {-1, 0, 1, 14, 1000};
    for (size_t i = 0; i < sizeof no_slots / sizeof no_slots[0]; ++i) CHECK(talven_rate_code(no_slots[i]) == NULL);
    static const char* const no_codes[] = {"", "NPG", "npg ", "np", "npgx", "xyz"};
    for (size_t i = 0; i < sizeof no_codes / sizeof no_codes[0]; ++i) CHECK(talven_rate_slot(no_codes[i]) == 0);
    CHECK(talven_rate_slot(NULL) == 0);

    CHECK(strstr(talven_version(), "TALVEN version") != NULL);
}

/* One point, as bbn's options and as talven_params. */
typedef struct exact_case {
    const char* args;     /* options of bbn */
    int32_t baryon_quote; /* the same point for talven_run */
    double baryon;
    double n_nu;
    double tau_n;
    int32_t accuracy;
    const char* code[2]; /* rate factors (NULL: none) */
    double factor[2];
} exact_case;

static void test_runs_match_bbn(void) {
    static const exact_case cases[] = {
        {"", TALVEN_OMEGA_B_H2_CMB, 0.02225, 3.0, 879.5, TALVEN_HIGH, {NULL, NULL}, {0, 0}},
        {"--accuracy reference", TALVEN_OMEGA_B_H2_CMB, 0.02225, 3.0, 879.5, TALVEN_REFERENCE, {NULL, NULL}, {0, 0}},
        {"--eta10 3.7 --n-nu 3.2 --tau-n 878.4 --accuracy reference", TALVEN_ETA10, 3.7, 3.2, 878.4, TALVEN_REFERENCE,
         {NULL, NULL}, {0, 0}},
        {"--eta10 0.5 --n-nu 10 --tau-n 800 --accuracy reference", TALVEN_ETA10, 0.5, 10.0, 800.0, TALVEN_REFERENCE,
         {NULL, NULL}, {0, 0}},
        {"--omega-b-h2 0.0224 --rate-factor dpg=1.1 --rate-factor hag=0.9", TALVEN_OMEGA_B_H2_CMB,
         0.0224, 3.0, 879.5, TALVEN_HIGH, {"dpg", "hag"}, {1.1, 0.9}},
    };
    /* Mass numbers, in the order of y. */
    static const double mass_number[TALVEN_N_NUC] = {1, 1, 2, 3, 3, 4, 7, 7};
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const exact_case* c = &cases[i];
        fprintf(stderr, "case: bbn %s\n", c->args);
        csv_row row;
        CHECK(bbn_csv(c->args, &row));
        talven_params p;
        talven_default_params(&p);
        p.baryon_quote = c->baryon_quote;
        p.baryon = c->baryon;
        p.n_nu = c->n_nu;
        p.tau_n = c->tau_n;
        p.accuracy = c->accuracy;
        char msg[MSG_LEN];
        for (int k = 0; k < 2; ++k)
            if (c->code[k] != NULL) CHECK(talven_set_rate_factor(&p, c->code[k], c->factor[k], msg, sizeof msg) == TALVEN_OK);
        talven_results r;
        memset(&r, 0x5A, sizeof r);
        strcpy(msg, "not cleared");
        CHECK(talven_run(&p, &r, msg, sizeof msg) == TALVEN_OK);
        CHECK_STR(msg, "");
        CHECK_STR(row.status, "ok");
        CHECK_SAME(r.eta10, row.eta10);
        CHECK_SAME(r.omega_b_h2, row.omega_b_h2);
        CHECK_SAME(r.omega_b_h2_run, row.omega_b_h2_run);
        CHECK_SAME(r.n_nu, row.n_nu);
        CHECK_SAME(r.tau_n, row.tau_n);
        CHECK_SAME(r.yp, row.yp);
        CHECK_SAME(r.yp_mass, row.yp_mass);
        CHECK_SAME(r.d_h, row.d_h);
        CHECK_SAME(r.he3_h, row.he3_h);
        CHECK_SAME(r.li7_h, row.li7_h);
        CHECK(r.status == TALVEN_OK);
        CHECK(r.steps > 0 && r.give_ups == 0);
        CHECK_STR(r.stop_text, "");
        /* The abundances in the order of the header: the reported ratios
         * are formed from them, and baryon number is kept. */
        CHECK_SAME(r.yp, 4.0 * r.y[5]);
        CHECK_SAME(r.d_h, r.y[2] / r.y[1]);
        CHECK_SAME(r.he3_h, (r.y[3] + r.y[4]) / r.y[1]);
        CHECK_SAME(r.li7_h, (r.y[6] + r.y[7]) / r.y[1]);
        double baryons = 0.0;
        for (int k = 0; k < TALVEN_N_NUC; ++k) baryons += mass_number[k] * r.y[k];
        CHECK(fabs(baryons - 1.0) < 1e-8);
        /* The true mass fraction is about 0.0013 below 4 y(4He). */
        CHECK(r.yp - r.yp_mass > 0.0010 && r.yp - r.yp_mass < 0.0016);
    }
}

/* ----------------------------------------------------------------- Errors */

/* A bad value in one field, and bbn's message for it. */
typedef struct bad_case {
    const char* field; /* eta10, omega_b_h2, n_nu, tau_n, accuracy, baryon_quote, or a rate code */
    double value;
    const char* message;
} bad_case;

static talven_params bad_point(const bad_case* c) {
    talven_params p;
    talven_default_params(&p);
    if (strcmp(c->field, "eta10") == 0) {
        p.baryon_quote = TALVEN_ETA10;
        p.baryon = c->value;
    } else if (strcmp(c->field, "omega_b_h2") == 0) {
        p.baryon = c->value;
    } else if (strcmp(c->field, "n_nu") == 0) {
        p.n_nu = c->value;
    } else if (strcmp(c->field, "tau_n") == 0) {
        p.tau_n = c->value;
    } else if (strcmp(c->field, "accuracy") == 0) {
        p.accuracy = (int32_t)c->value;
    } else if (strcmp(c->field, "baryon_quote") == 0) {
        p.baryon_quote = (int32_t)c->value;
    } else {
        p.rate_factor[talven_rate_slot(c->field)] = c->value;
    }
    return p;
}

static void test_bad_parameters(void) {
    static const bad_case cases[] = {
        {"eta10", 25.0, "eta10 expects a number from 0.5 to 20, got 25"},
        {"eta10", 0.49999999999999994, "eta10 expects a number from 0.5 to 20, got 0.49999999999999994"},
        {"eta10", NAN, "eta10 expects a number from 0.5 to 20, got nan"},
        {"omega_b_h2", 0.1, "omega_b_h2 expects a number from 0.0018 to 0.0731, got 0.1"},
        {"n_nu", -1.0, "n_nu expects a number from 0 to 10, got -1"},
        {"tau_n", INFINITY, "tau_n expects a number from 800 to 1000, got inf"},
        {"dpg", 0.0, "rate factor dpg expects a number from 0.001 to 1000, got 0"},
        {"tpg", 1000.5, "rate factor tpg expects a number from 0.001 to 1000, got 1000.5"},
        {"accuracy", 2.0, "accuracy expects reference or high"},
        {"baryon_quote", 0.0, "baryon_quote expects TALVEN_ETA10 (1) or TALVEN_OMEGA_B_H2_CMB (2), got 0"},
    };
    talven_context* ctx = NULL;
    char msg[MSG_LEN];
    CHECK(talven_context_create(2, &ctx, msg, sizeof msg) == TALVEN_OK && ctx != NULL);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const bad_case* c = &cases[i];
        fprintf(stderr, "case: %s = %g\n", c->field, c->value);
        char in_scan[MSG_LEN];
        snprintf(in_scan, sizeof in_scan, "points[2]: %s", c->message);
        talven_params points[3];
        points[0] = eta10_point(3.0, 3.0, 879.5);
        talven_default_params(&points[1]);
        points[2] = bad_point(c);

        CHECK(talven_check(&points[2], msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, c->message);

        /* Nothing runs and the results are left as they were. */
        talven_results out[3], untouched[3];
        memset(untouched, 0x5A, sizeof untouched);
        memcpy(out, untouched, sizeof out);
        CHECK(talven_run(&points[2], out, msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, c->message);
        CHECK(talven_context_run(ctx, &points[2], out, msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, c->message);
        CHECK(talven_scan(points, 3, out, 2, msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, in_scan);
        CHECK(talven_context_scan(ctx, points, 3, out, msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, in_scan);
        CHECK(memcmp(out, untouched, sizeof out) == 0);
    }
    talven_context_destroy(ctx);
}

static void test_bad_pointers_and_counts(void) {
    talven_params p[2];
    talven_default_params(&p[0]);
    talven_default_params(&p[1]);
    talven_results out[2];
    char msg[MSG_LEN];
    talven_context* ctx = (talven_context*)&msg; /* must be set to NULL on failure */

    CHECK(talven_default_params(NULL) == TALVEN_BAD_INPUT);
    CHECK(talven_check(NULL, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "par is NULL");
    CHECK(talven_run(NULL, out, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "par is NULL");
    CHECK(talven_run(p, NULL, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "out is NULL");
    CHECK(talven_scan(NULL, 2, out, 1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "points is NULL");
    CHECK(talven_scan(p, 2, NULL, 1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "out is NULL");
    /* A count beyond the arrays is refused before they are read. */
    CHECK(talven_scan(p, (size_t)TALVEN_MAX_POINTS + 1, out, 1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "n expects at most 1000000 points, got 1000001");
    CHECK(talven_scan(p, SIZE_MAX, out, 1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(strncmp(msg, "n expects at most 1000000 points, got ", 38) == 0);
    CHECK(talven_scan(p, 2, out, -1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "threads expects a number from 0 to 1024, got -1");
    CHECK(talven_scan(p, 2, out, TALVEN_MAX_THREADS + 1, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "threads expects a number from 0 to 1024, got 1025");
    /* An empty scan does nothing and succeeds. */
    strcpy(msg, "not cleared");
    CHECK(talven_scan(NULL, 0, NULL, 1, msg, sizeof msg) == TALVEN_OK);
    CHECK_STR(msg, "");

    CHECK(talven_context_create(-1, &ctx, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(ctx == NULL);
    CHECK_STR(msg, "threads expects a number from 0 to 1024, got -1");
    CHECK(talven_context_create(1, NULL, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "ctx is NULL");
    CHECK(talven_context_run(NULL, p, out, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "ctx is NULL");
    CHECK(talven_context_scan(NULL, p, 2, out, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "ctx is NULL");
    talven_context_destroy(NULL);
}

static void test_rate_factor_codes(void) {
    talven_params p, before;
    talven_default_params(&p);
    char msg[MSG_LEN];
    CHECK(talven_set_rate_factor(&p, "hag", 0.9, msg, sizeof msg) == TALVEN_OK);
    CHECK_STR(msg, "");
    CHECK_SAME(p.rate_factor[10], 0.9);
    memcpy(&before, &p, sizeof p);
    static const char* const unknown[] = {"xyz", "", "HAG"};
    for (size_t i = 0; i < sizeof unknown / sizeof unknown[0]; ++i) {
        char want[MSG_LEN];
        snprintf(want, sizeof want,
                 "unknown rate code '%s' (expects one of npg dpg ddn ddp tdn tag hnp hdp hag lpa bnp tpg)", unknown[i]);
        CHECK(talven_set_rate_factor(&p, unknown[i], 2.0, msg, sizeof msg) == TALVEN_BAD_INPUT);
        CHECK_STR(msg, want);
    }
    CHECK(talven_set_rate_factor(&p, NULL, 2.0, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "code is NULL");
    CHECK(talven_set_rate_factor(NULL, "dpg", 2.0, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK_STR(msg, "par is NULL");
    CHECK(memcmp(&p, &before, sizeof p) == 0);
}

/* The message is cut to the caller's buffer, NUL-terminated, and nothing
 * is written past it. */
static void test_message_buffer(void) {
    talven_params p = eta10_point(25.0, 3.0, 879.5);
    talven_results r;
    char buf[64];

    memset(buf, '#', sizeof buf);
    CHECK(talven_check(&p, buf, 0) == TALVEN_BAD_INPUT);
    CHECK(buf[0] == '#');
    CHECK(talven_check(&p, buf, 1) == TALVEN_BAD_INPUT);
    CHECK(buf[0] == '\0' && buf[1] == '#');
    memset(buf, '#', sizeof buf);
    CHECK(talven_run(&p, &r, buf, 6) == TALVEN_BAD_INPUT);
    CHECK_STR(buf, "eta10");
    CHECK(buf[6] == '#');
    CHECK(talven_run(&p, &r, NULL, 100) == TALVEN_BAD_INPUT);
    CHECK(talven_scan(&p, 1, &r, 1, NULL, 0) == TALVEN_BAD_INPUT);

    /* A cut does not split a UTF-8 character: "...code '" is 19 bytes,
     * then the two bytes of U+00F1. */
    talven_params q;
    talven_default_params(&q);
    static const char code[] = "\xc3\xb1";
    memset(buf, '#', sizeof buf);
    CHECK(talven_set_rate_factor(&q, code, 2.0, buf, 21) == TALVEN_BAD_INPUT);
    CHECK(strlen(buf) == 19 && buf[20] == '#');
    CHECK(talven_set_rate_factor(&q, code, 2.0, buf, 22) == TALVEN_BAD_INPUT);
    CHECK(strlen(buf) == 21 && memcmp(buf + 19, code, 2) == 0);

    static const char* const names[] = {"ok", "bad input", "stopped", "I/O error", "out of memory", "internal error"};
    for (int s = 0; s <= 5; ++s) CHECK_STR(talven_status_name(s), names[s]);
    CHECK_STR(talven_status_name(6), "unknown status");
    CHECK_STR(talven_status_name(-1), "unknown status");
    CHECK(TALVEN_OK == 0);
}

/* ------------------------------------------------------------------- Stop */

static void check_stopped(const talven_results* r, const csv_row* row) {
    CHECK(r->status == TALVEN_STOPPED);
    CHECK_STR(r->stop_text, "Baryon");
    CHECK_SAME(r->eta10, row->eta10);
    CHECK_SAME(r->omega_b_h2, row->omega_b_h2);
    CHECK_SAME(r->n_nu, row->n_nu);
    CHECK_SAME(r->tau_n, row->tau_n);
    CHECK(isnan(r->yp) && isnan(r->yp_mass) && isnan(r->d_h) && isnan(r->he3_h) && isnan(r->li7_h));
    for (int k = 0; k < TALVEN_N_NUC; ++k) CHECK(isnan(r->y[k]));
    CHECK(r->steps == 0 && r->give_ups == 0);
}

static void test_stop_point(void) {
    csv_row row;
    CHECK(bbn_csv("--eta10 1.1342080112695854 --accuracy reference", &row));
    CHECK_STR(row.status, "STOP Baryon");
    CHECK_SAME(row.eta10, stop_eta10);

    char msg[MSG_LEN];
    const talven_params stop = eta10_point(stop_eta10, 3.0, 879.5);
    talven_results alone;
    CHECK(talven_run(&stop, &alone, msg, sizeof msg) == TALVEN_STOPPED);
    CHECK_STR(msg, "STOP Baryon");
    check_stopped(&alone, &row);

    /* In a scan the other points keep their results, the very ones each
     * gives alone. */
    talven_params points[4];
    points[0] = eta10_point(3.0, 3.0, 879.5);
    points[1] = stop;
    talven_default_params(&points[2]);
    points[3] = eta10_point(6.0, 4.0, 879.5);
    talven_results out[4];
    CHECK(talven_scan(points, 4, out, 1, msg, sizeof msg) == TALVEN_STOPPED);
    CHECK_STR(msg, "1 of 4 points stopped; the first is points[1] (eta10 = 1.1342080112695854): STOP Baryon");
    CHECK(memcmp(&out[1], &alone, sizeof alone) == 0);
    for (int i = 0; i < 4; ++i) {
        if (i == 1) continue;
        talven_results one;
        CHECK(talven_run(&points[i], &one, msg, sizeof msg) == TALVEN_OK);
        CHECK(out[i].status == TALVEN_OK && out[i].stop_text[0] == '\0');
        CHECK(memcmp(&out[i], &one, sizeof one) == 0);
    }

    /* Two stopped points: the count and the first. */
    points[3] = stop;
    CHECK(talven_scan(points, 4, out, 1, msg, sizeof msg) == TALVEN_STOPPED);
    CHECK_STR(msg, "2 of 4 points stopped; the first is points[1] (eta10 = 1.1342080112695854): STOP Baryon");
    CHECK(memcmp(&out[3], &alone, sizeof alone) == 0);
}

/* --------------------------------------------------------------- Parallel */

/* Points of several N_nu (so that the tables differ), a repeated one (a
 * table found again), the stopping one and one at accuracy high. */
#define N_POINTS 6
static void parallel_points(talven_params* p) {
    talven_default_params(&p[0]);
    p[1] = eta10_point(stop_eta10, 3.0, 879.5);
    p[2] = eta10_point(3.0, 2.5, 879.5);
    p[3] = eta10_point(10.0, 3.0, 850.0);
    talven_default_params(&p[4]);
    p[4].accuracy = TALVEN_HIGH;
    p[4].rate_factor[talven_rate_slot("dpg")] = 1.1;
    p[5] = eta10_point(3.0, 2.5, 879.5);
}

/* One call on a thread of its own. */
typedef struct job {
    talven_context* ctx; /* NULL: talven_run */
    talven_params par;
    talven_results out;
    talven_status status;
} job;

static void* run_job(void* arg) {
    job* j = (job*)arg;
    char msg[MSG_LEN];
    j->status = j->ctx != NULL ? talven_context_run(j->ctx, &j->par, &j->out, msg, sizeof msg)
                               : talven_run(&j->par, &j->out, msg, sizeof msg);
    return NULL;
}

/* Runs jobs[0 .. n-1] at once, one thread each. */
static void run_jobs_at_once(job* jobs, int n) {
    pthread_t t[4];
    for (int i = 0; i < n; ++i) CHECK(pthread_create(&t[i], NULL, run_job, &jobs[i]) == 0);
    for (int i = 0; i < n; ++i) CHECK(pthread_join(t[i], NULL) == 0);
}

static void test_parallel(void) {
    talven_params points[N_POINTS];
    parallel_points(points);
    talven_results one[N_POINTS], many[N_POINTS], ctx_scan[N_POINTS];
    char msg1[MSG_LEN], msg[MSG_LEN];

    /* The same bytes on one thread and on several. */
    CHECK(talven_scan(points, N_POINTS, one, 1, msg1, sizeof msg1) == TALVEN_STOPPED);
    CHECK(one[1].status == TALVEN_STOPPED);
    for (int i = 0; i < N_POINTS; ++i)
        if (i != 1) CHECK(one[i].status == TALVEN_OK);
    CHECK(memcmp(&one[2], &one[5], sizeof one[2]) == 0);
    CHECK(talven_scan(points, N_POINTS, many, 4, msg, sizeof msg) == TALVEN_STOPPED);
    CHECK_STR(msg, msg1);
    CHECK(memcmp(one, many, sizeof one) == 0);

    /* A context gives them too, in a scan and run by run after its tables
     * have been filled by other points. */
    talven_context* ctx = NULL;
    CHECK(talven_context_create(3, &ctx, msg, sizeof msg) == TALVEN_OK);
    CHECK(talven_context_scan(ctx, points, N_POINTS, ctx_scan, msg, sizeof msg) == TALVEN_STOPPED);
    CHECK_STR(msg, msg1);
    CHECK(memcmp(one, ctx_scan, sizeof one) == 0);
    for (int i = N_POINTS - 1; i >= 0; --i) {
        talven_results r;
        CHECK(talven_context_run(ctx, &points[i], &r, msg, sizeof msg) == (i == 1 ? TALVEN_STOPPED : TALVEN_OK));
        CHECK(memcmp(&r, &one[i], sizeof r) == 0);
    }

    /* Two threads in talven_run at once, then two sharing the context. */
    job jobs[2];
    memset(jobs, 0, sizeof jobs);
    jobs[0].par = points[0];
    jobs[1].par = points[3];
    run_jobs_at_once(jobs, 2);
    CHECK(jobs[0].status == TALVEN_OK && memcmp(&jobs[0].out, &one[0], sizeof one[0]) == 0);
    CHECK(jobs[1].status == TALVEN_OK && memcmp(&jobs[1].out, &one[3], sizeof one[3]) == 0);
    memset(jobs, 0, sizeof jobs);
    jobs[0].ctx = ctx;
    jobs[0].par = points[2];
    jobs[1].ctx = ctx;
    jobs[1].par = points[0];
    run_jobs_at_once(jobs, 2);
    CHECK(jobs[0].status == TALVEN_OK && memcmp(&jobs[0].out, &one[2], sizeof one[2]) == 0);
    CHECK(jobs[1].status == TALVEN_OK && memcmp(&jobs[1].out, &one[0], sizeof one[0]) == 0);
    talven_context_destroy(ctx);
}

/* ----------------------------------------------------------------- limits */

/* In a child process as nobody, with at most a few processes: a scan and a
 * context of 64 threads cannot start them, and say so with TALVEN_NO_MEMORY
 * and the reason, after the threads already started are joined (a hang
 * would end the child by SIGALRM). Root is not held to the limit, so this
 * needs root to become nobody; otherwise it is skipped. */
static void test_thread_limit(void) {
    const struct passwd* nobody = geteuid() == 0 ? getpwnam("nobody") : NULL;
    if (nobody == NULL) {
        printf("thread limit: skipped (needs root and the user nobody)\n");
        return;
    }
    const pid_t pid = fork();
    CHECK(pid >= 0);
    if (pid == 0) {
        struct rlimit lim;
        lim.rlim_cur = 8;
        lim.rlim_max = 8;
        alarm(60);
        /* A user of this child alone (an id beyond the system's users, made
         * from its process id), so that no other process, not even another
         * test run at the same time, counts against its limit. */
        const uid_t uid = (uid_t)(200000 + getpid() % 100000);
        if (setrlimit(RLIMIT_NPROC, &lim) != 0 || setgid(nobody->pw_gid) != 0 || setuid(uid) != 0) _exit(3);
        talven_params p[4];
        talven_results out[4];
        char msg[256];
        for (int i = 0; i < 4; ++i) talven_default_params(&p[i]);
        if (talven_scan(p, 4, out, 64, msg, sizeof msg) != TALVEN_NO_MEMORY) _exit(4);
        if (strncmp(msg, "could not start thread ", 23) != 0) _exit(5);
        talven_context* ctx = NULL;
        if (talven_context_create(64, &ctx, msg, sizeof msg) != TALVEN_NO_MEMORY || ctx != NULL) _exit(6);
        if (strncmp(msg, "could not start thread ", 23) != 0) _exit(7);
        /* One thread needs none started: the call still works. */
        _exit(talven_scan(p, 1, out, 1, msg, sizeof msg) == TALVEN_OK ? 0 : 8);
    }
    int status = 0;
    CHECK(waitpid(pid, &status, 0) == pid);
    CHECK(WIFEXITED(status));
    CHECK(WEXITSTATUS(status) == 0);
}

/* A rate set by name: the run of bbn --rates, bit for bit; the set
 * "reference" is the built-in tables; a folder that is not there, or a bad
 * base, is refused with the reader's line and no set. */
static void test_rate_sets(void) {
    char msg[MSG_LEN];
    talven_rate_set* primat = NULL;
    CHECK(talven_rate_set_open("primat-2023", NULL, &primat, msg, sizeof msg) == TALVEN_OK && primat != NULL);
    CHECK_STR(talven_rate_set_name(primat), "primat-2023");
    talven_rate_set* ref = NULL;
    CHECK(talven_rate_set_open("reference", "primat-2023", &ref, msg, sizeof msg) == TALVEN_OK);

    talven_params p = eta10_point(6.0, 3.0, 879.5);
    talven_results plain, with_ref, with_primat;
    CHECK(talven_run(&p, &plain, msg, sizeof msg) == TALVEN_OK);
    p.rates = ref;
    CHECK(talven_run(&p, &with_ref, msg, sizeof msg) == TALVEN_OK);
    CHECK(memcmp(plain.y, with_ref.y, sizeof plain.y) == 0);
    p.rates = primat;
    CHECK(talven_run(&p, &with_primat, msg, sizeof msg) == TALVEN_OK);
    csv_row row;
    CHECK(bbn_csv("--eta10 6 --rates primat-2023 --accuracy reference", &row));
    CHECK_SAME(with_primat.d_h, row.d_h);
    CHECK_SAME(with_primat.yp, row.yp);
    CHECK_SAME(with_primat.li7_h, row.li7_h);
    CHECK(with_primat.d_h != plain.d_h);

    talven_rate_set* none = (talven_rate_set*)&p;
    CHECK(talven_rate_set_open("/nonexistent/rates", NULL, &none, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(none == NULL && strstr(msg, "no rate set of that name and no folder") != NULL);
    CHECK(talven_rate_set_open("/nonexistent/rates", "primat", &none, msg, sizeof msg) == TALVEN_BAD_INPUT);
    CHECK(strstr(msg, "base expects reference or primat-2023") != NULL);
    CHECK(talven_rate_set_open(NULL, NULL, &none, msg, sizeof msg) == TALVEN_BAD_INPUT);
    talven_rate_set_close(ref);
    talven_rate_set_close(primat);
    talven_rate_set_close(NULL);
}

/* ------------------------------------------------------------------- main */

typedef struct group {
    const char* name;
    void (*tests[5])(void);
} group;

int main(int argc, char** argv) {
    static const group groups[] = {
        {"Exact", {test_defaults_and_codes, test_runs_match_bbn, test_rate_sets, test_standard_model_history, NULL}},
        {"Errors", {test_bad_parameters, test_bad_pointers_and_counts, test_rate_factor_codes, test_message_buffer, NULL}},
        {"Stop", {test_stop_point, NULL, NULL, NULL, NULL}},
        {"Parallel", {test_parallel, NULL, NULL, NULL, NULL}},
        {"Limits", {test_thread_limit, NULL, NULL, NULL, NULL}},
    };
    const size_t n_groups = sizeof groups / sizeof groups[0];
    int ran = 0;
    for (size_t g = 0; g < n_groups; ++g) {
        if (argc > 1 && strcmp(argv[1], groups[g].name) != 0) continue;
        ++ran;
        for (int t = 0; t < 5 && groups[g].tests[t] != NULL; ++t) groups[g].tests[t]();
    }
    if (ran == 0) {
        fprintf(stderr, "usage: test_talven [Exact|Errors|Stop|Parallel|Limits]\n");
        return 2;
    }
    printf("%d checks, %d failed\n", n_checks, n_failed);
    return n_failed == 0 ? 0 : 1;
}
