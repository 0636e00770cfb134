/*
 * Turns a folder of text tables, one per reaction, into a complete set of rate curves, and writes
 * a set back in the same form. A name is tried first as a built-in set, then as a folder. The
 * folder is listed once to learn which reactions it names; the curves are then filled in slot
 * order, each from its file or from the base set. Faults travel up as a one-line text, empty for
 * success, and the first one ends the work. The set is made only once every curve is good.
 */
#include "run/api/rate_folder.hpp"

#include "network/rate_set.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "network/rate_codes.hpp"
#include "network/rate_tables.hpp"
#include "platform/errors.hpp"
#include "platform/io.hpp"
#include "run/api/text_fields.hpp"
#include "run/api/uncertainty.hpp"

namespace bbn {

namespace {

namespace fs = std::filesystem;

// The fields of a line, split at blanks and tabs.
std::vector<std::string> fields_of(const std::string& line) {
    // A run of blanks gives no empty fields, since a field is stored only when it has text. '#' is
    // an ordinary character here: "0.01 1.5 # x" splits into four fields, which read_rate_curve
    // refuses, so a comment needs a line of its own.
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field has no blank after it to store it.
    if (!cur.empty()) f.push_back(cur);
    return f;
}

// A number field as a message echoes it: as written (it read as a
// decimal, so it is printable), cut after 40 bytes so that the line stays
// short however many digits the field has.
std::string echoed(const std::string& field) {
    return field.size() <= 40 ? field : field.substr(0, 40) + "...";
}

}  // namespace

// Checks each row as it arrives and appends it to c, then checks the table as a whole. After a
// fault c still holds the rows read so far, so a caller must look at the returned text before
// using it.
std::string read_rate_curve(std::istream& in, const std::string& source, RateCurve& c) {
    c = RateCurve{};
    const std::string name = "bbn: " + printable_text(source);
    std::string line;
    long no = 0;
    std::size_t columns = 0;  // of the first row
    long first_row = 0;
    const char* const column_name[3] = {"T9", "rate", "f"};
    for (;;) {
        const LineRead got = read_line(in, line, no == 0);
        if (got == LineRead::end) break;
        // Comments and blank lines count too, so the number in a message is the line's number in
        // the file.
        no = no + 1;
        if (got == LineRead::too_long)
            return name + ": line " + std::to_string(no) + ": longer than " + std::to_string(line_length_max) +
                   " bytes (lines are T9 rate [f])";
        // Done before the blank test, so that a line holding only CR LF passes as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        const std::vector<std::string> f = fields_of(line);
        const std::string where = name + ": line " + std::to_string(no);
        if (f.size() != 2 && f.size() != 3)
            return where + ": expects T9 rate [f], got " + std::to_string(f.size()) + " fields";
        // Zero means that no row has been seen, as an accepted row has 2 or 3 fields. The first
        // row fixes the count for the file, and its line number is kept for the message below.
        if (columns == 0) {
            columns = f.size();
            first_row = no;
        } else if (f.size() != columns) {
            return where + ": expects " + std::to_string(columns) + " fields like line " + std::to_string(first_row) +
                   ", got " + std::to_string(f.size());
        }
        double v[3] = {};
        for (std::size_t k = 0; k < f.size(); ++k) {
            const std::string col = ", column " + std::to_string(k + 1) + " (" + column_name[k] + ")";
            if (!read_decimal(f[k], v[k])) return where + col + ": expects a finite decimal number, got " + shown_text(f[k]);
            // Compared with the last stored row, so the first row skips it. An equal temperature
            // is refused as well: 0.01 after 0.01 fails.
            if (k == 0 && !c.t9.empty() && !(v[0] > c.t9.back()))
                return where + col + ": T9 must rise from row to row, got " + echoed(f[k]) + " after " + number_text(c.t9.back());
            // Decides only on the first row: a later T9 has already been found above a positive
            // one.
            if (k == 0 && !(v[0] > 0.0)) return where + col + ": expects a temperature above 0, got " + echoed(f[k]);
            if (k == 1 && !(v[1] > 0.0)) return where + col + ": expects a rate above 0, got " + echoed(f[k]);
            if (k == 2 && !(v[2] >= 1.0)) return where + col + ": expects a factor of at least 1, got " + echoed(f[k]);
        }
        c.t9.push_back(v[0]);
        c.rate.push_back(v[1]);
        // A two-column file leaves factor empty, which is how write_rate_folder and draw_from_set
        // tell that a curve has no uncertainties.
        if (columns == 3) c.factor.push_back(v[2]);
    }
    // Tested before the empty table, so that a failed read is not reported as a file without rows.
    if (in.bad()) return name + ": could not be read";
    if (c.t9.empty()) return name + ": no rows (T9 rate [f])";
    // The range of the built-in grid, whose first point is 0.001 in single
    // precision (a hair above the decimal).
    if (!(c.t9.front() <= t9_tab(1)) || !(c.t9.back() >= t9_tab(n_grid)))
        return name + ": the T9 column runs from " + number_text(c.t9.front()) + " to " + number_text(c.t9.back()) +
               " and must cover 0.001 to 10";
    return "";
}

namespace {

// Reads one reaction's file into c. Returns an empty text or the one line.
std::string read_curve(const std::string& path, RateCurve& c) {
    // Binary mode hands the bytes over unchanged on every platform; read_rate_curve drops the CR
    // itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) return "bbn: " + printable_text(path) + ": cannot be opened";
    // A folder named as a file reads as nothing: say what it is.
    if (fs::is_directory(fs::path(path)))
        return "bbn: " + printable_text(path) + ": could not be read: " + std::strerror(EISDIR);
    return read_rate_curve(in, path, c);
}

}  // namespace

std::string read_rate_folder(const std::string& dir, const std::shared_ptr<const RateSet>& base_in,
                             std::shared_ptr<const RateSet>& out) {
    // Cleared first, so that every early return below leaves it null.
    out = nullptr;
    const std::string shown = "bbn: " + printable_text(dir);
    std::error_code ec;
    if (!fs::is_directory(fs::path(dir), ec)) return shown + ": no rate set of that name and no folder";
    const std::shared_ptr<const RateSet> base = base_in ? base_in : reference_rate_set();
    // A file named like a code (three small letters, .txt) must be one; other
    // files (a licence, notes) are left alone.
    fs::directory_iterator it(fs::path(dir), ec);
    if (ec) return shown + ": cannot be read (" + ec.message() + ")";
    // Marks the slots that have a file. The whole listing is done before any table is read, so a
    // misspelt name is reported ahead of a fault inside a file.
    bool has[rate_slot_end] = {};
    for (const fs::directory_entry& e : it) {
        const fs::path p = e.path();
        if (p.extension() != ".txt") continue;
        const std::string stem = p.stem().string();
        const bool code_like = stem.size() == 3 && std::islower(static_cast<unsigned char>(stem[0])) &&
                               std::islower(static_cast<unsigned char>(stem[1])) &&
                               std::islower(static_cast<unsigned char>(stem[2]));
        if (!code_like) continue;
        const int slot = stem.find('\0') == std::string::npos ? slot_of_code(stem.c_str()) : 0;
        if (slot == 0)
            return "bbn: " + printable_text(p.string()) + ": not a reaction of the network (files are CODE.txt, CODE one of " +
                   rate_code_list() + ")";
        has[slot] = true;
    }
    std::array<RateCurve, 12> curves;
    int files = 0;
    // Goes by slot, not by the listing, whose order the standard library leaves open: with faults
    // in two files, the one of the lower slot is reported every time.
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        // Slots start at 2 and the array at 0: slot 2 fills curves[0] and slot 13 curves[11].
        RateCurve& c = curves[r - 2];
        if (!has[r]) {
            c = base->curve(r);
            continue;
        }
        const std::string path = (fs::path(dir) / (std::string(rate_codes[r]) + ".txt")).string();
        const std::string e = read_curve(path, c);
        if (!e.empty()) return e;
        // Must follow read_curve, which starts by resetting c and would wipe these marks. The 6
        // bytes are the five characters of the text and its closing NUL.
        std::memcpy(c.source, "file ", 6);
        c.note = path;
        files = files + 1;
    }
    // Without this test the result would be a plain copy of the base set under the folder's name.
    if (files == 0)
        return shown + ": holds no reaction file (CODE.txt, CODE one of " + rate_code_list() + ")";
    out = std::make_shared<RateSet>(dir, std::move(curves));
    return "";
}

