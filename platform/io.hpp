// The program's window on the operating system: console lines, the text
// files it writes and the processor clock.
//
// Console lines go to a sink that the caller chooses (standard output, a
// standard error, a buffer kept for later, nothing). A failure to write a
// file or a console stream throws IoError naming it and giving the system's
// reason; nothing already written is lost.
#pragma once
#include <cstdio>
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

// A text file that is written whole or not at all: its lines go to a
// temporary file beside it (the name with ".tmp" and the process id added),
// created when the WholeFile is made, so that a name that cannot be written
// is found before any work; commit() closes it and renames it into place.
// Destroyed without commit (an exception, a stop), it removes the temporary
// file and leaves no cut file behind. Throws IoError naming the final file.
class WholeFile {
public:
    explicit WholeFile(const std::string& name);
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    ~WholeFile();

    // One line; the newline is added.
    void write_line(const std::string& line);
    // Every line of text (lines end at '\n'; a last line without one is
    // written too).
    void write_text(const std::string& text);
    // Closes the temporary file and renames it to the final name.
    void commit();

private:
    std::string name_;  // final name
    std::string tmp_;   // temporary name beside it
    TextFile file_;
    bool committed_ = false;
};

// Flushes standard output; throws IoError on failure.
void flush_stdout();

// Processor time of the process in seconds, single precision.
float cpu_time();

}  // namespace bbn::io
