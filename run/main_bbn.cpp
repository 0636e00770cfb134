// bbn: the pipeline for parameters given on the command line, results on
// standard output as a table, csv or JSON Lines, and optionally the abundance
// evolution as csv. Every argument is checked before anything is opened or
// run; a bad one gives one line on standard error and exit status 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/io.hpp"
#include "run/bbn_api.hpp"
#include "run/bbn_cli.hpp"

namespace {

[[noreturn]] void stdout_failure() {
    std::fprintf(stderr, "I/O error on standard output: %s\n", std::strerror(errno ? errno : EIO));
    std::fflush(stderr);
    std::_Exit(2);
}

void out_line(const std::string& line) {
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fputc('\n', stdout) == EOF)
        stdout_failure();
}

// The evolution file and the run being logged.
struct EvolutionSink {
    bbn::io::TextFile file;
    int run;
    std::string line;  // reused, so a logged step allocates nothing
};

void write_point(void* ctx, const bbn::EvolutionPoint& p) {
    EvolutionSink& sink = *static_cast<EvolutionSink*>(ctx);
    bbn::cli::evolution_line(sink.line, sink.run, p);
    bbn::io::write_line(sink.file, sink.line);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace bbn;
    cli::Options opt;
    const std::string error = cli::parse(argc, argv, opt);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (opt.action == cli::Action::help) {
        errno = 0;
        if (std::fputs(cli::help_text().c_str(), stdout) == EOF || std::fflush(stdout) != 0) stdout_failure();
        return 0;
    }
    if (opt.action == cli::Action::version) {
        out_line(cli::version_text());
        if (std::fflush(stdout) != 0) stdout_failure();
        return 0;
    }

    const std::vector<BbnParameters> runs = cli::runs_of(opt);
    io::console_to_stderr();

    static EvolutionSink sink{};
    EvolutionLog log{write_point, &sink};
    if (opt.evolution_file != nullptr) {
        sink.line.reserve(512);
        io::connect(sink.file, opt.evolution_file);
        io::write_line(sink.file, cli::evolution_header());
    }

    if (opt.format == cli::Format::table) out_line(cli::table_header());
    if (opt.format == cli::Format::csv) out_line(cli::csv_header());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const int run = static_cast<int>(i) + 1;
        sink.run = run;
        const BbnResults r = run_bbn(runs[i], opt.evolution_file != nullptr ? &log : nullptr);
        switch (opt.format) {
            case cli::Format::table: out_line(cli::table_line(r)); break;
            case cli::Format::csv: out_line(cli::csv_line(run, r)); break;
            case cli::Format::json: out_line(cli::json_line(run, r)); break;
        }
    }
    io::finish();
    return 0;
}
