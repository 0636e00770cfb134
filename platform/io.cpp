#include "platform/io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <unistd.h>

#include "platform/errors.hpp"

namespace bbn {

StopError::StopError(const std::string& text, std::vector<std::string> lines)
    : std::runtime_error("STOP " + text), text_(text), lines_(std::move(lines)) {}

namespace {
// A file name as a message shows it: every byte that is not printable as
// '?', so that the message stays one line.
std::string printable_name(const std::string& s) {
    std::string t;
    for (unsigned char c : s) t += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    return t;
}
}  // namespace

IoError::IoError(const std::string& file, int err)
    : std::runtime_error("I/O error on " + printable_name(file) + ": " + std::strerror(err)), file_(file),
      reason_(std::strerror(err)) {}

IoError::IoError(const std::string& file, const IoError& cause)
    : std::runtime_error("I/O error on " + printable_name(file) + ": " + cause.reason()), file_(file),
      reason_(cause.reason()) {}

namespace io {
namespace {

int reason_or_eio() { return errno != 0 ? errno : EIO; }

void write_stream_line(std::FILE* fp, const std::string& name, const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), fp) != line.size() || std::fputc('\n', fp) == EOF)
        throw IoError(name, reason_or_eio());
}

void flush_stream(std::FILE* fp, const std::string& name) {
    errno = 0;
    if (std::fflush(fp) != 0 || std::ferror(fp)) throw IoError(name, reason_or_eio());
}

}  // namespace

void console_free(Console& console, const char* text) {
    std::string line;
    if (text[0] != '\0') {
        line.push_back(' ');
        line.append(text);
    }
    console.line(line);
}

void StreamConsole::line(const std::string& line) { write_stream_line(fp_, name_, line); }

void StreamConsole::flush() { flush_stream(fp_, name_); }

TextFile::~TextFile() {
    // A destructor cannot report: a caller that must know calls close().
    if (fp_ != nullptr) std::fclose(fp_);
}

void TextFile::connect(const std::string& name) {
    if (fp_ != nullptr) close();
    errno = 0;
    std::FILE* fp = std::fopen(name.c_str(), "w");
    if (fp == nullptr) throw IoError(name, reason_or_eio());
    fp_ = fp;
    name_ = name;
}

void TextFile::write_line(const std::string& line) {
    if (fp_ == nullptr) throw IoError(name_.empty() ? std::string("a file never connected") : name_, EBADF);
    write_stream_line(fp_, name_, line);
}

void TextFile::flush() {
    if (fp_ != nullptr) flush_stream(fp_, name_);
}

void TextFile::close() {
    if (fp_ == nullptr) return;
    std::FILE* fp = fp_;
    fp_ = nullptr;
    errno = 0;
    const bool bad = std::fflush(fp) != 0 || std::ferror(fp);
    const int err = reason_or_eio();
    if (std::fclose(fp) != 0 && !bad) throw IoError(name_, reason_or_eio());
    if (bad) throw IoError(name_, err);
}

WholeFile::WholeFile(const std::string& name) : name_(name), tmp_(name + ".tmp" + std::to_string(::getpid())) {
    try {
        file_.connect(tmp_);
    } catch (const IoError& e) {
        throw IoError(name_, e);
    }
}

WholeFile::~WholeFile() {
    if (committed_) return;
    try {
        file_.close();
    } catch (const IoError&) {
        // the file is removed anyway
    }
    std::remove(tmp_.c_str());
}

void WholeFile::write_line(const std::string& line) {
    try {
        file_.write_line(line);
    } catch (const IoError& e) {
        throw IoError(name_, e);
    }
}

void WholeFile::write_text(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        write_line(text.substr(start, nl - start));
        start = nl + 1;
    }
}

void WholeFile::commit() {
    try {
        file_.close();
    } catch (const IoError& e) {
        throw IoError(name_, e);
    }
    if (std::rename(tmp_.c_str(), name_.c_str()) != 0) throw IoError(name_, errno != 0 ? errno : EIO);
    committed_ = true;
}

void flush_stdout() { flush_stream(stdout, "standard output"); }

float cpu_time() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<float>(static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec));
}

}  // namespace io
}  // namespace bbn
