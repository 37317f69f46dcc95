// FTN node addresses as mailers write them: zone:net/node[.point][@domain].
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvenik::league {

struct FtnAddress {
  int zone = 0;        // 1..32767
  int net = 0;         // 0..32767
  int node = 0;        // 0..32767
  int point = 0;       // 0..32767; 0 is the node itself
  std::string domain;  // lower case, 1..8 of a-z 0-9 _ -; empty when not given
};

// The address in text, or nothing when it is not one: every number in
// decimal digits only (at most 5) and in range, nothing before or after it.
// The domain is taken without regard to case and kept in lower case.
std::optional<FtnAddress> parseFtnAddress(std::string_view text);

// "zone:net/node", ".point" when not 0, "@domain" when there is one.
std::string addressText(const FtnAddress& address);

// The same node or point: the numbers equal, and the domains too where both
// addresses have one.
bool sameAddress(const FtnAddress& a, const FtnAddress& b);

}  // namespace talvenik::league