std::shared_ptr<const RateSet> builtin_rates(const std::string& name) { return builtin_rate_set(name); }

std::string rate_set_name(const RateSet& set) { return set.name(); }

bool rate_set_has_factors(const RateSet& set) { return set.has_factors(); }

// A built-in name wins over a folder of the same name, and base then plays no part.
std::string rate_set_of(const std::string& name_or_dir, const std::shared_ptr<const RateSet>& base,
                        std::shared_ptr<const RateSet>& out) {
    out = builtin_rate_set(name_or_dir);
    if (out) return "";
    return read_rate_folder(name_or_dir, base, out);
}

void write_rate_folder(const RateSet& set, const std::string& dir) {
    // Writes all slots, including those a folder set took from its base, so the result no longer
    // depends on any base when read back.
    for (int r = rate_slot_first; r <= rate_slot_last; ++r) {
        const RateCurve& c = set.curve(r);
        const std::string path = (fs::path(dir) / (std::string(rate_codes[r]) + ".txt")).string();
        // Each file whole or not at all, as every result file.
        io::WholeFile f(path);
        // The leading '#' makes read_rate_curve skip this line.
        f.write_line("# " + std::string(rate_codes[r]) + " of the rate set " + set.name() + ": T9 N_A<sigma v>" +
                     (c.factor.empty() ? "" : " f"));
        for (std::size_t i = 0; i < c.t9.size(); ++i) {
            std::string row = number_text(c.t9[i]) + ' ' + number_text(c.rate[i]);
            // The choice hangs on the curve, not on the row, so all rows of a file have the same
            // number of fields, as the reader demands.
            if (!c.factor.empty()) row += ' ' + number_text(c.factor[i]);
            f.write_line(row);
        }
        // Commits file by file: if a later slot throws, the files of the earlier slots stay in the
        // folder.
        f.commit();
    }
}

}  // namespace bbn
