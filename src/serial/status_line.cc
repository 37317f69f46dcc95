#include "serial/status_line.h"

namespace talvenik::serial {

void showStatusLine(display::DirectVideo&, std::string_view, int, int, int, int) {}

}  // namespace talvenik::serial
