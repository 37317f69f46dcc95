// talvenik-picture: a sysop's own puzzle pictures, and any screen as a PNG.
//
//   talvenik-picture [--strict] IMAGE FIGn.PUZ   a PNG or JPEG as a picture
//   talvenik-picture --png SCREEN OUT.png        a screen image or picture as a PNG
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "puzzle/picture_name.h"
#include "tools/command_line.h"
#include "tools/picture.h"

namespace {

namespace fs = std::filesystem;
using namespace talvenik::tools;

constexpr const char* kUsage =
    "usage: talvenik-picture [--strict] IMAGE FIGn.PUZ\n"
    "       talvenik-picture --png SCREEN OUT.png\n"
    "\n"
    "The first form turns a PNG or JPEG into a puzzle picture for the door:\n"
    "80 x 25 cells of half blocks in the 16 PC colours, the image scaled to\n"
    "fit with its aspect kept and dithered. It warns when two of the 40 tiles\n"
    "look nearly alike, since a caller could not tell where they go; with\n"
    "--strict it then writes nothing and exits with status 1. The door picks\n"
    "among the files named FIG*.PUZ in its installation.\n"
    "\n"
    "The second form draws any screen image (UTIL1.TB to UTIL4.TB) or picture\n"
    "as a 640 x 400 PNG in the PC font and colours.\n";

std::optional<std::string> readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Written beside the target and renamed into place, so that a door reading
// the old file never sees half of the new one.
bool writeAll(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error) fs::remove(temporary, error);
  return !error;
}

int fail(const std::string& message) {
  std::cerr << "talvenik-picture: " << message << "\n";
  return 1;
}

int toPng(const std::string& in, const std::string& out) {
  const std::optional<std::string> bytes = readAll(in);
  if (!bytes) return fail("cannot read " + in);
  std::string error;
  const std::optional<Cells> cells = cellsOfScreenImage(*bytes, &error);
  if (!cells) return fail(in + ": " + error);
  const std::optional<std::string> png = screenToPng(*cells, &error);
  if (!png) return fail(in + ": " + error);
  if (!writeAll(out, *png)) return fail("cannot write " + out);
  return 0;
}

int toPicture(const std::string& in, const std::string& out, bool strict) {
  // Only a name the door offers: any other file would never be played.
  const std::string name = fs::path(out).filename().string();
  if (const std::string problem = talvenik::puzzle::pictureNameProblem(name); !problem.empty()) {
    return fail(name + ": the door never offers a picture of this name: the name " + problem +
                "; " + talvenik::puzzle::kPictureNameHint + " (" + out + " not written)");
  }
  const std::optional<std::string> bytes = readAll(in);
  if (!bytes) return fail("cannot read " + in);
  std::string error;
  const std::optional<Pixels> image = decodeImage(*bytes, &error);
  if (!image) return fail(in + ": " + error);
  const Cells cells = pictureFromPixels(*image);
  const std::vector<std::pair<int, int>> alike = nearlyAlikeTiles(cells);
  for (const auto& [a, b] : alike) {
    std::cerr << "talvenik-picture: " << (strict ? "" : "warning: ") << "tiles " << a << " and "
              << b << " look nearly alike\n";
  }
  if (!alike.empty()) {
    std::cerr << "talvenik-picture: a caller could not tell where such tiles go; choose an image "
                 "with detail all over it\n";
    if (strict) return fail("refused (--strict): " + out + " not written");
  }
  if (!writeAll(out, screenImageFile(cells))) return fail("cannot write " + out);
  return 0;
}

// Why args are none of the command lines above.
std::string whatIsWrong(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.starts_with("-") && arg != "--png" && arg != "--strict") return "unknown option " + arg;
  }
  if (!args.empty() && (args[0] == "--png" || args[0] == "--strict")) {
    return args[0] +
           (args[0] == "--png" ? " needs SCREEN and OUT.png" : " needs IMAGE and FIGn.PUZ");
  }
  for (const std::string& arg : args) {
    if (arg == "--png" || arg == "--strict") return arg + " comes first";
  }
  return args.size() < 2 ? "needs IMAGE and FIGn.PUZ"
                         : "needs IMAGE and FIGn.PUZ only (" + args[2] + " is one more)";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.size() == 3 && args[0] == "--png") return toPng(args[1], args[2]);
  if (args.size() == 3 && args[0] == "--strict") return toPicture(args[1], args[2], true);
  if (args.size() == 2 && !args[0].starts_with("--")) return toPicture(args[0], args[1], false);
  return commandLineError("talvenik-picture", whatIsWrong(args));
}
