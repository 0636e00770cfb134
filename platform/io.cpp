#include "platform/io.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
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

IoError::IoError(const std::string& file, const std::string& reason)
    : std::runtime_error("I/O error on " + printable_name(file) + ": " + reason), file_(file), reason_(reason) {}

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

bool regular_file_id(int fd, FileId& id) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    id = FileId{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
    return true;
}

int TempRegistry::add(const std::string& path) noexcept {
    if (path.size() >= path_max) return -1;
    for (int i = 0; i < slots; ++i) {
        int expected = 0;
        if (!slot_[i].state.compare_exchange_strong(expected, 1)) continue;
        std::memcpy(slot_[i].path, path.c_str(), path.size() + 1);
        slot_[i].state.store(2);
        return i;
    }
    return -1;
}

void TempRegistry::drop(int slot) noexcept {
    if (slot >= 0 && slot < slots) slot_[slot].state.store(0);
}

void TempRegistry::remove_all() noexcept {
    for (Slot& s : slot_)
        if (s.state.load() == 2) ::unlink(s.path);
}

namespace {

// The folder part of a path ("." for a bare name), with its slash.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

// The path a chain of symbolic links ends at (the path itself when it is
// none, or names nothing yet); errno on failure (ELOOP after 40 links).
bool follow_links(const std::string& name, std::string& out, int& err) {
    std::string p = name;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0) {
            if (errno == ENOENT) {
                out = p;
                return true;
            }
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            out = p;
            return true;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
        if (n < 0) {
            err = errno;
            return false;
        }
        link.resize(static_cast<std::size_t>(n));
        p = (!link.empty() && link[0] == '/') ? link : folder_of(p) + link;
    }
    err = ELOOP;
    return false;
}

// Eight characters of a temporary name, from the system's random source
// (the clock and the attempt when it has none).
std::string random_part(int attempt) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        unsigned long long x = static_cast<unsigned long long>(ts.tv_nsec) * 0x9e3779b97f4a7c15ULL ^
                               static_cast<unsigned long long>(::getpid()) << 20 ^ static_cast<unsigned>(attempt);
        for (unsigned char& b : bytes) {
            b = static_cast<unsigned char>(x >> 56);
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        }
    }
    std::string s;
    for (unsigned char b : bytes) s += alphabet[b % 36];
    return s;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

}  // namespace

WholeFile::WholeFile(const std::string& name, const std::vector<GuardedFile>& guarded, TempRegistry* temps)
    : name_(name), temps_(temps) {
    if (name.empty()) throw IoError(name, ENOENT);
    int err = 0;
    struct stat st {};
    const bool exists = ::stat(name.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) throw IoError(name_, errno);
    if (exists && S_ISDIR(st.st_mode)) throw IoError(name_, EISDIR);
    if (exists && S_ISREG(st.st_mode)) {
        // The file itself, wherever its links lead (realpath also reads
        // the links of /proc/self/fd), so that the rename replaces it and
        // not a link to it.
        char* real = ::realpath(name.c_str(), nullptr);
        if (real == nullptr) throw IoError(name_, errno);
        target_ = real;
        std::free(real);
    } else if (exists) {
        target_ = name;  // opened by its name: /dev/stdout is reopened as it is
    } else if (!follow_links(name, target_, err)) {
        throw IoError(name_, err);  // a new file where the chain of links ends
    }
    if (exists && S_ISREG(st.st_mode)) {
        const FileId id{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
        for (const GuardedFile& g : guarded)
            if (g.id == id) throw IoError(name_, "is " + g.what + " of this run; give another name");
        // Refused as a shell redirect refuses it, and even to root (who may
        // write anything): a file with no write bit is not to be replaced.
        if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0)
            throw IoError(name_, "Permission denied (a read-only file is not replaced)");
        kind_ = st.st_nlink > 1 ? Kind::copy_in : Kind::rename;
    } else if (exists) {
        // A device, a pipe, a terminal: written as it goes.
        kind_ = Kind::stream;
        // Standard output or error by another name (/dev/stdout, a
        // terminal): a copy of that descriptor, as a pipe or a socket
        // cannot always be opened again by name.
        int fd = -1;
        for (int std_fd : {1, 2}) {
            struct stat sst {};
            if (fd < 0 && ::fstat(std_fd, &sst) == 0 && sst.st_dev == st.st_dev && sst.st_ino == st.st_ino &&
                (::fcntl(std_fd, F_GETFL) & O_ACCMODE) != O_RDONLY)
                fd = ::fcntl(std_fd, F_DUPFD_CLOEXEC, 3);
        }
        if (fd < 0) fd = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) throw IoError(name_, errno);
        fp_ = ::fdopen(fd, "w");
        if (fp_ == nullptr) {
            const int e = errno;
            ::close(fd);
            throw IoError(name_, e);
        }
        tmp_ = target_;
        return;
    }
    // A temporary file beside the target, created exclusively: nothing of
    // that name is overwritten or followed. A new file gets the mode the
    // umask allows, a replacement that of the file it replaces.
    const std::string folder = folder_of(target_);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp_ = folder + ".talven-" + random_part(attempt);
        if (temps_ != nullptr) slot_ = temps_->add(tmp_);
        fd = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0) {
            err = errno;
            if (temps_ != nullptr) temps_->drop(slot_);
            slot_ = -1;
            if (err != EEXIST) break;
        }
    }
    if (fd < 0) throw IoError(name_, err);
    if (exists && kind_ == Kind::rename) {
        if (::geteuid() == 0 && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
            // the owner stays root: the file is still written
        }
        if (::fchmod(fd, st.st_mode & 07777) != 0) {
            err = errno;
            ::close(fd);
            abandon();
            throw IoError(name_, err);
        }
    }
    fp_ = ::fdopen(fd, "w");
    if (fp_ == nullptr) {
        err = errno;
        ::close(fd);
        abandon();
        throw IoError(name_, err);
    }
}

