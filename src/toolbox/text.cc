/*
 * Trims, compares, searches, scrambles and sorts text byte by byte, with case folding for a to z
 * only. The searches count positions from 1 and return 0 for not found, whereas sortTexts counts
 * entries from 0. Both searches let '?' in the pattern stand for any one character, but only the
 * backward one ignores case.
 */
#include "toolbox/text.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace talvenik::toolbox {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\0'; }


// Bytes compared unsigned; a text before every longer text it begins.
bool sortsBefore(std::string_view a, std::string_view b, bool descending) {
  // Equal texts give false in either direction, which makes the scans in sortTexts stop at the
  // pivot.
  return descending ? b.compare(a) < 0 : a.compare(b) < 0;
}

}  // namespace

std::string trimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && isBlank(text[begin])) ++begin;
  while (end > begin && isBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string trimTrailingBlanks(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && isBlank(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

char upperCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upperCase(a[i]) != upperCase(b[i])) return false;
  }
  return true;
}

int findText(int start, std::string_view text, std::string_view pattern) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (start < 1 || text.empty() || start > length) return 0;
  if (pattern.empty()) return start;
  const int64_t width = static_cast<int64_t>(pattern.size());
  // p is the 1-based position of the pattern's first character. Searching "A1B" for "?B" from 1
  // fails at p = 1, where B meets 1, and returns 2.
  for (int64_t p = start; p + width - 1 <= length; ++p) {
    bool matches = true;
    for (int64_t i = 0; i < width && matches; ++i) {
      const char c = pattern[static_cast<size_t>(i)];
      matches = c == '?' || c == text[static_cast<size_t>(p - 1 + i)];
    }
    if (matches) return static_cast<int>(p);
  }
  return 0;
}

int findTextBackward(int start, std::string_view text, std::string_view pattern) {
  const int64_t length = static_cast<int64_t>(text.size());
  const int64_t width = static_cast<int64_t>(pattern.size());
  if (width > length) return 0;
  // start is where the match may begin at the latest, so its end lies width - 1 further on. For
  // "ab" in "ABAB" with start 2, last is 3; ends 3 and 2 are tried, and the result is 1.
  int64_t last = int64_t{start} + width - 1;
  if (start == -1 || last > length) last = length;
  // Candidate end positions, 1-based, from the right.
  for (int64_t e = last; e >= width; --e) {
    bool matches = true;
    for (int64_t i = 0; i < width && matches; ++i) {
      const char c = pattern[static_cast<size_t>(width - 1 - i)];
      matches = c == '?' || upperCase(c) == upperCase(text[static_cast<size_t>(e - 1 - i)]);
    }
    if (matches) return static_cast<int>(e - width + 1);
  }
  return 0;
}

int charCode(std::string_view text) {
  return text.empty() ? -1 : static_cast<unsigned char>(text[0]);
}

void scrambleText(std::string& text, std::string_view key) {
  if (key.empty() || key.size() > 44) return;
  unsigned char work[44];
  for (size_t j = 0; j < key.size(); ++j) work[j] = static_cast<unsigned char>(key[j]);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char& w = work[i % key.size()];
    // A key byte grows by 0x11, wrapping at 256, each time it is used: the key "A" (0x41) gives
    // 0x52, then 0x63. These values do not depend on the text, so a second run with the same key
    // restores it.
    w = static_cast<unsigned char>(w + 0x11);
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ w);
  }
}

void sortTexts(std::vector<std::string>& list, int first, int count, bool descending) {
  // A range reaching past the list sorts only the entries that are there.
  const int64_t size = static_cast<int64_t>(list.size());
  if (count < 1 || first < 0 || first >= size) return;
  // Adding in 64 bits keeps first + count from overflowing int.
  const int64_t end = std::min<int64_t>(int64_t{first} + count, size);

  // Right-hand parts still to be sorted, kept here in place of recursion.
  std::vector<std::pair<int64_t, int64_t>> ranges;
  int64_t lo = first;
  int64_t hi = end - 1;
  for (;;) {
    while (lo < hi) {
      int64_t i = lo;
      int64_t j = hi;
      int64_t pivot = (lo + hi) / 2;
      while (i <= j) {
        while (sortsBefore(list[i], list[pivot], descending)) ++i;
        while (sortsBefore(list[pivot], list[j], descending)) --j;
        if (i <= j) {
          if (i < j) {
            std::swap(list[i], list[j]);
            // The pivot is an entry, not a copy: it moves with the exchange.
            if (pivot == i) {
              pivot = j;
            } else if (pivot == j) {
              pivot = i;
            }
          }
          ++i;
          --j;
        }
      }
      // The scans have crossed, so lo to j and i to hi can be sorted separately. {C, A, B} has
      // pivot A and becomes {A, C, B}; entries 1 to 2 are put aside and the left part is already
      // done.
      if (i < hi) ranges.emplace_back(i, hi);
      hi = j;
    }
    if (ranges.empty()) return;
    std::tie(lo, hi) = ranges.back();
    ranges.pop_back();
  }
}

}  // namespace talvenik::toolbox
