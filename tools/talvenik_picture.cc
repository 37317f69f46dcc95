// talvenik-picture: a sysop's own puzzle pictures and screens, and any
// screen as a PNG or as ANSI art.
//
//   talvenik-picture [--strict] IMAGE FIGn.PUZ   a PNG, JPEG or ANSI art as a picture
//   talvenik-picture IMAGE UTILn.TB              the same as one of the door's screens
//   talvenik-picture --png INPUT OUT.png         any of them, or a screen image, as a PNG
//   talvenik-picture --ans INPUT OUT.ANS         the same as ANSI art for an ANSI editor
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "installation/installation_files.h"
#include "puzzle/picture_name.h"
#include "tools/ansi_art.h"
#include "tools/command_line.h"
#include "tools/picture.h"

namespace {

namespace fs = std::filesystem;
using namespace talvenik::tools;

constexpr const char* kUsage =
    "usage: talvenik-picture [--strict] [OPTIONS] IMAGE FIGn.PUZ\n"
    "       talvenik-picture [OPTIONS] IMAGE UTILn.TB\n"
    "       talvenik-picture --png [OPTIONS] INPUT OUT.png\n"
    "       talvenik-picture --ans [OPTIONS] INPUT OUT.ANS\n"
    "\n"
    "The first form turns a PNG or JPEG photo, or ANSI art (.ANS), into a puzzle\n"
    "picture for the door: 80 x 25 cells. A photo becomes half blocks in the 16\n"
    "PC colours; ANSI art is read as an 80-column screen (its first 25 rows) in\n"
    "iCE colours, or with blink where its SAUCE record has no iCE flag. It warns\n"
    "when tiles of the 40 look nearly alike, since a caller could not tell where\n"
    "they go; with --strict it then writes nothing and exits with status 1. The\n"
    "door picks among the files named FIG*.PUZ in its installation.\n"
    "\n"
    "The second form makes one of the door's screens the same way: UTIL1.TB the\n"
    "arrows and the help box, UTIL2.TB the win screen, UTIL3.TB the closing\n"
    "screen, UTIL4.TB the title.\n"
    "\n"
    "The third form draws a photo, ANSI art, or any screen image (UTIL1.TB to\n"
    "UTIL4.TB) or picture as a 640 x 400 PNG in the PC font and colours.\n"
    "\n"
    "The fourth form writes any of them as ANSI art that an ANSI editor opens\n"
    "and this tool reads back cell for cell: CP437, 80 x 25, blink as blink, a\n"
    "SAUCE record with the title (the input's name unless given), author and\n"
    "group.\n"
    "\n"
    "  --fit crop|pad|stretch  a photo not of 16:10: fill the screen, centred\n"
    "                          (crop, the default), whole with black around it\n"
    "                          (pad), or whole and out of shape (stretch)\n"
    "  --dither diffusion|none error diffusion (the default, for photos), or\n"
    "                          each cell's nearest colours (logos, cartoons)\n"
    "  --verbose               name every pair of nearly alike tiles\n"
    "  --title, --author, --group TEXT\n"
    "                          the SAUCE record's fields of --ans\n"
    "  --version               the tool's version\n";

// Returns the exit status so that callers can write "return fail(...)". cellsOf uses it for the
// message only and returns nullopt instead.
int fail(const std::string& message) {
  std::cerr << "talvenik-picture: " << message << "\n";
  return 1;
}

// The whole file at path; nothing when it cannot be read, having said why.
// (A stream on a directory would throw from its first read.)
std::optional<std::string> readAll(const std::string& path) {
  std::error_code ignored;
  if (fs::is_directory(path, ignored)) {
    fail(path + " is a directory, not an image file");
    return std::nullopt;
  }
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    fail("cannot read " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  char block[65536];
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, in)) > 0) bytes.append(block, got);
  const int readError = std::ferror(in) ? errno : 0;
  std::fclose(in);
  if (readError != 0) {
    fail("cannot read " + path + ": " + std::strerror(readError));
    return std::nullopt;
  }
  return bytes;
}

