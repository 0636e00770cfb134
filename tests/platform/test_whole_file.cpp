// The result-file writer: what it refuses before any line is written, how it
// writes through links and into devices, and what it leaves behind on the
// way out (nothing but the committed file).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/errors.hpp"
#include "platform/io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace bbn;

fs::path scratch(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("bbn_whole_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

io::FileId id_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return io::FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Every target refused when the writer is made, before a line is written:
// the message names the file as given, the old file is untouched and the
// folder holds nothing new.
TEST(WholeFile, RefusesInputsDirectoriesAndReadOnlyFilesAtOnce) {
    const fs::path dir = scratch("refuse");
    put(dir / "p.csv", "eta10\n6\n");
    put(dir / "ro.csv", "kept\n");
    fs::permissions(dir / "ro.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(dir / "adir");
    fs::create_symlink("p.csv", dir / "to_input");
    fs::create_hard_link(dir / "p.csv", dir / "input_too");
    const std::vector<io::GuardedFile> guarded = {{id_of(dir / "p.csv"), "the point list (--points p.csv)"}};
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"p.csv", "is the point list (--points p.csv) of this run; give another name"},
        {"to_input", "is the point list (--points p.csv) of this run; give another name"},
        {"input_too", "is the point list (--points p.csv) of this run; give another name"},
        {"adir", "Is a directory"},
        {"ro.csv", "Permission denied (a read-only file is not replaced)"},
        {"no_folder/t.dat", "No such file or directory"},
    };
    const std::vector<std::string> before = names_in(dir);
    for (const Case& c : cases) {
        const std::string name = (dir / c.name).string();
        try {
            io::WholeFile f(name, guarded);
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const IoError& e) {
            EXPECT_EQ(e.file(), name);
            EXPECT_EQ(e.reason(), c.reason) << c.name;
            EXPECT_EQ(std::string(e.what()), "I/O error on " + name + ": " + c.reason);
        }
    }
    EXPECT_EQ(names_in(dir), before);
    EXPECT_EQ(contents(dir / "p.csv"), "eta10\n6\n");
    EXPECT_EQ(contents(dir / "ro.csv"), "kept\n");
    EXPECT_EQ(fs::status(dir / "ro.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir / "ro.csv", fs::perms::owner_all);
    fs::remove_all(dir);
}

// A symbolic link is written through: the link stays a link, its target
// gets the lines with the mode it had; a dangling link creates its target.
// A file with two hard links is replaced in place, so both names see it.
TEST(WholeFile, WritesThroughLinksKeepingTheMode) {
    const fs::path dir = scratch("links");
    put(dir / "real.csv", "old\n");
    fs::permissions(dir / "real.csv", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.csv", dir / "link.csv");
    fs::create_symlink("sub/made.csv", dir / "dangling");
    fs::create_directory(dir / "sub");
    put(dir / "h1", "old\n");
    fs::create_hard_link(dir / "h1", dir / "h2");
    for (const char* name : {"link.csv", "dangling", "h2"}) {
        io::WholeFile f((dir / name).string());
        f.write_line("new");
        f.commit();
    }
    EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
    EXPECT_EQ(contents(dir / "real.csv"), "new\n");
    EXPECT_EQ(fs::status(dir / "real.csv").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(contents(dir / "sub" / "made.csv"), "new\n");
    EXPECT_EQ(id_of(dir / "h1"), id_of(dir / "h2"));
    EXPECT_EQ(contents(dir / "h1"), "new\n");
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"dangling", "h1", "h2", "link.csv", "real.csv", "sub"}));
    fs::remove_all(dir);
}

// A device is written as it is and stays a device: /dev/null, and a
// character device of one's own (as root) that a rename would have turned
// into a regular file.
TEST(WholeFile, DevicesAreWrittenNotReplaced) {
    {
        io::WholeFile f("/dev/null");
        EXPECT_EQ(f.temporary_name(), "/dev/null");
        f.write_line("dropped");
        f.commit();
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    const fs::path dir = scratch("device");
    if (::mknod((dir / "fake_null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod needs root: only /dev/null was checked";
    {
        io::WholeFile f((dir / "fake_null").string());
        f.write_line("dropped");
        f.commit();
    }
    EXPECT_TRUE(fs::is_character_file(dir / "fake_null"));
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"fake_null"}));
    fs::remove_all(dir);
}

// The temporary file: beside the target under a short name of its own
// (a 250-byte name, legal, still gets one), created exclusively so that
// files planted under the old predictable names stay as they were, gone
// once committed or abandoned.
TEST(WholeFile, TemporaryIsShortFreshAndRemoved) {
    const fs::path dir = scratch("tmp");
    const std::string long_name = std::string(250, 'e') + ".csv";
    ASSERT_LE(long_name.size(), 255u);
    put(dir / "victim", "victim\n");
    fs::create_symlink("victim", dir / ("t.dat.tmp" + std::to_string(::getpid())));
    put(dir / ("e.csv.tmp" + std::to_string(::getpid())), "planted\n");
    for (const std::string& name : {long_name, std::string("t.dat"), std::string("e.csv")}) {
        io::WholeFile f((dir / name).string());
        const fs::path tmp = f.temporary_name();
        EXPECT_EQ(tmp.parent_path(), dir);
        EXPECT_LE(tmp.filename().string().size(), 16u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(tmp)));
        f.write_line("row");
        f.commit();
        EXPECT_FALSE(fs::exists(fs::symlink_status(tmp)));
        EXPECT_EQ(contents(dir / name), "row\n");
    }
    {
        io::WholeFile abandoned((dir / "cut.csv").string());
        abandoned.write_line("half");
        EXPECT_TRUE(fs::exists(abandoned.temporary_name()));
    }
    EXPECT_FALSE(fs::exists(dir / "cut.csv"));
    EXPECT_EQ(contents(dir / "victim"), "victim\n");
    EXPECT_EQ(contents(dir / ("e.csv.tmp" + std::to_string(::getpid()))), "planted\n");
    EXPECT_EQ(names_in(dir).size(), 6u);  // the three results, the victim and the two planted names
    fs::remove_all(dir);
}

// A file that cannot be written to its end (a size limit, in a child
// process that ignores SIGXFSZ so that the write fails with EFBIG) is
// reported under its own name and leaves nothing.
TEST(WholeFile, AFailedWriteLeavesNothing) {
    const fs::path dir = scratch("efbig");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const std::string name = (dir / "big.csv").string();
        try {
            io::WholeFile f(name);
            for (int i = 0; i < 10000; ++i) f.write_line("0123456789012345678901234567890123456789");
            f.commit();
        } catch (const IoError& e) {
            ::_exit(e.file() == name && e.reason() == std::strerror(EFBIG) ? 0 : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(names_in(dir).empty());
    fs::remove_all(dir);
}

// The registry that signal handlers empty: it names the live temporaries
// and removes them with unlink alone; a dropped slot is forgotten.
TEST(WholeFile, TheRegistryRemovesWhatIsStillOpen) {
    const fs::path dir = scratch("registry");
    io::TempRegistry temps;
    io::WholeFile kept((dir / "a.csv").string(), {}, &temps);
    {
        io::WholeFile done((dir / "b.csv").string(), {}, &temps);
        done.write_line("b");
        done.commit();
    }
    kept.write_line("a");
    ASSERT_TRUE(fs::exists(kept.temporary_name()));
    temps.remove_all();
    EXPECT_FALSE(fs::exists(kept.temporary_name()));
    EXPECT_EQ(contents(dir / "b.csv"), "b\n");
    // Full, it says so and keeps nothing.
    io::TempRegistry small;
    for (int i = 0; i < io::TempRegistry::slots; ++i) EXPECT_EQ(small.add("x" + std::to_string(i)), i);
    EXPECT_EQ(small.add("one too many"), -1);
    small.drop(3);
    EXPECT_EQ(small.add("again"), 3);
    EXPECT_EQ(small.add(std::string(io::TempRegistry::path_max, 'p')), -1);
    fs::remove_all(dir);
}

// A closed descriptor is taken by /dev/null so that the next file opened
// does not become standard output; writing there still fails, as on a
// closed descriptor.
TEST(WholeFile, ClosedStandardStreamsAreHeldByDevNull) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(0);
        ::close(1);
        const unsigned closed = io::guard_standard_streams();
        if (closed != 3u) ::_exit(3);
        if (::write(1, "x", 1) != -1 || errno != EBADF) ::_exit(4);
        char c;
        if (::read(0, &c, 1) != -1 || errno != EBADF) ::_exit(5);
        if (::write(2, "", 0) != 0) ::_exit(6);
        const int fd = ::open("/dev/null", O_RDONLY);
        ::_exit(fd > 2 && io::guard_standard_streams() == 0 ? 0 : 7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A read error keeps its reason: a directory read as a file, and a
// descriptor that is not open for reading.
TEST(WholeFile, InputFilesKeepTheReasonOfAFailedRead) {
    const fs::path dir = scratch("input");
    io::InputFile d(dir.string());
    std::string line;
    EXPECT_FALSE(std::getline(d.stream(), line));
    EXPECT_EQ(d.error(), EISDIR);
    put(dir / "p.csv", "eta10\n6\n");
    io::InputFile f((dir / "p.csv").string());
    EXPECT_TRUE(std::getline(f.stream(), line));
    EXPECT_EQ(line, "eta10");
    EXPECT_EQ(f.error(), 0);
    io::FileId id{};
    EXPECT_TRUE(f.id(id));
    EXPECT_EQ(id, id_of(dir / "p.csv"));
    try {
        io::InputFile missing((dir / "none.csv").string());
        ADD_FAILURE() << "a missing file was opened";
    } catch (const IoError& e) {
        EXPECT_EQ(e.reason(), std::strerror(ENOENT));
    }
    fs::remove_all(dir);
}

}  // namespace
