// The ways a run can fail, as exceptions of the library's own types.
//
// A stop is a fatal condition found by a stage (the baryon-number check, the
// plasma-table checks, the error monitor's aborts): the run cannot go on and
// its records are not to be used. An I/O failure is a file that cannot be
// created or written, with the system's reason. A resource failure is a
// thread the system would not start (a process limit, no memory for its
// stack). The library throws them and never ends the process; only the
// programs' main turns them into the stop text on standard error with
// status 1, or the I/O or resource message with status 2.
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

namespace bbn {

class StopError : public std::runtime_error {
public:
    // text: the stop text as the programs print it after "STOP ".
    // lines: console lines that belong just before the stop, written by a
    // routine that has no console of its own (a caller prints them first).
    explicit StopError(const std::string& text, std::vector<std::string> lines = {});
    const std::string& text() const noexcept { return text_; }
    const std::vector<std::string>& lines() const noexcept { return lines_; }

private:
    std::string text_;
    std::vector<std::string> lines_;
};

class IoError : public std::runtime_error {
public:
    // file: the name of the file (or "standard output"); err: the errno value.
    IoError(const std::string& file, int err);
    // The same failure told of another file (a temporary file's failure
    // named by the file it stands for).
    IoError(const std::string& file, const IoError& cause);
    // A refusal of our own, with its reason in words ("is a directory").
    IoError(const std::string& file, const std::string& reason);
    const std::string& file() const noexcept { return file_; }
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

// A resource the system would not give (a thread); what() is one line
// naming it and the system's reason.
class ResourceError : public std::runtime_error {
public:
    explicit ResourceError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace bbn
