// The door's entry point.
#include "platform/host_platform.h"

int main(int argc, char** argv) {
  talvenik::platform::HostPlatform platform(argc > 0 ? argv[0] : "");
  (void)platform;
  return 0;
}
