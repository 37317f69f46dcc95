// Text helpers shared by the whole door. Texts are byte strings (code page
// 437); positions count from 1 and 0 means "not found".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvenik::toolbox {

// Removes every leading and trailing blank (32) or NUL (0).
std::string trimBlanks(std::string_view text);

// Removes trailing blanks and NULs only.
std::string trimTrailingBlanks(std::string_view text);

// c with a to z in upper case, as DOS folds names; other bytes as they are.
char upperCase(char c);

// Whether a and b are the same but for the case of a to z.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// The first position p >= start where pattern matches text; "?" in the
// pattern matches any byte; case matters. 0 when start < 1, text is empty,
// start lies past the end, or nothing matches; start for an empty pattern.
int findText(int start, std::string_view text, std::string_view pattern);

// The last position p <= start where pattern matches, letters compared
// without regard to case, "?" matching any byte; start -1 searches the whole
// text.
int findTextBackward(int start, std::string_view text, std::string_view pattern);

// The code of the first byte, 0..255; -1 for the empty text.
int charCode(std::string_view text);

// Combines byte i with (key[i mod k] + 0x11 * (i div k + 1)) mod 256 by
// XOR; applying it twice restores the text. A key that is empty or longer
// than 44 bytes leaves the text alone.
void scrambleText(std::string& text, std::string_view key);

// Sorts entries first .. first + count - 1 (0-based here) in place, bytes
// compared unsigned and a prefix before the longer text; descending reverses
// the order; no list is too long or too badly ordered for it. Nothing happens
// for count < 1 or a first outside the list; a range that runs past the end
// sorts the entries that are there.
void sortTexts(std::vector<std::string>& list, int first, int count, bool descending);

}  // namespace talvenik::toolbox
