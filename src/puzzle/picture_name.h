// The names the door's pictures go by. The door offers a caller, continues
// a saved game with, and lets a sysop's tool write, only a plain 8.3 name
// that DOS matches with "FIG*.PUZ" (letters in any case): it fits the
// 12-byte name word and the saved game's field, and it is a name every
// client can store.
#pragma once

#include <string>
#include <string_view>

namespace talvenik::puzzle {

// Empty when name (blanks around it trimmed) is a picture name; otherwise
// why not, as a phrase to follow the name in a message: "does not match
// FIG*.PUZ", "is longer than 8.3 (...)", "holds a blank, a control byte or a
// character DOS names cannot hold".
std::string pictureNameProblem(std::string_view name);

inline bool isPictureName(std::string_view name) { return pictureNameProblem(name).empty(); }

// What a sysop names a picture, for a message that refuses another name.
inline constexpr char kPictureNameHint[] =
    "name it FIG, at most 5 more letters or digits and .PUZ, such as FIG4.PUZ";

}  // namespace talvenik::puzzle
