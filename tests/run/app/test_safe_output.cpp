// What bbn leaves behind when it is given a bad target, a closed or full
// stream, a signal, a process or memory limit: the inputs untouched, no
// temporary file, no cut result, and one line with status 2 (or the end by
// the signal) instead of a hang or an abort. Every run is a child process
// started here, so that its descriptors, limits and user can be set.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "network/rate_set.hpp"
#include "run/api/rate_folder.hpp"
#include "tests/run/app/program_runner.hpp"

#ifdef BBN_CLI

namespace {

namespace fs = std::filesystem;
using bbn::testing::read_file;

fs::path scratch(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("bbn_safe_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    fs::permissions(p, fs::perms::all);  // an unprivileged child may write here
    return p;
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The temporary files a writer left in a folder.
std::vector<std::string> temporaries_in(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n.rfind(".talven-", 0) == 0 || n.find(".tmp") != std::string::npos) v.push_back(n);
    }
    return v;
}

struct Child {
    pid_t pid = -1;
    int status = 0;   // as waitpid gives it
    std::string err;  // standard error
    bool exited() const { return WIFEXITED(status); }
    int code() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    int signal() const { return WIFSIGNALED(status) ? WTERMSIG(status) : 0; }
};

// Starts exe with args in dir. Standard input is /dev/null and standard
// output dir/stdout.txt unless setup (run in the child before exec)
// changes them; standard error goes to dir/stderr.txt.
Child start(const char* exe, const fs::path& dir, const std::vector<std::string>& args,
            const std::function<void()>& setup = nullptr) {
    Child c;
    c.pid = ::fork();
    if (c.pid != 0) return c;
    if (::chdir(dir.c_str()) != 0) ::_exit(120);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) ::_exit(121);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(in);
    ::close(out);
    ::close(err);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
    if (setup) setup();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(exe, argv.data());
    ::_exit(122);
}

void finish(Child& c, const fs::path& dir) {
    ::waitpid(c.pid, &c.status, 0);
    c.err = read_file((dir / "stderr.txt").string());
}

