/*
 * Lays out the optional diagnostic table of the quadrature in fixed-width Fortran-style records.
 * The five header lines mirror the five records that follow the blank line of each level, so a
 * change to one layout has to be made in the other.
 */
#include "numlib/chebqu.hpp"

#include <string>

#include "numlib/cheb_tables.hpp"
#include "platform/fortran_format.hpp"
#include "platform/io.hpp"

namespace bbn {

namespace detail {

void chebqu_print_header(io::Console& console) {
    // Source of every gap below; substr would silently cut a gap wider than 40.
    const std::string b(40, ' ');
    console.line(b.substr(0, 6) + "N" + b.substr(0, 17) + "TEND  ");
    console.line(b.substr(0, 24) + "TEND* ");
    console.line(b.substr(0, 20) + "(TEND+UMID)/2" + b.substr(0, 28) + "DELTAN" + b.substr(0, 34) +
                     "(TEND-UMID)/2");
    console.line(b.substr(0, 24) + "UMID* ");
    console.line(b.substr(0, 24) + "UMID  ");
}

void chebqu_print_level(io::Console& console, std::int32_t n, double tend, double tend_star, double m1, double deltan, double m2,
                        double umid_star, double umid) {
    // "(/,4X,I3,2X,D36.29)" then four records of "(9X,D36.29,3X,D36.29,3X,D36.29)".
    console.line("");
    std::string line;
    fmt::put_x(line, 4);
    // N runs from 2 at level 1 to 512 at level 9, so three digits hold it.
    fmt::put_i(line, n, 3);
    fmt::put_x(line, 2);
    fmt::put_d0(line, tend, 36, 29);
    console.line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, tend_star, 36, 29);
    console.line(line);

    // The widest record: 9 + 3 * 36 + 2 * 3 = 123 columns.
    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, m1, 36, 29);
    fmt::put_x(line, 3);
    fmt::put_d0(line, deltan, 36, 29);
    fmt::put_x(line, 3);
    fmt::put_d0(line, m2, 36, 29);
    console.line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, umid_star, 36, 29);
    console.line(line);

    line.clear();
    fmt::put_x(line, 9);
    fmt::put_d0(line, umid, 36, 29);
    console.line(line);
}

}  // namespace detail

}  // namespace bbn
