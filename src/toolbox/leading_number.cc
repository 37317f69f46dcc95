/*
 * Reads the decimal number at the start of a text and rounds doubles into the 32-bit range.
 */
#include "toolbox/leading_number.h"

#include <cmath>
#include <string>

namespace talvenik::toolbox {

double leadingNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  size_t digits = i - digitsStart;
  if (i < text.size() && text[i] == '.') {
    const size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    digits += i - fractionStart;
  }
  // Digits on both sides of the point count, so "-.5" gives -0.5 while "-" and "." give 0.
  if (digits == 0) return 0;
  // The copy ends at i, which supplies the terminating zero and keeps strtod from reading an
  // exponent: "1e5" gives 1.
  return std::strtod(std::string(text.substr(0, i)).c_str(), nullptr);
}

int32_t roundToInt32(double value) {
  const double rounded = std::nearbyint(value);  // the default mode rounds halves to even
  if (!(rounded > INT32_MIN)) return INT32_MIN;  // also catches NaN
  if (rounded > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(rounded);
}

}  // namespace talvenik::toolbox
