// A pool whose threads the system will not all start: the construction ends
// with the library's error after the started workers are joined, never a
// hang or an abort. Provoked by a start function that fails, and by a real
// process limit in a child process (as an unprivileged user: root is not
// held to RLIMIT_NPROC).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "platform/errors.hpp"
#include "platform/thread_pool.hpp"

namespace {

using bbn::ThreadPool;

// Threads 1 .. fail_from - 1 start; thread fail_from fails as a process
// limit makes it fail.
template <unsigned fail_from>
std::thread start_some(unsigned index, std::function<void()> body) {
    if (index >= fail_from) throw std::system_error(EAGAIN, std::generic_category(), "thread");
    return std::thread(std::move(body));
}

TEST(ThreadPoolLimits, AThreadThatCannotStartIsAnErrorAfterTheOthersAreJoined) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int round = 0; round < 20; ++round) {
        try {
            ThreadPool pool(16, &start_some<5>);
            FAIL() << "a pool was made without its threads";
        } catch (const bbn::ResourceError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "could not start thread 6 of 16: Resource temporarily unavailable (a limit on processes or "
                      "memory; try fewer threads)");
        }
    }
    // The first thread already fails: nothing to join.
    EXPECT_THROW(ThreadPool(2, &start_some<1>), bbn::ResourceError);
    // Twenty pools of four started workers each were stopped and joined
    // (a worker left waiting would hang the test or be reported by the
    // thread sanitizer).
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    // A pool that starts works as before.
    ThreadPool ok(4, &start_some<4>);
    std::atomic<int> sum{0};
    ok.for_each(100, [&](std::size_t i) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum.load(), 4950);
}

// The same under a real limit: in a child process as the user nobody with
// at most a few processes, a pool of 64 threads cannot start them all.
TEST(ThreadPoolLimits, AProcessLimitIsAnErrorNotAHang) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to become nobody: the injected failure above covers the path";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    // A user of this process alone (no other process, not even another test
    // run at the same time, counts against its limit): an id beyond the
    // system's users, made from the process id.
    const uid_t uid = static_cast<uid_t>(200000 + ::getpid() % 100000);
    const gid_t gid = nobody->pw_gid;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(60);  // a hang ends the child by SIGALRM
        const rlimit lim{8, 8};
        if (::setrlimit(RLIMIT_NPROC, &lim) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(3);
        try {
            ThreadPool pool(64);
        } catch (const bbn::ResourceError& e) {
            ::_exit(std::string(e.what()).rfind("could not start thread ", 0) == 0 ? 0 : 4);
        } catch (...) {
            ::_exit(5);
        }
        ::_exit(6);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
