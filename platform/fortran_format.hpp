// Fortran-style edit descriptors for the console and the text files.
//
// A line is built field by field into a std::string. Digits always come from
// std::to_chars, the exactly rounded decimal value (ties to even, as printf);
// only the exponent part, the padding and the overflow rule follow Fortran:
//   put_e / put_d : 1P scientific, one digit before the point (Ew.d, Dw.d);
//                   an exponent of three digits drops the letter (1.2345-100)
//   put_d0        : 0P scientific, 0.ddd form with D (D36.29 of the
//                   quadrature diagnostics)
//   put_f         : fixed (Fw.d)
//   put_i         : integer (Iw)
//   put_x, put_text
// A value too wide for its field fills the field with '*'. NaN prints "NaN",
// infinity "Infinity" ("Inf" where the field is narrower than 8).
#pragma once
#include <cstdint>
#include <string>

namespace bbn::fmt {

void put_e(std::string& line, double v, int w, int d);
void put_d(std::string& line, double v, int w, int d);
void put_d0(std::string& line, double v, int w, int d);
void put_f(std::string& line, double v, int w, int d);
void put_i(std::string& line, std::int64_t v, int w);
void put_x(std::string& line, int n);
void put_text(std::string& line, const char* text);

// List-directed output: the leading blank of a free-form line, and an integer
// item (12 columns, right-aligned).
void put_free_start(std::string& line);
void put_free_int(std::string& line, std::int64_t v);

}  // namespace bbn::fmt
