#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// A fresh folder of its own for one test of this process.
fs::path scratch_dir(const char* name) {
    fs::path p = fs::temp_directory_path() / (std::string("bbn_io_") + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Io, StopCarriesItsTextAndLines) {
    const StopError bare("Baryon");
    EXPECT_EQ(bare.text(), "Baryon");
    EXPECT_STREQ(bare.what(), "STOP Baryon");
    EXPECT_TRUE(bare.lines().empty());
    const StopError with_lines("ABEND in KERSET", {" first", "", " third"});
    EXPECT_EQ(with_lines.text(), "ABEND in KERSET");
    EXPECT_STREQ(with_lines.what(), "STOP ABEND in KERSET");
    EXPECT_EQ(with_lines.lines(), (std::vector<std::string>{" first", "", " third"}));
    // A stop is a runtime error to a caller that catches those.
    try {
        throw StopError("Baryon");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "STOP Baryon");
    }
}

TEST(Io, IoErrorNamesTheFileAndTheSystemsReason) {
    const IoError e("mfrac00.dat", ENOSPC);
    EXPECT_EQ(e.file(), "mfrac00.dat");
    EXPECT_EQ(e.reason(), "No space left on device");
    EXPECT_STREQ(e.what(), "I/O error on mfrac00.dat: No space left on device");
    const IoError s("standard output", EISDIR);
    EXPECT_EQ(s.file(), "standard output");
    EXPECT_EQ(s.reason(), "Is a directory");
}

TEST(Io, FileThatCannotBeCreatedThrows) {
    const fs::path dir = scratch_dir("dir");
    fs::create_directory(dir / "bbn_heli.dat");  // a directory of that name
    const std::string name = (dir / "bbn_heli.dat").string();
    io::TextFile file;
    try {
        file.connect(name);
        ADD_FAILURE() << "connect to a directory did not fail";
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), name);
        EXPECT_EQ(e.reason(), "Is a directory");
        EXPECT_EQ(std::string(e.what()), "I/O error on " + name + ": Is a directory");
    }
    EXPECT_FALSE(file.connected());
    // A missing folder is reported the same way, with its own reason.
    const std::string missing = (dir / "no_such_folder" / "mfrac00.dat").string();
    try {
        file.connect(missing);
        ADD_FAILURE() << "connect in a missing folder did not fail";
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), missing);
        EXPECT_EQ(e.reason(), "No such file or directory");
    }
    EXPECT_FALSE(file.connected());
    fs::remove_all(dir);
}

// A line too short to leave the buffer is refused by the device when it is
// flushed at the latest.
TEST(Io, FullDeviceIsReportedAtTheLatestOnFlush) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    io::TextFile file;
    file.connect("/dev/full");
    EXPECT_TRUE(file.connected());
    EXPECT_EQ(file.name(), "/dev/full");
    bool thrown = false;
    try {
        file.write_line("  1.0000E+00");
        file.flush();
    } catch (const IoError& e) {
        thrown = true;
        EXPECT_EQ(e.file(), "/dev/full");
        EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_TRUE(thrown);
}