// Whether the user uid (group gid) may run exe: a build in a folder closed to
// others (a checkout under a private temporary folder) is out of its reach.
bool user_can_run(uid_t uid, gid_t gid, const char* exe) {
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::access(exe, X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Child run(const char* exe, const fs::path& dir, const std::vector<std::string>& args,
          const std::function<void()>& setup = nullptr) {
    Child c = start(exe, dir, args, setup);
    finish(c, dir);
    return c;
}

std::size_t lines_in(const std::string& s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// Every way of naming an input (or the standard output) as the result is
// refused before anything runs: one line naming the file, status 2, and the
// input is as it was.
TEST(SafeOutput, AnInputIsNeverTheResult) {
    struct Case {
        std::vector<std::string> args;
        const char* target;      // the file that must stay as it was
        const char* stdout_to;   // standard output into this file of the folder, or null
        const char* message;
    };
    const Case cases[] = {
        {{"--points", "p.csv", "--evolution", "p.csv"}, "p.csv", nullptr,
         "I/O error on p.csv: is the point list (--points p.csv) of this run; give another name\n"},
        {{"--points", "p.csv", "--evolution", "p_link"}, "p.csv", nullptr,
         "I/O error on p_link: is the point list (--points p.csv) of this run; give another name\n"},
        {{"--points", "p.csv", "--evolution", "p_hard"}, "p.csv", nullptr,
         "I/O error on p_hard: is the point list (--points p.csv) of this run; give another name\n"},
        {{"--mc", "3", "--rate-sigma", "s.txt", "--cmb-table", "s.txt"}, "s.txt", nullptr,
         "I/O error on s.txt: is the uncertainty file (--rate-sigma s.txt) of this run; give another name\n"},
        {{"--scan-eta10", "1:10:10", "--format", "csv", "--evolution", "x.csv"}, "x.csv", "x.csv",
         "I/O error on x.csv: is the standard output of this run; give another name\n"},
        {{"--mc", "3", "--rate-sigma", "s.txt", "--mc-draws", "s.txt"}, "s.txt", nullptr,
         "I/O error on s.txt: is the uncertainty file (--rate-sigma s.txt) of this run; give another name\n"},
        {{"--rates", "rates", "--evolution", "rates/dpg.txt"}, "rates/dpg.txt", nullptr,
         "I/O error on rates/dpg.txt: is a file of the rate set (--rates rates) of this run; give another name\n"},
    };
    for (const Case& c : cases) {
        const fs::path dir = scratch("input");
        put(dir / "p.csv", "eta10\n6\n");
        put(dir / "s.txt", "dpg 0.05\n");
        fs::create_symlink("p.csv", dir / "p_link");
        fs::create_hard_link(dir / "p.csv", dir / "p_hard");
        fs::create_directory(dir / "rates");
        bbn::write_rate_folder(*bbn::reference_rate_set(), (dir / "rates").string());
        const std::string before = read_file((dir / c.target).string());
        const char* to = c.stdout_to;
        const Child r = run(BBN_CLI, dir, c.args, [to] {
            if (to == nullptr) return;
            const int fd = ::open(to, O_WRONLY | O_CREAT | O_APPEND, 0666);
            ::dup2(fd, 1);
        });
        EXPECT_EQ(r.code(), 2) << c.args[1];
        EXPECT_EQ(r.err, c.message);
        if (c.stdout_to == nullptr) {
            EXPECT_EQ(read_file((dir / c.target).string()), before) << c.target;
        }
        EXPECT_TRUE(temporaries_in(dir).empty());
        fs::remove_all(dir);
    }
}

// A directory or a read-only file is found before any run (no rate-source
// line, no processor time spent), and left as it was.
TEST(SafeOutput, ATargetThatCannotBeWrittenIsFoundFirst) {
    const fs::path dir = scratch("first");
    put(dir / "s.txt", "dpg 0.05\n");
    fs::create_directory(dir / "adir");
    put(dir / "ro.csv", "kept\n");
    fs::permissions(dir / "ro.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto t0 = std::chrono::steady_clock::now();
    const Child d = run(BBN_CLI, dir, {"--cmb-table", "adir", "--mc", "5", "--rate-sigma", "s.txt"});
    EXPECT_EQ(d.code(), 2);
    EXPECT_EQ(d.err, "I/O error on adir: Is a directory\n");
    const Child ro = run(BBN_CLI, dir, {"--eta10", "6", "--evolution", "ro.csv"});
    EXPECT_EQ(ro.code(), 2);
    EXPECT_EQ(ro.err, "I/O error on ro.csv: Permission denied (a read-only file is not replaced)\n");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(read_file((dir / "ro.csv").string()), "kept\n");
    EXPECT_EQ(fs::status(dir / "ro.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_TRUE(fs::is_empty(dir / "adir"));
    EXPECT_TRUE(temporaries_in(dir).empty());
    fs::permissions(dir / "ro.csv", fs::perms::owner_all);
    fs::remove_all(dir);
}

// The evolution written through a symbolic link, into a device of one's
// own, and streamed to standard output as a pipe (an unprivileged user may
// not rename into /dev).
TEST(SafeOutput, TheEvolutionGoesWhereTheNamePoints) {
    const fs::path dir = scratch("where");
    put(dir / "real.csv", "old\n");
    fs::permissions(dir / "real.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.csv", dir / "link.csv");
    const Child l = run(BBN_CLI, dir, {"--eta10", "6", "--evolution", "link.csv"});
    EXPECT_EQ(l.code(), 0) << l.err;
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    const std::string evo = read_file((dir / "real.csv").string());
    EXPECT_EQ(evo.rfind("run,time_s,T_K,", 0), 0u);
    EXPECT_GT(lines_in(evo), 100u);
    EXPECT_EQ(fs::status(dir / "real.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (::mknod((dir / "fake_null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const Child n = run(BBN_CLI, dir, {"--eta10", "6", "--evolution", "fake_null"});
        EXPECT_EQ(n.code(), 0) << n.err;
        EXPECT_TRUE(fs::is_character_file(dir / "fake_null"));
    }
    // Standard output a pipe, as the user nobody when we are root.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const passwd* nobody = ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (nobody != nullptr && !user_can_run(nobody->pw_uid, nobody->pw_gid, BBN_CLI)) {
        std::printf("the user nobody cannot reach %s: the pipe is read as root\n", BBN_CLI);
        nobody = nullptr;
    }
    Child s = start(BBN_CLI, dir, {"--eta10", "6", "--format", "csv", "--evolution", "/dev/stdout"}, [&] {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        if (nobody != nullptr && (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) ::_exit(123);
    });
    ::close(fds[1]);
    std::string got;
    char buf[65536];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    finish(s, dir);
    EXPECT_EQ(s.code(), 0) << s.err;
    EXPECT_NE(got.find("run,time_s,T_K,"), std::string::npos);
    EXPECT_NE(got.find("run,eta10,omega_b_h2,"), std::string::npos);
    EXPECT_GT(lines_in(got), 100u);
    EXPECT_TRUE(temporaries_in(dir).empty());
    fs::remove_all(dir);
}

// Files planted under the names a temporary file once had (NAME.tmpPID) are
// neither overwritten nor followed: the child plants them for its own pid
// before it becomes bbn.
TEST(SafeOutput, PlantedTemporaryNamesAreLeftAlone) {
    const fs::path dir = scratch("planted");
    put(dir / "victim", "victim\n");
    const Child r = run(BBN_CLI, dir, {"--scan-eta10", "5:6:2", "--evolution", "e.csv"}, [] {
        const std::string pid = std::to_string(::getpid());
        std::ofstream("e.csv.tmp" + pid) << "planted\n";
        if (::symlink("victim", ("t.dat.tmp" + pid).c_str()) != 0) ::_exit(124);
    });
    EXPECT_EQ(r.code(), 0) << r.err;
    EXPECT_EQ(read_file((dir / "victim").string()), "victim\n");
    EXPECT_EQ(read_file((dir / ("e.csv.tmp" + std::to_string(r.pid))).string()), "planted\n");
    EXPECT_TRUE(fs::is_symlink(dir / ("t.dat.tmp" + std::to_string(r.pid))));
    EXPECT_GT(lines_in(read_file((dir / "e.csv").string())), 100u);
    // A legal name of 250 bytes is not pushed past the limit.
    const std::string long_name = std::string(246, 'e') + ".csv";
    const Child l = run(BBN_CLI, dir, {"--eta10", "6", "--evolution", long_name});
    EXPECT_EQ(l.code(), 0) << l.err;
    EXPECT_TRUE(fs::exists(dir / long_name));
    fs::remove_all(dir);
}

// The signals that end a program and can be caught: the temporary file is
// removed and bbn ends by the same signal, leaving no result file. The
// signal is sent once the temporary file exists; SIGPIPE comes from a
// standard output whose reader is gone, SIGXFSZ from a file size limit.
TEST(SafeOutput, ASignalRemovesTheTemporaryFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        const fs::path dir = scratch("signal");
        int fds[2] = {-1, -1};
        if (sig == SIGPIPE) {
            ASSERT_EQ(::pipe(fds), 0);
        }
        Child c = start(BBN_CLI, dir,
                        {"--scan-eta10", "1:10:1000", "--threads", "2", "--format", "csv", "--evolution", "e.csv"}, [&] {
                            if (sig == SIGPIPE) {
                                ::dup2(fds[1], 1);
                                ::close(fds[0]);
                                ::close(fds[1]);
                            }
                            if (sig == SIGXFSZ) {
                                const rlimit lim{2000000, 2000000};
                                ::setrlimit(RLIMIT_FSIZE, &lim);
                            }
                        });
        if (sig == SIGPIPE) {
            ::close(fds[1]);
            ::close(fds[0]);  // no reader: the first write of the results raises SIGPIPE
        }
        if (sig != SIGPIPE && sig != SIGXFSZ) {
            const auto t0 = std::chrono::steady_clock::now();
            while (temporaries_in(dir).empty() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(temporaries_in(dir).size(), 1u) << "no temporary file to remove for signal " << sig;
            ::kill(c.pid, sig);
        }
        finish(c, dir);
        EXPECT_EQ(c.signal(), sig) << "status " << c.status << " for signal " << sig << ": " << c.err;
        EXPECT_TRUE(temporaries_in(dir).empty()) << "signal " << sig;
        EXPECT_FALSE(fs::exists(dir / "e.csv")) << "signal " << sig;
        fs::remove_all(dir);
    }
}

// A closed standard stream never becomes a result file: a closed standard
// output is an error (status 2) that commits nothing; with a closed
// standard error the table is written whole and alone; a closed standard
// input or a folder as standard input is a read error.
TEST(SafeOutput, ClosedStandardStreamsTakeNoFileTheirPlace) {
    const fs::path dir = scratch("closed");
    const Child out = run(BBN_CLI, dir, {"--scan-eta10", "5:6:2", "--evolution", "e.csv"}, [] { ::close(1); });
    EXPECT_EQ(out.code(), 2);
    EXPECT_EQ(out.err.substr(out.err.rfind('\n', out.err.size() - 2) + 1),
              "I/O error on standard output: Bad file descriptor\n");
    EXPECT_FALSE(fs::exists(dir / "e.csv"));
    put(dir / "s.txt", "dpg 0.05\n");
    const Child draws = run(BBN_CLI, dir, {"--mc", "3", "--rate-sigma", "s.txt", "--mc-draws", "d.csv"},
                            [] { ::close(1); });
    EXPECT_EQ(draws.code(), 2);
    EXPECT_FALSE(fs::exists(dir / "d.csv"));
    if (fs::exists("/dev/full")) {
        const Child full = run(BBN_CLI, dir, {"--eta10", "6", "--evolution", "e.csv"}, [] {
            const int fd = ::open("/dev/full", O_WRONLY);
            ::dup2(fd, 1);
        });
        EXPECT_EQ(full.code(), 2);
        EXPECT_NE(full.err.find("I/O error on standard output: No space left on device"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir / "e.csv"));
    }
    const Child err = run(BBN_CLI, dir, {"--cmb-table", "t.dat", "--grid-ombh2", "0.02:0.023:4", "--grid-dn", "0:1.5:4"},
                          [] { ::close(2); });
    EXPECT_EQ(err.code(), 0);
    const std::string table = read_file((dir / "t.dat").string());
    EXPECT_EQ(table.rfind("# Primordial helium-4 and deuterium for CMB codes", 0), 0u);
    EXPECT_EQ(table.find("Rk-0"), std::string::npos);
    const Child in = run(BBN_CLI, dir, {"--points", "-"}, [] { ::close(0); });
    EXPECT_EQ(in.code(), 2);
    EXPECT_EQ(in.err, "bbn: standard input: could not be read: Bad file descriptor\n");
    const std::string d = dir.string();
    const Child folder = run(BBN_CLI, dir, {"--points", "-"}, [d] {
        const int fd = ::open(d.c_str(), O_RDONLY);
        ::dup2(fd, 0);
    });
    EXPECT_EQ(folder.code(), 2);
    EXPECT_EQ(folder.err, "bbn: standard input: could not be read: Is a directory\n");
    // single_run's evolution files do not take standard output's place.
    const Child single = run(BBN_SINGLE_RUN, dir, {}, [] { ::close(1); });
    EXPECT_EQ(single.code(), 2);
    const std::string mfrac = read_file((dir / "mfrac00.dat").string());
    EXPECT_EQ(mfrac.find("Physical constants"), std::string::npos);
    EXPECT_EQ(mfrac.find("Yp"), std::string::npos);
    EXPECT_TRUE(temporaries_in(dir).empty());
    fs::remove_all(dir);
}

// bbn under a process limit it cannot start its threads in: one line and
// status 2, not SIGABRT; the evolution's temporary file is gone.
TEST(SafeOutput, AProcessLimitIsOneLineAndStatusTwo) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody (root is not held to the limit)";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const fs::path dir = scratch("nproc");
    // A user of this child alone, so that no other process of the machine
    // (another test run at the same time) counts against its limit.
    const uid_t uid = static_cast<uid_t>(200000 + ::getpid() % 100000);
    if (!user_can_run(uid, nobody->pw_gid, BBN_CLI)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "an unprivileged user cannot reach " << BBN_CLI << " (a folder above it is closed to others)";
    }
    const Child r = run(BBN_CLI, dir, {"--threads", "64", "--scan-eta10", "5:6:2", "--evolution", "e.csv"}, [&] {
        const rlimit lim{16, 16};
        if (::setrlimit(RLIMIT_NPROC, &lim) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(uid) != 0)
            ::_exit(125);
    });
    ASSERT_TRUE(r.exited()) << "ended by signal " << r.signal();
    EXPECT_EQ(r.code(), 2);
    EXPECT_EQ(lines_in(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("bbn: could not start thread ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir / "e.csv"));
    EXPECT_TRUE(temporaries_in(dir).empty());
    fs::remove_all(dir);
}

#if !defined(BBN_INSTRUMENTED)
// Under an address-space limit (the sanitizers need more than any limit
// leaves), from too small for one thread to enough for several: every run
// either ends normally or with one line and status 2, never an abort, and
// leaves no temporary file or cut result.
TEST(SafeOutput, AMemoryLimitIsOneLineAndStatusTwo) {
    const fs::path dir = scratch("memory");
    int failures = 0;
    for (rlim_t mb : {8, 10, 14, 30, 60, 100, 200}) {
        const Child r = run(BBN_CLI, dir, {"--scan-eta10", "5:6:3", "--evolution", "e.csv"}, [mb] {
            const rlimit lim{mb << 20, mb << 20};
            ::setrlimit(RLIMIT_AS, &lim);
        });
        ASSERT_TRUE(r.exited()) << mb << " MB: ended by signal " << r.signal();
        EXPECT_TRUE(r.code() == 0 || r.code() == 2) << mb << " MB: " << r.code();
        if (r.code() == 2) {
            ++failures;
            EXPECT_TRUE(r.err == "bbn: out of memory\n" || r.err.rfind("bbn: could not start thread ", 0) == 0)
                << mb << " MB: " << r.err;
            EXPECT_FALSE(fs::exists(dir / "e.csv")) << mb << " MB";
        }
        EXPECT_TRUE(temporaries_in(dir).empty()) << mb << " MB";
        fs::remove(dir / "e.csv");
    }
    EXPECT_GT(failures, 0);
}
#endif

#ifdef BBN_CLI_ALLOC_FAULT
// An allocation that fails, injected at allocations spread over a whole
// scan on two threads (from the reading of the arguments to the writing of
// the last row): each run ends normally (an allocation failed in a place
// that recovers) or with "bbn: out of memory" and status 2, and never
// leaves a temporary file or a cut result. At least the late ones fail.
TEST(SafeOutput, AnAllocationThatFailsIsOneLineAndStatusTwo) {
    const fs::path dir = scratch("alloc");
    int failed = 0;
    std::vector<long> at;
    for (long n = 0; n < 30; ++n) at.push_back(n);
    for (double n = 30; n < 3e5; n *= 1.35) at.push_back(static_cast<long>(n));
    for (long n : at) {
        const Child r = run(BBN_CLI_ALLOC_FAULT, dir, {"--scan-eta10", "5:6:3", "--threads", "2", "--evolution", "e.csv"},
                            [n] { ::setenv("BBN_FAIL_ALLOCATION", std::to_string(n).c_str(), 1); });
        ASSERT_TRUE(r.exited()) << "allocation " << n << ": ended by signal " << r.signal() << "\n" << r.err;
        ASSERT_TRUE(r.code() == 0 || r.code() == 2) << "allocation " << n << ": status " << r.code() << "\n" << r.err;
        if (r.code() == 2) {
            ++failed;
            EXPECT_EQ(r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1), "bbn: out of memory\n")
                << "allocation " << n;
            EXPECT_FALSE(fs::exists(dir / "e.csv")) << "allocation " << n;
        }
        EXPECT_TRUE(temporaries_in(dir).empty()) << "allocation " << n;
        fs::remove(dir / "e.csv");
    }
    EXPECT_GT(failed, static_cast<int>(at.size()) / 2);
    fs::remove_all(dir);
}
#endif

}  // namespace

#endif
