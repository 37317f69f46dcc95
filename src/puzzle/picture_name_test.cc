// The one rule for picture names, as the door's choice, the saved game's
// check and the sysop's tools apply it.
#include "puzzle/picture_name.h"

#include <gtest/gtest.h>

namespace talvenik::puzzle {
namespace {

TEST(PictureNameTest, OnlyPlainFigPuzNamesArePictures) {
  const std::string longer = "is longer than 8.3 (more than 8 characters before the dot)";
  const std::string pattern = "does not match FIG*.PUZ";
  const std::string strange =
      "holds a blank, a control byte or a character DOS names cannot hold "
      "(\\/:*?\"<>|+=;,[] or a second dot)";
  struct Case {
    const char* name;
    std::string problem;
  };
  // One name a line.
  // clang-format off
  const Case cases[] = {
      {"FIG1.PUZ", ""},
      {"fig1.puz", ""},
      {"FIG.PUZ", ""},
      {"FIGABCDE.PUZ", ""},
      {"FIG1.PUZ    ", ""},  // as the saved game's field holds it
      {"FIGPHOTO1.PUZ", longer},
      {"UTIL4.TB", pattern},
      {"TALVENIK.CFG", pattern},
      {"RMTSCORE.001", pattern},
      {"FIG1", pattern},
      {"FIG1.PUZ.BAK", pattern},
      {"PHOTO.PUZ", pattern},
      {"FI.PUZ", pattern},
      {"../FIG1.PUZ", pattern},
      {"", pattern},
      {"FIG/../1.PUZ", strange},
      {"FIG 1.PUZ", strange},
      {"FIG*.PUZ", strange},
      {"FIG.1.PUZ", strange},
      {"FIG\x1B.PUZ", strange},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(c.problem, pictureNameProblem(c.name)) << "\"" << c.name << "\"";
    EXPECT_EQ(c.problem.empty(), isPictureName(c.name)) << c.name;
  }
}

}  // namespace
}  // namespace talvenik::puzzle