// Closes and removes the temporary file (nothing for a stream but closing).
void WholeFile::abandon() noexcept {
    if (fp_ != nullptr) std::fclose(fp_);
    fp_ = nullptr;
    if (kind_ != Kind::stream && !tmp_.empty()) ::unlink(tmp_.c_str());
    if (temps_ != nullptr) temps_->drop(slot_);
    slot_ = -1;
}

WholeFile::~WholeFile() {
    if (!committed_) abandon();
}

void WholeFile::write_line(const std::string& line) {
    if (fp_ == nullptr) throw IoError(name_, EBADF);
    write_stream_line(fp_, name_, line);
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
    if (fp_ == nullptr) throw IoError(name_, EBADF);
    std::FILE* fp = fp_;
    fp_ = nullptr;
    errno = 0;
    const bool bad = std::fflush(fp) != 0 || std::ferror(fp);
    int err = reason_or_eio();
    const bool closed = std::fclose(fp) == 0;
    if (!closed && !bad) err = reason_or_eio();
    if (bad || !closed) {
        abandon();
        throw IoError(name_, err);
    }
    if (kind_ == Kind::rename) {
        if (std::rename(tmp_.c_str(), target_.c_str()) != 0) {
            err = reason_or_eio();
            abandon();
            throw IoError(name_, err);
        }
    } else if (kind_ == Kind::copy_in) {
        // Every link of the target keeps seeing the file: its bytes are
        // replaced in place from the complete temporary file.
        const int in = ::open(tmp_.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = in < 0 ? -1 : ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        bool ok = in >= 0 && out >= 0;
        err = ok ? 0 : errno;
        char buf[65536];
        while (ok) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = n == 0;
                if (!ok) err = errno;
                break;
            }
            ok = write_all(out, buf, static_cast<std::size_t>(n));
            if (!ok) err = errno;
        }
        if (out >= 0 && ::close(out) != 0 && ok) {
            ok = false;
            err = errno;
        }
        if (in >= 0) ::close(in);
        if (!ok) {
            abandon();
            throw IoError(name_, err != 0 ? err : EIO);
        }
        ::unlink(tmp_.c_str());
    }
    if (temps_ != nullptr) temps_->drop(slot_);
    slot_ = -1;
    committed_ = true;
}

unsigned guard_standard_streams() noexcept {
    unsigned closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open gives the lowest free number, which is fd.
        const int got = ::open("/dev/null", (fd == 1 ? O_RDONLY : fd == 0 ? O_WRONLY : O_RDWR) | O_NOCTTY);
        if (got >= 0 && got != fd) {
            ::dup2(got, fd);
            ::close(got);
        }
        closed |= 1u << fd;
    }
    return closed;
}

InputFile::InputFile(const std::string& name) {
    if (name == "-") {
        fd_ = 0;
        shown_ = "standard input";
    } else {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) throw IoError(name, errno);
        owned_ = true;
        shown_ = name;
    }
    buf_.fd = fd_;
}

InputFile::~InputFile() {
    if (owned_) ::close(fd_);
}

InputFile::Buf::int_type InputFile::Buf::underflow() {
    if (error != 0) return traits_type::eof();
    for (;;) {
        const ssize_t n = ::read(fd, data, sizeof data);
        if (n > 0) {
            setg(data, data, data + n);
            return traits_type::to_int_type(data[0]);
        }
        if (n == 0) return traits_type::eof();
        if (errno == EINTR) continue;
        error = errno;
        return traits_type::eof();
    }
}

void flush_stdout() { flush_stream(stdout, "standard output"); }

float cpu_time() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<float>(static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec));
}

}  // namespace io
}  // namespace bbn
