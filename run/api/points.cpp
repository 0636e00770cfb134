/*
 * Reads a comma-separated point list into one BbnParameters per row. The first line that is not
 * blank is the header: each of its names is matched to a ColumnInfo, and the matches, kept in
 * header order, tell how the fields of the later rows are checked and stored. A row starts as a
 * copy of the caller's base parameters and replaces just what its columns give. The first error
 * ends the reading: its message is returned and the points read so far are dropped, while an empty
 * string means success.
 */
#include "run/api/points.hpp"

#include "network/rate_codes.hpp"
#include "network/rate_set.hpp"
#include "run/api/text_fields.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bbn {

namespace {

// A column of the header: the entry of the parameter table it gives, and
// for a rate factor the reaction slot (2..13) whose code names it.
struct ColumnInfo {
    const Parameter* entry;  // the table entry of the column
    int slot;                // reaction slot of a rate factor column, else 0
    std::string name;        // the column's name
};

// Every column a header may name: the entries with a point-list column, the
// rate factor once per reaction code.
std::vector<ColumnInfo> known_columns() {
    std::vector<ColumnInfo> c;
    for (const Parameter& p : parameter_table) {
        if (p.column == nullptr) continue;
        // The rate factor's own column text, CODE, is a marker and never becomes a name that a
        // header may use.
        if (p.id != Param::rate_factor) c.push_back(ColumnInfo{&p, 0, p.column});
        else
            for (int r = rate_slot_first; r <= rate_slot_last; ++r) c.push_back(ColumnInfo{&p, r, rate_codes[r]});
    }
    return c;
}

// The columns a header may name, in words: "eta10, omega_b_h2, ... and the
// rate codes npg .. tpg".
std::string header_names() {
    std::string s;
    for (const Parameter& p : parameter_table)
        if (p.column != nullptr && p.id != Param::rate_factor) s += std::string(s.empty() ? "" : ", ") + p.column;
    return s + " and the rate codes " + rate_codes[2] + " .. " + rate_codes[13];
}

// Cuts at every comma, with no quoting, and keeps empty fields: "1,,3" gives three fields and "1,"
// gives two, so a trailing comma counts as one more field.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = line.find(',', start);
        f.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return f;
        start = comma + 1;
    }
}

// Blanks around a field are allowed.
std::string trimmed(const std::string& s) {
    std::size_t a = 0;
    std::size_t b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// The start shared by the messages about a row, which counts lines of the input from 1, header and
// blank lines included.
std::string where(const std::string& name, long row) { return "bbn: " + name + ": row " + std::to_string(row); }

}  // namespace

