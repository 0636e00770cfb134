// The default run through the public C++ header: Yp as its shortest
// decimal, then in hexadecimal (%a).
#include <charconv>
#include <cstdio>

#include "run/api/talven.hpp"

int main() {
    bbn::Runner runner(1);
    const bbn::PointOutcome o = runner.run({bbn::default_parameters()}).front();
    if (o.stopped) return 1;
    char buf[40];
    const auto end = std::to_chars(buf, buf + sizeof buf, o.results.yp).ptr;
    std::printf("%.*s\n%a\n", static_cast<int>(end - buf), buf, o.results.yp);
    return 0;
}