// close() flushes too, and reports what the device refused; the file is
// closed all the same.
TEST(Io, FullDeviceIsReportedOnClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    io::TextFile file;
    file.connect("/dev/full");
    bool thrown = false;
    try {
        file.write_line(" 1.0000D+00");
        file.close();
    } catch (const IoError& e) {
        thrown = true;
        EXPECT_EQ(e.file(), "/dev/full");
        EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(file.connected());
    EXPECT_NO_THROW(file.close());  // nothing left to close
}

TEST(Io, StreamConsoleReportsItsStreamByName) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    std::FILE* fp = std::fopen("/dev/full", "w");
    ASSERT_NE(fp, nullptr);
    io::StreamConsole console(fp, "standard error");
    bool thrown = false;
    try {
        console.line(" ***** ORVA LIBRARY ERROR CONDITION D209.1");
        console.flush();
    } catch (const IoError& e) {
        thrown = true;
        EXPECT_EQ(e.file(), "standard error");
        EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_TRUE(thrown);
    std::fclose(fp);
}

TEST(Io, StreamConsoleWritesLinesInOrder) {
    const fs::path dir = scratch_dir("stream");
    const fs::path name = dir / "console.txt";
    std::FILE* fp = std::fopen(name.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    {
        io::StreamConsole console(fp, "standard output");
        console.line(" QUELMAR LIBRARY ERROR. ");
        console.line("");
        io::console_free(console, "Baryon");
        io::console_free(console, "");
        console.flush();
        EXPECT_EQ(contents(name), " QUELMAR LIBRARY ERROR. \n\n Baryon\n\n");
    }
    std::fclose(fp);  // the console does not own its stream
    fs::remove_all(dir);
}

// Standard output itself, in a child process whose standard output is the
// full device: the flush reports it under its name. The child's status says
// what it saw (0: the expected error).
TEST(IoDeathTest, FlushingAFullStandardOutputThrows) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            if (std::freopen("/dev/full", "w", stdout) == nullptr) std::_Exit(3);
            std::fputs(" 1.0000D+00\n", stdout);
            try {
                io::flush_stdout();
            } catch (const IoError& e) {
                std::_Exit(e.file() == "standard output" && e.reason() == "No space left on device" ? 0 : 4);
            }
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Io, CaptureAndNullConsoles) {
    io::CaptureConsole capture;
    capture.line(" a");
    io::console_free(capture, "Baryon conservation");
    io::console_free(capture, "");
    capture.line("");
    EXPECT_EQ(capture.lines, (std::vector<std::string>{" a", " Baryon conservation", "", ""}));
    // The null console drops its lines: nothing reaches standard output or
    // standard error, and nothing is thrown.
    io::NullConsole null;
    io::Console& sink = null;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(sink.line("dropped"));
    EXPECT_NO_THROW(io::console_free(sink, "dropped too"));
    std::fflush(stdout);
    std::fflush(stderr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(Io, FileIsTruncatedOnConnectAndKeepsItsLines) {
    const fs::path dir = scratch_dir("trunc");
    const std::string name = (dir / "mfrac00.dat").string();
    {
        std::ofstream old(name);
        old << "stale line\nanother\n";
    }
    io::TextFile file;
    EXPECT_FALSE(file.connected());
    file.connect(name);
    EXPECT_TRUE(file.connected());
    EXPECT_EQ(file.name(), name);
    file.write_line(" 1.0000D+00");
    file.write_line("");
    file.flush();
    EXPECT_EQ(contents(name), " 1.0000D+00\n\n");
    file.write_line(" 2.0000D+00");
    file.close();
    EXPECT_FALSE(file.connected());
    EXPECT_EQ(contents(name), " 1.0000D+00\n\n 2.0000D+00\n");
    fs::remove_all(dir);
}

// A closed file can be connected again; connecting an open file to another
// name closes the first with all its lines; the last lines reach the file
// when the object goes.
TEST(Io, FilesReconnectAndCloseWithTheirLines) {
    const fs::path dir = scratch_dir("reconnect");
    const std::string first = (dir / "mfrac00.dat").string();
    const std::string second = (dir / "mfrac01.dat").string();
    const std::string third = (dir / "bbn_heli.dat").string();
    {
        io::TextFile file;
        file.connect(first);
        file.write_line(" first");
        file.connect(second);  // the first file is flushed and closed
        EXPECT_EQ(file.name(), second);
        EXPECT_EQ(contents(first), " first\n");
        file.write_line(" second");
        file.close();
        EXPECT_EQ(contents(second), " second\n");
        file.connect(first);  // truncated again
        EXPECT_EQ(contents(first), "");
        file.write_line(" again");
        file.close();
        EXPECT_EQ(contents(first), " again\n");
        io::TextFile last;
        last.connect(third);
        last.write_line(" 4He");
    }
    EXPECT_EQ(contents(third), " 4He\n");
    fs::remove_all(dir);
}

// A whole file appears only on commit, with every line, over any old file
// of that name; until then, and when it is abandoned, only the old file is
// there and no temporary file stays behind.
TEST(Io, WholeFileAppearsOnlyOnCommit) {
    const fs::path dir = scratch_dir("whole");
    const std::string name = (dir / "table.dat").string();
    {
        std::ofstream old(name);
        old << "old\n";
    }
    {
        io::WholeFile f(name);
        f.write_line("# a");
        f.write_text("1 2\n3 4");
        EXPECT_EQ(contents(name), "old\n");
        f.commit();
    }
    EXPECT_EQ(contents(name), "# a\n1 2\n3 4\n");
    {
        io::WholeFile f(name);
        f.write_line("cut here");
    }
    EXPECT_EQ(contents(name), "# a\n1 2\n3 4\n");
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
    try {
        io::WholeFile f((dir / "no" / "t.dat").string());
        FAIL() << "made a file in a folder that does not exist";
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), (dir / "no" / "t.dat").string());
        EXPECT_EQ(e.reason(), std::strerror(ENOENT));
    }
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
