// The shape of the library as a caller relies on it: no writable data of its
// own (so runs cannot meet through it), no way out of the caller's process,
// and an integrator that knows nothing of the network.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> command_lines(const std::string& cmd) {
    std::vector<std::string> lines;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return lines;
    char buf[4096];
    std::string cur;
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        cur += buf;
        if (!cur.empty() && cur.back() == '\n') {
            cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        }
    }
    pclose(p);
    return lines;
}

bool have_nm() { return std::system("command -v nm >/dev/null 2>&1") == 0; }

TEST(Structure, TheLibraryHasNoWritableDataOfItsOwn) {
    if (!have_nm()) GTEST_SKIP() << "nm is not installed: the check was NOT made";
#ifdef BBN_INSTRUMENTED
    GTEST_SKIP() << "a sanitizer build adds data of its own: checked in the plain build";
#endif
    std::vector<std::string> lines = command_lines(std::string("nm -C '") + BBN_LIBRARY + "'");
    ASSERT_GT(lines.size(), 100u) << "nm gave no symbols";
    const auto cr_lines = command_lines(std::string("nm -C '") + BBN_CRMATH_LIBRARY + "'");
    ASSERT_GT(cr_lines.size(), 10u) << "nm gave no symbols of the elementary functions";
    lines.insert(lines.end(), cr_lines.begin(), cr_lines.end());
    // Symbols in .bss and .data (B, b, D, d) that are the project's own; the
    // type information and tables of virtual functions the compiler writes
    // for templates of the standard library are read-only after loading.
    std::vector<std::string> found;
    for (const auto& l : lines) {
        // "ADDRESS TYPE NAME"
        const std::size_t sp = l.find(' ');
        if (sp == std::string::npos || sp + 3 > l.size() || l[sp + 2] != ' ') continue;
        const char type = l[sp + 1];
        if (type != 'B' && type != 'b' && type != 'D' && type != 'd') continue;
        const std::string name = l.substr(sp + 3);
        if (name.rfind("typeinfo for ", 0) == 0 || name.rfind("vtable for ", 0) == 0) continue;
        found.push_back(name);
    }
    EXPECT_TRUE(found.empty()) << "writable data: " << (found.empty() ? "" : found.front()) << " and "
                               << (found.empty() ? 0 : found.size() - 1) << " more";
}

TEST(Structure, TheLibraryNeverEndsTheProcess) {
    if (!have_nm()) GTEST_SKIP() << "nm is not installed: the check was NOT made";
    std::vector<std::string> lines = command_lines(std::string("nm -u '") + BBN_LIBRARY + "' 2>/dev/null");
    // The list is the library's: it throws its own exceptions, so it needs
    // the runtime's __cxa_throw (an empty list from a wrong path would pass
    // any check).
    bool throws = false;
    for (const auto& l : lines) throws = throws || (l.size() >= 11 && l.compare(l.size() - 11, 11, "__cxa_throw") == 0);
    ASSERT_TRUE(throws) << "nm -u gave no list of the library's undefined symbols (" << lines.size() << " lines)";
    const auto cr_lines = command_lines(std::string("nm -u '") + BBN_CRMATH_LIBRARY + "' 2>/dev/null");
    ASSERT_FALSE(cr_lines.empty()) << "nm -u gave nothing for the elementary functions";
    lines.insert(lines.end(), cr_lines.begin(), cr_lines.end());
    for (const auto& l : lines) {
        std::string name = l.substr(l.find_last_of(' ') + 1);
        for (const char* banned : {"exit", "_Exit", "_exit", "abort", "quick_exit"})
            EXPECT_NE(name, banned) << "the library calls " << banned;
    }
}

// The plain versions that the tests compare the fast routines with live in
// the test-support library, not in what a user links.
TEST(Structure, TheLibraryHoldsNoReferenceVersion) {
    if (!have_nm()) GTEST_SKIP() << "nm is not installed: the check was NOT made";
    const std::vector<std::string> lines = command_lines(std::string("nm -C --defined-only '") + BBN_LIBRARY + "'");
    ASSERT_GT(lines.size(), 100u) << "nm gave no symbols";
    for (const auto& l : lines) {
        for (const char* name : {"bbn::reference::", "bbn::pen_rad(", "bbn::leqs(", "bbn::fprim(", "bbn::d115bd(",
                                 "bbn::spence_g(", "bbn::sirlin_g(", "bbn::gferminp(", "choose_order_plain"})
            EXPECT_EQ(l.find(name), std::string::npos) << l;
    }
}

// Every #include "..." of the sources of one folder.
std::vector<std::string> project_includes(const std::string& folder) {
    std::vector<std::string> inc;
    for (const auto& e : fs::directory_iterator(fs::path(BBN_SOURCE_DIR) / folder)) {
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);) {
            const std::size_t hash = l.find_first_not_of(" \t");
            if (hash == std::string::npos || l.compare(hash, 8, "#include") != 0) continue;
            const std::size_t open = l.find('"', hash);
            const std::size_t close = open == std::string::npos ? open : l.find('"', open + 1);
            if (close == std::string::npos) continue;
            inc.push_back(e.path().filename().string() + ": " + l.substr(open + 1, close - open - 1));
        }
    }
    return inc;
}

