/*
 * Reads, writes and compares FTN addresses. The parser works from left to right on a view that its
 * two helpers shorten as they accept something, so whatever is left at the end shows that the text
 * was no address.
 */
#include "league/ftn_address.h"

#include <charconv>

namespace talvenik::league {

namespace {

// A decimal number of 1 to 5 digits up to 32767 at the front of text,
// which moves past it.
std::optional<int> number(std::string_view& text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Leading zeros count as digits: 00001 is taken and 000001 is not. Five digits give at most
  // 99999, so the conversion below cannot overflow an int.
  if (digits == 0 || digits > 5) return std::nullopt;
  int value = 0;
  std::from_chars(text.data(), text.data() + digits, value);
  if (value > 32767) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<FtnAddress> parseFtnAddress(std::string_view text) {
  FtnAddress address;
  const auto zone = number(text);
  // Zone 0 is refused here, while net, node and point may be 0.
  if (!zone || *zone == 0 || !take(text, ':')) return std::nullopt;
  const auto net = number(text);
  if (!net || !take(text, '/')) return std::nullopt;
  const auto node = number(text);
  if (!node) return std::nullopt;
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  if (take(text, '.')) {
    const auto point = number(text);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (take(text, '@')) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    for (char c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) {
        return std::nullopt;
      }
      address.domain += c;
    }
    // The loop has taken the whole rest as the domain; unless the view is emptied, the check below
    // would refuse it.
    text = {};
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string addressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  // A point of 0 is left out, so 2:5/1.0 comes back as 2:5/1.
  if (address.point != 0) text += "." + std::to_string(address.point);
  if (!address.domain.empty()) text += "@" + address.domain;
  return text;
}

// Not transitive: 1:2/3 matches both 1:2/3@a and 1:2/3@b, which do not match each other. Domains
// are compared byte by byte, which relies on the parser's lower case.
bool sameAddress(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         (a.domain.empty() || b.domain.empty() || a.domain == b.domain);
}

}  // namespace talvenik::league