// Written beside the target and renamed into place, so that a door reading
// the old file never sees half of the new one. Empty, or why it failed.
std::string writeAll(const std::string& path, const std::string& bytes) {
  // The same directory means the same file system, which rename needs to replace the target in one
  // step.
  const std::string temporary = path + ".new";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return std::strerror(errno);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Kept now because fclose below may overwrite errno.
  const int writeError = errno;
  // fwrite may only fill the buffer, so a full disk can show up as late as this flush. The file is
  // closed even after a failed write.
  const bool closed = std::fclose(out) == 0;
  if (!written || !closed) {
    // If the write succeeded, the close failed and errno is still its own; otherwise the value
    // saved before closing is the true cause.
    const int why = written ? errno : writeError;
    std::error_code ignored;
    fs::remove(temporary, ignored);
    return std::strerror(why);
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  if (!error) return "";
  // A second error_code, so that the clean-up does not overwrite the rename error returned below.
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return error.message();
}

// Writes the tool's output file: status 0, or 1 having said why not.
int writeOutput(const std::string& path, const std::string& bytes) {
  const std::string why = writeAll(path, bytes);
  return why.empty() ? 0 : fail("cannot write " + path + ": " + why);
}

struct Settings {
  PictureOptions picture;
  std::vector<std::string> photoOptions;  // --fit, --dither as given: photos only
  bool verbose = false;
  // Optional, because a title given as empty text differs from none given: only the latter falls
  // back to the input's file name.
  std::optional<std::string> title;
  std::string author, group;
};

// Lower case with the dot, so "PHOTO.ANS" gives ".ans"; empty when the name has no extension.
std::string extensionOf(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  // tolower is undefined for negative values, which a plain char above 7Fh can be, hence the cast
  // to unsigned char.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Either sign is enough: art without a SAUCE record is known by its name, and art under another
// name by its record.
bool isAnsiArt(const std::string& path, const std::string& bytes) {
  return extensionOf(path) == ".ans" || hasSauceRecord(bytes);
}

// The door's screens that a sysop may draw: those of the installation's
// table, in any case.
bool isScreenName(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const talvenik::installation::ScreenFile& screen : talvenik::installation::kScreenFiles) {
    if (upper == screen.name) return true;
  }
  return false;
}

// The screens' names: "UTIL1.TB, UTIL2.TB, UTIL3.TB or UTIL4.TB".
std::string screenNames() {
  const auto& screens = talvenik::installation::kScreenFiles;
  std::string names;
  for (size_t i = 0; i < std::size(screens); ++i) {
    names += std::string(i == 0                        ? ""
                         : i + 1 == std::size(screens) ? " or "
                                                       : ", ") +
             screens[i].name;
  }
  return names;
}

// The door's own files (UTIL1.TB, FIG1.PUZ) are screen images by name too,
// so that a damaged one is reported as such.
bool isScreen(const std::string& path, const std::string& bytes) {
  return isScreenImage(bytes) || extensionOf(path) == ".tb" || extensionOf(path) == ".puz";
}

// The cells of a photo or ANSI art read from in; screen images too when
// screens is set. Nothing when it failed, having said why.
std::optional<Cells> cellsOf(const std::string& in, const Settings& settings, bool screens) {
  const std::optional<std::string> bytes = readAll(in);
  if (!bytes) return std::nullopt;
  std::string error;
  // A screen or ANSI art is cells already: how a photo is made does not apply.
  auto notePhotoOptions = [&](const char* what) {
    for (const std::string& option : settings.photoOptions) {
      std::cerr << "talvenik-picture: note: " << option << " does not apply to " << what
                << ", which is made of cells already; ignored\n";
    }
  };
  if (screens && isScreen(in, *bytes)) {
    notePhotoOptions("a screen image");
    std::optional<Cells> cells = cellsOfScreenImage(*bytes, &error);
    if (!cells) fail(in + ": " + error);
    return cells;
  }
  if (isAnsiArt(in, *bytes)) {
    notePhotoOptions("ANSI art");
    AnsiArtNotes notes;
    const Cells cells = cellsOfAnsiArt(*bytes, &notes);
    if (notes.tallerThanScreen) {
      std::cerr << "talvenik-picture: note: " << in
                << " is taller than the screen; its first 25 rows are taken\n";
    }
    if (notes.darkenedCells > 0) {
      std::cerr << "talvenik-picture: note: " << in << ": " << notes.darkenedCells
                << " cells have a bright background behind a character, which the door "
                   "shows as blink; they get its dark counterpart\n";
    }
    return cells;
  }
  const std::optional<Pixels> image = decodeImage(*bytes, &error);
  if (!image) {
    fail(in + ": " + error);
    return std::nullopt;
  }
  return pictureFromPixels(*image, settings.picture);
}

// "1-8, 33-40": the tiles of the pairs, in runs.
std::string tilesOf(const std::vector<std::pair<int, int>>& pairs) {
  // 41 entries let tiles 1 to 40 index directly, with entry 0 unused. The index is not checked, so
  // the pairs must keep to that range.
  std::vector<bool> in(41, false);
  for (const auto& [a, b] : pairs) in[a] = in[b] = true;
  std::string out;
  for (int t = 1; t <= 40; ++t) {
    if (!in[t]) continue;
    // Pairs (1,2), (2,3) and (7,9) mark tiles 1, 2, 3, 7 and 9. At t = 1 last moves on to 3 and
    // gives "1-3"; 7 and 9 stand alone, so the result is "1-3, 7, 9".
    int last = t;
    while (last < 40 && in[last + 1]) ++last;
    out += (out.empty() ? "" : ", ") + std::to_string(t) +
           (last > t ? "-" + std::to_string(last) : "");
    // Continues after the run; without this, tile 2 of "1-3" would start a run of its own.
    t = last;
  }
  return out;
}

int toPng(const std::string& in, const std::string& out, const Settings& settings) {
  // A PNG under another name would be taken for what the name says.
  if (extensionOf(out) != ".png") {
    return fail(out + ": --png writes a PNG image; give it a name that ends in .png (" + out +
                " not written)");
  }
  const std::optional<Cells> cells = cellsOf(in, settings, true);
  if (!cells) return 1;
  std::string error;
  const std::optional<std::string> png = screenToPng(*cells, &error);
  if (!png) return fail(in + ": " + error);
  return writeOutput(out, *png);
}

// Today as CCYYMMDD, for the SAUCE record.
std::string today() {
  // system_clock counts in UTC, so this is the UTC date, which near midnight can differ from the
  // local one.
  const std::chrono::year_month_day date{
      std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
  // Keeps the year to four digits, so the text is always eight characters: 5 March 2024 gives
  // "20240305".
  const int year = std::clamp(static_cast<int>(date.year()), 0, 9999);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02u%02u", year, static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()));
  return text;
}

int toAnsiArt(const std::string& in, const std::string& out, const Settings& settings) {
  const std::optional<Cells> cells = cellsOf(in, settings, true);
  if (!cells) return 1;
  SauceRecord sauce;
  sauce.title = settings.title.value_or(fs::path(in).filename().string());
  sauce.author = settings.author;
  sauce.group = settings.group;
  sauce.date = today();
  return writeOutput(out, ansiArtOfCells(*cells, sauce));
}

int toPicture(const std::string& in, const std::string& out, bool strict,
              const Settings& settings) {
  // Only a name the door reads: any other file would never be shown.
  const std::string name = fs::path(out).filename().string();
  const bool screen = isScreenName(name);
  if (const std::string problem = talvenik::puzzle::pictureNameProblem(name);
      !screen && !problem.empty()) {
    return fail(name + ": the door never offers a picture of this name: the name " + problem +
                "; " + talvenik::puzzle::kPictureNameHint + " (or " + screenNames() +
                " for one of its screens; " + out + " not written)");
  }
  const std::optional<Cells> found = cellsOf(in, settings, false);
  if (!found) return 1;
  const Cells& cells = *found;
  // Tiles matter in a picture only: the screens are not played.
  const std::vector<std::pair<int, int>> alike =
      screen ? std::vector<std::pair<int, int>>{} : nearlyAlikeTiles(cells);
  if (settings.verbose) {
    for (const auto& [a, b] : alike) {
      std::cerr << "talvenik-picture: tiles " << a << " and " << b << " look nearly alike\n";
    }
  }
  if (!alike.empty()) {
    std::cerr << "talvenik-picture: " << (strict ? "" : "warning: ") << alike.size()
              << (alike.size() == 1 ? " pair" : " pairs") << " of tiles look nearly alike (tiles "
              << tilesOf(alike)
              << "): a caller could not tell where they go; choose an image with detail all "
                 "over it"
              << (settings.verbose ? "" : " (--verbose names the pairs)") << "\n";
    if (strict) return fail("refused (--strict): " + out + " not written");
  }
  return writeOutput(out, screenImageFile(cells));
}

// Why args are none of the command lines above.
std::string whatIsWrong(const std::vector<std::string>& args) {
  // The words that choose a form; they count only as the first argument left after main has
  // removed the options.
  auto isForm = [](const std::string& arg) {
    return arg == "--png" || arg == "--ans" || arg == "--strict";
  };
  // The order of the tests decides the message. For "a.png --strict FIG1.PUZ" no option is unknown
  // and the first word is no form, so the answer is "--strict comes first".
  for (const std::string& arg : args) {
    if (arg.starts_with("-") && !isForm(arg)) return "unknown option " + arg;
  }
  if (!args.empty() && isForm(args[0])) {
    return args[0] + (args[0] == "--png"   ? " needs INPUT and OUT.png"
                      : args[0] == "--ans" ? " needs INPUT and OUT.ANS"
                                           : " needs IMAGE and FIGn.PUZ");
  }
  for (const std::string& arg : args) {
    if (isForm(arg)) return arg + " comes first";
  }
  // args[2] exists here: main has already accepted two plain arguments, so a count of two or more
  // that gets this far is at least three.
  return args.size() < 2 ? "needs IMAGE and FIGn.PUZ"
                         : "needs IMAGE and FIGn.PUZ only (" + args[2] + " is one more)";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The options of how a picture is made may stand anywhere; what is left
  // is the command line of the forms below.
  Settings settings;
  for (auto it = args.begin(); it != args.end();) {
    const std::string option = *it;
    if (option == "--verbose") {
      settings.verbose = true;
      it = args.erase(it);
      continue;
    }
    const bool sauceField = option == "--title" || option == "--author" || option == "--group";
    if (option != "--fit" && option != "--dither" && !sauceField) {
      ++it;
      continue;
    }
    const std::string value = it + 1 != args.end() ? *(it + 1) : "";
    if (sauceField) {
      if (it + 1 == args.end()) return commandLineError("talvenik-picture", option + " needs TEXT");
      if (option == "--title") settings.title = value;
      if (option == "--author") settings.author = value;
      if (option == "--group") settings.group = value;
      it = args.erase(it, it + 2);
      continue;
    }
    const bool fit = option == "--fit";
    if (std::ranges::find(settings.photoOptions, option) == settings.photoOptions.end()) {
      settings.photoOptions.push_back(option);
    }
    if (fit && value == "crop") {
      settings.picture.fit = Fit::kCrop;
    } else if (fit && value == "pad") {
      settings.picture.fit = Fit::kPad;
    } else if (fit && value == "stretch") {
      settings.picture.fit = Fit::kStretch;
    } else if (!fit && value == "diffusion") {
      settings.picture.dither = Dither::kDiffusion;
    } else if (!fit && value == "none") {
      settings.picture.dither = Dither::kNone;
    } else {
      return commandLineError(
          "talvenik-picture",
          option + " must be followed by " + (fit ? "crop, pad or stretch" : "diffusion or none"));
    }
    it = args.erase(it, it + 2);
  }
  if (const auto answered = helpOrVersion("talvenik-picture", args, kUsage)) return *answered;
  if (args.size() == 3 && args[0] == "--png") return toPng(args[1], args[2], settings);
  if (args.size() == 3 && args[0] == "--ans") return toAnsiArt(args[1], args[2], settings);
  if (args.size() == 3 && args[0] == "--strict") return toPicture(args[1], args[2], true, settings);
  if (args.size() == 2 && !args[0].starts_with("--"))
    return toPicture(args[0], args[1], false, settings);
  return commandLineError("talvenik-picture", whatIsWrong(args));
}
