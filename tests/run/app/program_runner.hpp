// Runs one of the two programs in a fresh scratch folder and collects what it
// printed and wrote.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace bbn::testing {

struct ProgramRun {
    std::string dir;     // the scratch folder (working directory of the run)
    int status;          // exit status, or -1 if it did not exit normally
    std::string out;     // standard output
    std::string err;     // standard error
};

// prepare(dir) may create files in the folder before the run.
ProgramRun run_program(const char* exe, const char* tag, const char* redirect_stdout = nullptr,
                       void (*prepare)(const std::string& dir) = nullptr);

// The same with command-line arguments (each passed as one word). files
// are written into the scratch folder before the run (name, content); with
// stdin_file, that file of the folder is the standard input.
struct ScratchFile {
    std::string name;
    std::string content;
};
ProgramRun run_program(const char* exe, const char* tag, const std::vector<std::string>& args,
                       const std::vector<ScratchFile>& files = {}, const char* stdin_file = nullptr);

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Removes a folder when the test programme ends: for the output of one run
// that several tests of a file read.
struct RemovedAtExit {
    std::string dir;
    ~RemovedAtExit() { std::filesystem::remove_all(dir); }
};

}  // namespace bbn::testing
