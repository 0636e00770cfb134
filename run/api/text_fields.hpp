// The small pieces every reader of bbn's input shares: the one form of a
// number it accepts, the way a message shows what it was given, and the
// list of the reaction codes.
#pragma once
#include <cstddef>
#include <istream>
#include <string>

namespace bbn {

// A finite decimal number and nothing else into v, read the same whatever
// the locale of the process (std::from_chars, correctly rounded, as strtod
// in the C locale). Only the characters of a decimal (0-9 + - . e E) are
// taken: no white space, hexadecimal forms or "inf". A number too small
// for a double reads as 0, one too large is refused; -0 reads as 0.
bool read_decimal(const std::string& s, double& v);

// The longest line the readers take (bytes, without the line end): a point
// list row or an uncertainty line is far shorter, and a file without line
// ends (/dev/zero) is refused after it instead of filling the memory.
inline constexpr std::size_t line_length_max = 4096;

enum class LineRead { line, end, too_long };

// The next line of in into line, without its LF (a CR before it is kept);
// end when nothing is left, too_long after line_length_max bytes without a
// line end. A UTF-8 byte-order mark at the start of the first line
// (first_line true) is dropped: spreadsheets write one.
LineRead read_line(std::istream& in, std::string& line, bool first_line);

// Text as a message shows it: in quotes, printable (any other byte as '?')
// and cut after 40 bytes, so that the message stays one short line whatever
// the text holds.
std::string shown_text(const std::string& s);

// A name (of a file, a stream) as a message shows it: every byte that is
// not printable as '?', so that the message stays one line.
std::string printable_text(const std::string& s);

// Appends the shortest decimal that reads back as the same double ("nan",
// "inf", "-inf" for the values that are not finite); allocates nothing once
// line has room. The one form in which the library writes a double for a
// reader: csv, JSON, messages, the comment lines of a table.
void append_number(std::string& line, double v);

// append_number's text of v alone.
std::string number_text(double v);

// "a number from LO to HI" (%g).
std::string range_text(double lo, double hi);

// The twelve reaction codes in slot order, separated by blanks.
std::string rate_code_list();

}  // namespace bbn
