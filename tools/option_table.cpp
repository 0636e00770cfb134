// Prints the option table of the README: the Markdown rendering of the
// parameter table, the lines that stand between <!-- options:begin --> and
// <!-- options:end --> (a test compares the two).
#include <cstdio>

#include "run/app/bbn_cli.hpp"

int main() {
    const std::string text = bbn::cli::options_markdown();
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
