// Writes the fresh score file of the default installation: both tables
// empty (placeholders), scrambled with the default score key. A score file
// that is already there holds real times and is left alone.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "puzzle/protocol_constants.h"
#include "puzzle/score_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_score_file PATH\n";
    return 2;
  }
  const std::filesystem::path path = argv[1];
  if (std::filesystem::exists(path)) {
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
    return 0;
  }
  const std::string bytes = talvenik::puzzle::encodeScoreFile(
      talvenik::puzzle::freshScoreTables(), talvenik::puzzle::ProtocolConstants{}.scoreKey);
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return out ? 0 : 1;
}
