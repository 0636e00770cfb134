/*
 * Runs a program through the shell in a scratch folder under the system's temporary folder and
 * returns its exit status with the text of its streams. Both run_program overloads quote their
 * words and pass the finished command to run_in_scratch, which empties the folder, fills it, runs
 * the command there and reads the captures back. The folder is still there after the return, so a
 * caller can look into it and has to remove it.
 */
#include "tests/run/app/program_runner.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bbn::testing {

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

namespace {

// One word for the shell: single-quoted, with embedded quotes closed and reopened.
std::string shell_word(const std::string& s) {
    std::string w = "'";
    for (char c : s) w += (c == '\'' ? std::string("'\\''") : std::string(1, c));
    return w + "'";
}

ProgramRun run_in_scratch(const std::string& command, const char* tag, const char* redirect_stdout,
                          void (*prepare)(const std::string& dir), const std::vector<ScratchFile>& files = {},
                          const char* stdin_file = nullptr) {
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time apart. Within one process, a
    // repeated tag wipes the folder of the earlier run.
    const fs::path dir = fs::temp_directory_path() / (std::string("bbn_prog_") + tag + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (prepare) prepare(dir.string());
    for (const ScratchFile& f : files) {
        fs::create_directories((dir / f.name).parent_path());
        std::ofstream(dir / f.name, std::ios::binary) << f.content;
    }
    const std::string out = (dir / "stdout.txt").string();
    const std::string err = (dir / "stderr.txt").string();
    // A relative stdin_file is found in the scratch folder, because the redirection is opened
    // after the cd.
    const std::string in = stdin_file ? " < '" + std::string(stdin_file) + "'" : std::string(" < /dev/null");
    const std::string cmd = "cd '" + dir.string() + "' && " + command + in + " > " +
                            (redirect_stdout ? std::string(redirect_stdout) : "'" + out + "'") + " 2> '" + err + "'";
    const int rc = std::system(cmd.c_str());
    ProgramRun r;
    r.dir = dir.string();
    // system returns a wait status, not the exit code: on Linux exit code 2 arrives as 512.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = redirect_stdout ? std::string() : read_file(out);
    r.err = read_file(err);
    return r;
}

}  // namespace

ProgramRun run_program(const char* exe, const char* tag, const char* redirect_stdout,
                       void (*prepare)(const std::string& dir)) {
    return run_in_scratch(shell_word(exe), tag, redirect_stdout, prepare);
}

ProgramRun run_program(const char* exe, const char* tag, const std::vector<std::string>& args,
                       const std::vector<ScratchFile>& files, const char* stdin_file) {
    std::string command = shell_word(exe);
    for (const auto& a : args) command += " " + shell_word(a);
    return run_in_scratch(command, tag, nullptr, nullptr, files, stdin_file);
}

}  // namespace bbn::testing