// Each folder may include only folders before it in the chain
// crmath, platform, params, numlib, thermo, weak, network, gear, then the
// three layers of run: the pipeline core, the API over it, and the
// applications (the correctly rounded elementary functions come first: they
// stand in for the C library's).
TEST(Structure, DependenciesRunOneWay) {
    const std::vector<std::string> chain = {"crmath",  "platform", "params", "numlib", "thermo",
                                            "weak",    "network",  "gear",   "run/pipeline", "run/api", "run/app"};
    // The integrator is generic: it may not see the network, which comes
    // before it only so that run can join the two.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (const auto& inc : project_includes(chain[i])) {
            const std::string target = inc.substr(inc.find(": ") + 2);
            // A layer of run is named by its two path components.
            const std::size_t cut = target.compare(0, 4, "run/") == 0 ? target.find('/', 4) : target.find('/');
            const std::string folder = target.substr(0, cut);
            std::size_t j = 0;
            while (j < chain.size() && chain[j] != folder) ++j;
            ASSERT_LT(j, chain.size()) << chain[i] << "/" << inc;
            EXPECT_LE(j, i) << chain[i] << "/" << inc << " reaches forward";
            if (chain[i] == "gear") {
                EXPECT_TRUE(folder == "crmath" || folder == "platform" || folder == "numlib" || folder == "gear") << inc;
            }
        }
    }
}

// The project headers a header includes ("..." lines), in order.
std::vector<std::string> includes_of(const std::string& header) {
    std::vector<std::string> inc;
    std::ifstream in(fs::path(BBN_SOURCE_DIR) / header);
    for (std::string l; std::getline(in, l);) {
        const std::size_t hash = l.find_first_not_of(" \t");
        if (hash == std::string::npos || l.compare(hash, 8, "#include") != 0) continue;
        const std::size_t open = l.find('"', hash);
        const std::size_t close = open == std::string::npos ? open : l.find('"', open + 1);
        if (close != std::string::npos) inc.push_back(l.substr(open + 1, close - open - 1));
    }
    return inc;
}

// The public header reaches, through every header it includes, only the
// headers of the interface (run/api) and the fixed-size arrays of its
// records: no record of the pipeline, no program.
TEST(Structure, ThePublicHeaderIncludesOnlyInterfaceHeaders) {
    const std::string top = "run/api/talven.hpp";
    ASSERT_TRUE(fs::exists(fs::path(BBN_SOURCE_DIR) / top));
    std::vector<std::string> todo{top};
    std::vector<std::string> seen;
    while (!todo.empty()) {
        const std::string h = todo.back();
        todo.pop_back();
        bool known = false;
        for (const std::string& s : seen) known = known || s == h;
        if (known) continue;
        seen.push_back(h);
        const bool interface = h.rfind("run/api/", 0) == 0 || h == "platform/array.hpp";
        EXPECT_TRUE(interface) << h << " is reached from " << top;
        EXPECT_NE(h, "run/api/bbn_api.hpp") << "the pipeline's entry points are reached from " << top;
        for (const std::string& inc : includes_of(h)) todo.push_back(inc);
    }
    EXPECT_GE(seen.size(), 8u);
}

// The bindings take what they need from the interface, not from the
// command line of the bbn program.
TEST(Structure, TheBindingsIncludeNoProgram) {
    for (const char* f : {"bindings/c/talven.cpp", "bindings/python/talven_module.cpp"})
        for (const std::string& inc : includes_of(f)) EXPECT_NE(inc.rfind("run/app/", 0), 0u) << f << ": " << inc;
}

// The tests follow one layout: a folder of tests/ per source folder (the
// three layers of run/ included), and every file of tests test_NAME.cpp.
TEST(Structure, TestsMirrorTheSourceFoldersWithOneNamingPattern) {
    const fs::path root(BBN_SOURCE_DIR);
    for (const char* folder : {"crmath", "platform", "params", "numlib", "thermo", "weak", "network", "gear",
                               "run/pipeline", "run/api", "run/app"})
        EXPECT_TRUE(fs::is_directory(root / "tests" / folder)) << "no tests/" << folder;
    for (const auto& e : fs::recursive_directory_iterator(root / "tests")) {
        if (!e.is_regular_file() || e.path().extension() != ".cpp") continue;
        std::ifstream in(e.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find("\nTEST(") == std::string::npos && text.find("\nTEST_F(") == std::string::npos) continue;
        EXPECT_EQ(e.path().filename().string().rfind("test_", 0), 0u) << e.path();
    }
}

}  // namespace
