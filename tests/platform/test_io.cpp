#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/io.hpp"

namespace {

namespace fs = std::filesystem;
using namespace bbn;

fs::path scratch_dir(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("bbn_io_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

TEST(IoDeathTest, StopPrintsItsTextAndFails) {
    EXPECT_EXIT(io::stop("Baryon"), ::testing::ExitedWithCode(1), "^STOP Baryon\n$");
}

TEST(IoDeathTest, FileThatCannotBeCreatedEndsWithStatusTwo) {
    const fs::path dir = scratch_dir("dir");
    fs::create_directory(dir / "bbn_heli.dat");  // a directory of that name
    const std::string name = (dir / "bbn_heli.dat").string();
    static io::TextFile file;
    EXPECT_EXIT(io::connect(file, name.c_str()), ::testing::ExitedWithCode(2), "bbn_heli.dat: Is a directory");
    fs::remove_all(dir);
}

TEST(IoDeathTest, FullDeviceIsReportedAtTheLatestOnFlush) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    static io::TextFile file;
    EXPECT_EXIT(
        {
            io::connect(file, "/dev/full");
            io::write_line(file, "  1.0000E+00");
            io::finish();
        },
        ::testing::ExitedWithCode(2), "/dev/full: No space left on device");
}

TEST(Io, FileIsTruncatedOnConnectAndKeepsItsLines) {
    const fs::path dir = scratch_dir("trunc");
    const std::string name = (dir / "mfrac00.dat").string();
    {
        std::ofstream old(name);
        old << "stale line\nanother\n";
    }
    static io::TextFile file;  // stays connected for the life of the process
    io::connect(file, name.c_str());
    io::write_line(file, " 1.0000D+00");
    io::write_line(file, "");
    io::finish();
    std::ifstream in(name);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, " 1.0000D+00\n\n");
    fs::remove_all(dir);
}

TEST(Io, CpuTimeAdvancesWithWork) {
    const float t0 = io::cpu_time();
    volatile double sink = 0.0;
    for (int i = 0; i < 20000000; ++i) sink = sink + 1e-9 * i;
    const float t1 = io::cpu_time();
    EXPECT_GT(t1, t0);
    EXPECT_GE(t0, 0.0f);
}

}  // namespace
