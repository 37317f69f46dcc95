// Placeholder until the host line backends land.
#include "platform/host_platform.h"

namespace talvenik::platform {

std::unique_ptr<Line> openHostLine(const std::string&, LineOpenError* error) {
  if (error) *error = LineOpenError::kNoDevice;
  return nullptr;
}

}  // namespace talvenik::platform
