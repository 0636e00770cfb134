#include "platform/io.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bbn::io {
namespace {

constexpr int max_files = 8;
TextFile* open_files[max_files];
int n_open = 0;
std::FILE* console = nullptr;  // standard output unless redirected
const char* console_name = "standard output";

std::FILE* console_stream() { return console != nullptr ? console : stdout; }

[[noreturn]] void io_failure(const char* what, int err) {
    std::fprintf(stderr, "I/O error on %s: %s\n", what, std::strerror(err));
    std::fflush(stderr);
    std::_Exit(2);
}

void flush_stdout() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) io_failure("standard output", errno ? errno : EIO);
}

void flush_files() {
    for (int i = 0; i < n_open; ++i) {
        TextFile& f = *open_files[i];
        if (std::fflush(f.fp) != 0 || std::ferror(f.fp)) io_failure(f.name, errno ? errno : EIO);
    }
}

}  // namespace

void console_line(const std::string& line) {
    std::FILE* fp = console_stream();
    if (std::fwrite(line.data(), 1, line.size(), fp) != line.size() || std::fputc('\n', fp) == EOF)
        io_failure(console_name, errno ? errno : EIO);
}

void console_to_stderr() {
    std::fflush(stdout);
    console = stderr;
    console_name = "standard error";
}

void console_free(const char* text) {
    std::string line;
    if (text[0] != '\0') {
        line = " ";
        line += text;
    }
    console_line(line);
}

void connect(TextFile& file, const char* name) {
    errno = 0;
    std::FILE* fp = std::fopen(name, "w");
    if (fp == nullptr) io_failure(name, errno ? errno : EIO);
    file.name = name;
    file.fp = fp;
    if (n_open < max_files) open_files[n_open++] = &file;
}

void write_line(TextFile& file, const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file.fp) != line.size() || std::fputc('\n', file.fp) == EOF)
        io_failure(file.name, errno ? errno : EIO);
}

void finish() {
    flush_files();
    flush_stdout();
}

void stop(const char* text) {
    finish();
    std::fprintf(stderr, "STOP %s\n", text);
    std::fflush(stderr);
    std::_Exit(1);
}

float cpu_time() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<float>(static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec));
}

}  // namespace bbn::io
