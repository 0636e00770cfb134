// The small pieces every reader of bbn's input shares: the one form of a
// number it accepts, the way a message shows what it was given, and the
// list of the reaction codes.
#pragma once
#include <string>

namespace bbn {

// A finite decimal number and nothing else into v. Only the characters of a
// decimal (0-9 + - . e E) go to strtod: it would skip leading white space
// (CR, VT, FF) and read hexadecimal forms and "inf" too.
bool read_decimal(const std::string& s, double& v);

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