std::string read_points(std::istream& in, const std::string& source, const BbnParameters& base,
                        std::vector<BbnParameters>& points) {
    const std::string name = printable_text(source);
    // Cleared before base is read, so base must not refer to an element of points.
    points.clear();
    std::string line;
    long row = 0;
    // The header: the first line that is not empty.
    bool have_header = false;
    // layout below holds pointers into this vector, so it has to stay unchanged for as long as
    // rows are read.
    const std::vector<ColumnInfo> columns = known_columns();
    const std::string names = header_names();
    std::vector<const ColumnInfo*> layout;
    // The built-in sets the rates column names, one object per name for all rows.
    std::shared_ptr<const RateSet> named[2];
    auto fail = [&points](std::string text) {
        points.clear();
        return text;
    };
    for (;;) {
        const LineRead got = read_line(in, line, row == 0);
        if (got == LineRead::end) break;
        // Counted before blank lines are skipped, so that the number in a message is the line an
        // editor shows.
        row = row + 1;
        if (got == LineRead::too_long)
            return fail(where(name, row) + ": longer than " + std::to_string(line_length_max) +
                        " bytes (a row is a few numbers; is this a point list?)");
        // Lines ending in CR LF would otherwise carry the CR into their last field, where trimmed
        // leaves it.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trimmed(line).empty()) continue;
        const std::vector<std::string> fields = split(line);
        if (!have_header) {
            have_header = true;
            std::vector<bool> seen(columns.size(), false);
            bool baryon_seen[2] = {false, false};
            bool n_nu_seen = false;         // N_nu named
            bool delta_n_eff_seen = false;  // delta_N_eff named
            for (std::size_t c = 0; c < fields.size(); ++c) {
                const std::string f = trimmed(fields[c]);
                const ColumnInfo* info = nullptr;
                for (const ColumnInfo& k : columns)
                    if (f == k.name) info = &k;
                if (info == nullptr)
                    return fail(where(name, row) + ", column " + std::to_string(c + 1) + ": unknown column " +
                                shown_text(f) + " (the header names some of " + names + ")");
                // info points into columns, so the difference is its index there, the one seen
                // uses. Each reaction code has its own index: npg and dpg may stand together, npg
                // twice may not.
                const std::size_t k = static_cast<std::size_t>(info - columns.data());
                if (seen[k])
                    return fail(where(name, row) + ", column " + std::to_string(c + 1) + ": " + f + " named twice");
                seen[k] = true;
                if (info->entry->id == Param::eta10) baryon_seen[0] = true;
                if (info->entry->id == Param::omega_b_h2) baryon_seen[1] = true;
                if (info->entry->id == Param::n_nu) n_nu_seen = true;
                if (info->entry->id == Param::delta_n_eff) delta_n_eff_seen = true;
                layout.push_back(info);
            }
            // Both columns write the same field p.baryon, so with both present the later one would
            // silently win.
            if (baryon_seen[0] && baryon_seen[1])
                return fail(where(name, row) + ": eta10 and omega_b_h2 both give the baryon density; name one");
            // The standard-model history has three neutrino species and takes
            // extra radiation instead; the reference history takes N_nu.
            const bool sm = base.history == History::standard_model;
            if (sm && n_nu_seen)
                return fail(where(name, row) + ": N_nu cannot be given with the standard-model history (it has three "
                                               "neutrino species; use delta_N_eff)");
            if (!sm && delta_n_eff_seen)
                return fail(where(name, row) + ": delta_N_eff needs the standard-model history (--history "
                                               "standard-model); the reference history takes N_nu");
            continue;
        }
        // Fields are matched by position, so the counts must agree before layout is indexed: under
        // "eta10,tau_n_s" the row "6.1" is refused.
        if (fields.size() != layout.size())
            return fail(where(name, row) + ": " + std::to_string(fields.size()) + " fields, the header names " +
                        std::to_string(layout.size()));
        // A fresh copy for each row: no value carries over from the row before, and whatever the
        // header leaves out keeps its value from base.
        BbnParameters p = base;
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const ColumnInfo& k = *layout[c];
            const Parameter& e = *k.entry;
            const std::string f = trimmed(fields[c]);
            if (e.id == Param::accuracy) {
                // A NUL inside the field would end the name early for accuracy_of.
                if (f.find('\0') != std::string::npos || !accuracy_of(f.c_str(), p.accuracy))
                    return fail(where(name, row) + ", column " + k.name + ": expects " + accepted_text(e) + ", got " +
                                shown_text(f));
                continue;
            }
            if (e.id == Param::rates) {
                // The match is exact, case included; a folder of tables, which the --rates option
                // also takes, is refused here.
                const int which = f == "reference" ? 0 : f == "primat-2023" ? 1 : -1;
                if (which < 0)
                    return fail(where(name, row) + ", column " + k.name + ": expects the name of a built-in rate set (" +
                                builtin_rate_set_names() + "), got " + shown_text(f));
                if (!named[which]) named[which] = builtin_rate_set(f);
                // The reference set is the built-in tables: the same run as none.
                p.rates = which == 0 ? nullptr : named[which];
                continue;
            }
            double v = 0.0;
            if (e.id == Param::rate_factor) {
                // Written as a negated range test so that a NaN would fail it too; the limits
                // themselves, 0.001 and 1000, are accepted.
                if (!read_decimal(f, v) || !(v >= e.lo && v <= e.hi))
                    return fail(where(name, row) + ", column " + k.name + ": expects " +
                                parameter_text(e, "a factor from {lo} to {hi}") + ", got " + shown_text(f));
                // Changes the factor of this column's reaction alone; the other slots keep what
                // base gave them.
                p.rate_factor[k.slot] = v;
                continue;
            }
            if (!read_decimal(f, v) || !(v >= e.lo && v <= e.hi))
                return fail(where(name, row) + ", column " + k.name + ": expects " + accepted_text(e) + ", got " +
                            shown_text(f));
            switch (e.id) {
                // The kind of quote is set along with the number, since base may hold the other
                // kind and 6.1 would then be taken as Omega_b h^2.
                case Param::eta10: p.baryon_quote = BaryonQuote::eta10; p.baryon = v; break;
                case Param::omega_b_h2: p.baryon_quote = BaryonQuote::omega_b_h2_cmb; p.baryon = v; break;
                case Param::n_nu: p.n_nu = v; break;
                case Param::tau_n: p.tau_n = v; break;
                case Param::delta_n_eff: p.delta_n_eff = v; break;
                // Columns of accuracy, rates and rate factors were dealt with above. A new numeric
                // entry with a column needs its own case here, or its value is checked and then
                // dropped.
                default: break;
            }
        }
        points.push_back(p);
    }
    // Tested ahead of the two checks below, so that a failed read is not reported as a missing
    // header or an empty list.
    if (in.bad()) return fail("bbn: " + name + ": could not be read");
    if (!have_header) return fail("bbn: " + name + ": no header row (it names some of " + names + ")");
    // A header alone is an error, so success means at least one point.
    if (points.empty()) return fail("bbn: " + name + ": no points after the header");
    return "";
}

}  // namespace bbn
