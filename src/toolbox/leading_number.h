// Numbers written by boards and sysops into text files.
#pragma once

#include <cstdint>
#include <string_view>

namespace talvenik::toolbox {

// The value of the longest leading part of text that forms a decimal number
// (an optional sign, digits, an optional decimal point and digits); 0 when
// the text does not start with one.
double leadingNumber(std::string_view text);

// value rounded to the nearest whole number, halves to even, held within the
// 32-bit range.
int32_t roundToInt32(double value);

}  // namespace talvenik::toolbox
