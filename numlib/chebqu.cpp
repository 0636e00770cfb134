#include "numlib/chebqu.hpp"

#include <string>

#include "numlib/cheb_tables.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"

namespace bbn {

Dpcheb dpcheb;
Cheint cheint;

namespace detail {

std::int32_t chebqu_ibd = 0;

void chebqu_print_header() {
    const std::string b(40, ' ');
    io::console_line(b.substr(0, 6) + "N" + b.substr(0, 17) + "TEND  ");
    io::console_line(b.substr(0, 24) + "TEND* ");
    io::console_line(b.substr(0, 20) + "(TEND+UMID)/2" + b.substr(0, 28) + "DELTAN" + b.substr(0, 34) +
                     "(TEND-UMID)/2");
    io::console_line(b.substr(0, 24) + "UMID* ");
    io::console_line(b.substr(0, 24) + "UMID  ");
}

void chebqu_print_level(std::int32_t n, double tend, double tend_star, double m1, double deltan, double m2,
                        double umid_star, double umid) {
    // "(/,4X,I3,2X,D36.29)" then four records of "(9X,D36.29,3X,D36.29,3X,D36.29)".
    io::console_line("");
    std::string line;
    fmt::put_x(line, 4);
    fmt::put_i(line, n, 3);
    fmt::put_x(line, 2);
    fmt::put_d0(line, tend, 36, 29);
    io::console_line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, tend_star, 36, 29);
    io::console_line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, m1, 36, 29);
    fmt::put_x(line, 3);
    fmt::put_d0(line, deltan, 36, 29);
    fmt::put_x(line, 3);
    fmt::put_d0(line, m2, 36, 29);
    io::console_line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, umid_star, 36, 29);
    io::console_line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, umid, 36, 29);
    io::console_line(line);
}

}  // namespace detail

void d115bd(std::int32_t& flag) {
    for (int k = 1; k <= cheb_n_nodes; ++k) {
        dpcheb.betqj(k) = cheb_tables::betqj[k - 1];
        dpcheb.kisqj(k) = cheb_tables::kisqj[k - 1];
    }
    for (int k = 1; k <= cheb_n_weights; ++k) dpcheb.alfqj(k) = cheb_tables::alfqj[k - 1];
    dpcheb.level_limit = 9;
    flag = 1;
}

}  // namespace bbn
