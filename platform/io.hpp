// The program's window on the operating system: console lines, the text
// files it writes, the stop that ends a run on a fatal condition, and the
// processor clock.
//
// Every failure to write standard output or a file is reported on standard
// error with the file's name and the system's reason, and the process ends
// with status 2. A stop prints "STOP <text>" on standard error, flushes all
// output and ends the process with status 1, so that a fatal condition is
// never mistaken for success.
#pragma once
#include <cstdio>
#include <string>

namespace bbn::io {

// One line on the console (standard output); the newline is added.
void console_line(const std::string& line);

// Sends the console lines to standard error instead, for a program whose
// standard output carries machine-readable results only.
void console_to_stderr();

// A free-form (list-directed) line made of character items: one leading
// blank, then the items with nothing between. No items gives an empty line.
void console_free(const char* text);

// A text file of the working directory, created or truncated on first use and
// kept open for the life of the process.
struct TextFile {
    const char* name;
    std::FILE* fp;
};

// Creates or truncates the file (Fortran status "unknown").
void connect(TextFile& file, const char* name);
void write_line(TextFile& file, const std::string& line);

// Flushes standard output and every connected file; reports a failure as
// above. Called at the normal end of each program.
void finish();

[[noreturn]] void stop(const char* text);

// Processor time of the process in seconds, single precision.
float cpu_time();

}  // namespace bbn::io
