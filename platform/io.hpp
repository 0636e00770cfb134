// The program's window on the operating system: console lines, the text
// files it writes and the processor clock.
//
// Console lines go to a sink that the caller chooses (standard output, a
// standard error, a buffer kept for later, nothing). A failure to write a
// file or a console stream throws IoError naming it and giving the system's
// reason; nothing already written is lost.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

namespace bbn::io {

// Receiver of console lines; the newline is added by the sink.
class Console {
public:
    virtual ~Console() = default;
    virtual void line(const std::string& line) = 0;
};

// A free-form (list-directed) line made of character items: one leading
// blank, then the items with nothing between. No items gives an empty line.
void console_free(Console& console, const char* text);

// Lines written to a C stream (standard output or standard error). The
// stream is not owned.
class StreamConsole final : public Console {
public:
    StreamConsole(std::FILE* fp, std::string name) : fp_(fp), name_(std::move(name)) {}
    void line(const std::string& line) override;
    // Flushes the stream; throws IoError on failure.
    void flush();

private:
    std::FILE* fp_;
    std::string name_;
};

// Lines kept in order, for a caller that prints them later (one point of a
// parallel scan) or looks at them (the tests).
class CaptureConsole final : public Console {
public:
    std::vector<std::string> lines;
    void line(const std::string& line) override { lines.push_back(line); }
};

// Lines dropped.
class NullConsole final : public Console {
public:
    void line(const std::string&) override {}
};

// A text file, created or truncated when it is connected and kept open until
// the object goes. Not copyable.
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Creates or truncates the file (Fortran status "unknown"); throws
    // IoError when it cannot.
    void connect(const std::string& name);
    bool connected() const { return fp_ != nullptr; }
    const std::string& name() const { return name_; }
    // One line; the newline is added. Throws IoError on failure, and on a
    // file that is not connected.
    void write_line(const std::string& line);
    // Flushes the buffered lines; throws IoError on failure.
    void flush();
    // Flushes and closes; throws IoError on failure. A closed file can be
    // connected again.
    void close();

private:
    std::FILE* fp_ = nullptr;
    std::string name_;
};

// The identity of a file: its device and inode numbers.
struct FileId {
    unsigned long long dev;  // st_dev
    unsigned long long ino;  // st_ino
    bool operator==(const FileId&) const = default;
};

// A file a result must not overwrite: an input of the run or one of its
// standard streams, with the words a message uses for it ("the input
// p.csv", "standard output").
struct GuardedFile {
    FileId id;         // device and inode
    std::string what;  // how a message names it
};

// The identity of a regular file behind a descriptor; false when the
// descriptor is not open or not a regular file.
bool regular_file_id(int fd, FileId& id);

// The names of the temporary files a process has open, kept where a signal
// handler can reach them: fixed slots that are filled and emptied with
// atomic stores, and a removal that only calls unlink(), so that
// remove_all() may run inside a handler. A program owns one, installs its
// own handlers that call remove_all(), and hands it to its WholeFiles.
class TempRegistry {
public:
    static constexpr int slots = 16;
    static constexpr std::size_t path_max = 4096;
    TempRegistry() = default;
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    // Keeps path; returns its slot, or -1 when every slot is taken or the
    // path is too long (the file is then removed only by its owner).
    int add(const std::string& path) noexcept;
    // Forgets a slot (-1: nothing).
    void drop(int slot) noexcept;
    // Removes every file still named; async-signal-safe.
    void remove_all() noexcept;

private:
    struct Slot {
        std::atomic<int> state{0};  // 0 free, 1 being filled, 2 names a file
        char path[path_max] = {};
    };
    Slot slot_[slots];
};

// A text file that is written whole or not at all.
//
// Made, it finds where the lines will go, so that a name that cannot be
// written is refused before any work:
// - a symbolic link is followed to the file it names (as a shell redirect
//   would write through it);
// - a directory, an existing file without write permission (refused even
//   to root, as no write bit is set) and a file that is one of the guarded
//   files (an input of the run, its standard output) are refused;
// - a regular file, or a new name, gets its lines in a temporary file
//   beside it, created exclusively under a short random name (".talven-"
//   and eight characters); commit() closes it and renames it over the
//   target, with the mode (and, for root, the owner) of the file it
//   replaces. A file with several hard links is instead copied into at
//   commit, so that every link sees the new lines;
// - anything else (a pipe, a terminal, /dev/null, /dev/stdout) is opened
//   and written as it goes, with no temporary file.
// Destroyed without commit (an exception, a stop), it removes the temporary
// file and leaves no cut file behind. Every IoError names the file as given.
class WholeFile {
public:
    explicit WholeFile(const std::string& name, const std::vector<GuardedFile>& guarded = {},
                       TempRegistry* temps = nullptr);
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    // One line; the newline is added.
    void write_line(const std::string& line);
    // Every line of text (lines end at '\n'; a last line without one is
    // written too).
    void write_text(const std::string& text);
    // Closes the temporary file and renames (or copies) it to the target;
    // for a stream, flushes and closes it.
    void commit();
    // Where the lines go now: the temporary file, or the stream's name.
    const std::string& temporary_name() const { return tmp_; }

private:
    enum class Kind { rename, copy_in, stream };
    void abandon() noexcept;
    std::string name_;    // the name as given (for messages)
    std::string target_;  // the file written in the end (the links followed)
    std::string tmp_;     // temporary name beside it (kind rename, copy_in)
    Kind kind_ = Kind::rename;
    std::FILE* fp_ = nullptr;
    TempRegistry* temps_ = nullptr;
    int slot_ = -1;
    bool committed_ = false;
};

// Standard input, output or error found closed (descriptors 0, 1, 2) at the
// start of a program, each opened on /dev/null so that no file the program
// opens takes its number. Standard output is opened for reading only and
// standard input for writing only, so that using them still fails (EBADF)
// as on a closed descriptor: results written to a closed standard output
// are an error. Standard error takes what it is given and drops it (its
// lines are for a reader who has chosen not to read them). Returns the
// closed ones as bits 1 << fd.
unsigned guard_standard_streams() noexcept;

// A file (or standard input, for "-") read through its descriptor, keeping
// the system's reason of a failed read, which an istream would lose.
class InputFile {
public:
    // Opens name (standard input for "-"); throws IoError when it cannot.
    explicit InputFile(const std::string& name);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::istream& stream() { return stream_; }
    // The errno of the first failed read (0: none); reading stops there.
    int error() const { return buf_.error; }
    // How messages name it: the file name, or "standard input".
    const std::string& shown_name() const { return shown_; }
    // Its identity when it is a regular file (false otherwise).
    bool id(FileId& out) const { return regular_file_id(fd_, out); }

private:
    struct Buf : std::streambuf {
        int fd = -1;
        int error = 0;
        char data[65536];
        int_type underflow() override;
    };
    int fd_ = -1;
    bool owned_ = false;
    std::string shown_;
    Buf buf_;
    std::istream stream_{&buf_};
};

// Flushes standard output; throws IoError on failure.
void flush_stdout();

// Processor time of the process in seconds, single precision.
float cpu_time();

}  // namespace bbn::io
