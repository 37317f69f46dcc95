/*
 * Tests a name for pattern, then length, then characters, and returns the phrase for the first
 * test that fails.
 */
#include "puzzle/picture_name.h"

#include "puzzle/saved_puzzle.h"
#include "toolbox/text.h"

namespace talvenik::puzzle {

std::string pictureNameProblem(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // As DOS matches it: the extension is what follows the last dot.
  const size_t dot = name.rfind('.');
  const std::string_view base = name.substr(0, dot);
  // A name without a dot is all base with an empty extension, so the PUZ test refuses it.
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (base.size() < 3 || !toolbox::sameIgnoringCase(base.substr(0, 3), "FIG") ||
      !toolbox::sameIgnoringCase(extension, "PUZ")) {
    return "does not match FIG*.PUZ";
  }
  if (base.size() > 8) return "is longer than 8.3 (more than 8 characters before the dot)";
  // "FIG.1.PUZ" gets this far with base "FIG.1"; isPlainFileName splits at the first dot and
  // refuses it.
  if (!isPlainFileName(name)) {
    return "holds a blank, a control byte or a character DOS names cannot hold "
           "(\\/:*?\"<>|+=;,[] or a second dot)";
  }
  return "";
}

}  // namespace talvenik::puzzle
