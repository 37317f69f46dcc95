// What the door reads from its installation at start-up (and the score file
// again when it publishes), as values: the door and the sysop's tools call
// these same functions. Nothing of a session's dialogue or line is here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "toolbox/file_layer.h"

namespace talvenik::installation {

// The sysop's configuration file.
struct DoorConfig {
  std::string boardName;
  int32_t playLimitSeconds = 0;  // 0: no limit
  std::array<std::string, 3> bulletinFiles;
};

// A step that failed: the tag the door logs and the file layer's code.
struct ReadFault {
  std::string tag;
  toolbox::FileErrorCode code = 0;
  // The number of the step that failed, as the tag gives it in brackets
  // ("TALVENIK.CFG (3)": 3); 0 for a tag that names no step.
  int step = 0;

  // The fault of step of file, tagged file + " (" + step + ")".
  static ReadFault atStep(const std::string& file, int step, toolbox::FileErrorCode code) {
    return {file + " (" + std::to_string(step) + ")", code, step};
  }
};

// The directory of a program path, up to and including its last "/"; empty
// when the path has none.
std::string programDirOf(const std::string& programPath);

// The base address from WCBASEID's last three characters read as a
// hexadecimal number (3E8, 0x3E8 and &H3E8 all give 1000).
int baseFromSetting(const std::string& text);

// The IRQ line of WCIRQID: its leading number, rounded, within 16 bits.
int irqFromSetting(const std::string& text);

// Reads the eight lines (at most 80 bytes each) of programDir +
// "TALVENIK.CFG" into config: line 1 the board's name and line 2 without
// trailing blanks, the others trimmed; line 4 the play limit in minutes,
// lines 5 to 7 the bulletin files. On failure config is left as it was and
// the fault's tag is "TALVENIK.CFG (1)" (open), "(2)" to "(9)" (lines 1 to
// 8) or "(10)" (close).
std::optional<ReadFault> readConfigurationFile(toolbox::FileLayer& files,
                                               const std::string& programDir, DoorConfig* config);

// Reads the first length bytes of path into bytes (left as it was on
// failure). Fault tags tagName + " (1)" (open), " (2)" (read, also a file of
// fewer bytes) and " (3)" (close).
std::optional<ReadFault> readFileBlock(toolbox::FileLayer& files, const std::string& path,
                                       size_t length, const std::string& tagName,
                                       std::string* bytes);

// How a reader takes the score file.
enum class ScoreFileReading {
  // All of it or a fault: the start-up and the sysop's tools go on with no
  // tables but the ones the file holds.
  kWhole,
  // What is there, for merging the times that other nodes may have written
  // meanwhile: no file is no times, a short file gives the bytes it has.
  kWhatIsThere,
};

// Reads the first 1040 bytes of programDir + "UTIL5.TB" into bytes (left as
// they were on a fault).
//
// kWhole: fault tags "SCORE FILE (1)" (open), "(2)" (read, also a file of
// fewer bytes) and "(3)" (close).
//
// kWhatIsThere: as far as the file holds them; empty when there is no such
// file. A file that is there but cannot be opened ("SCORE FILE (1)"), sized
// or read ("(2)") is a fault: writing over it would drop the times it holds.
// Its closing is not checked (nothing was written).
std::optional<ReadFault> readScoreFileBytes(toolbox::FileLayer& files,
                                            const std::string& programDir, ScoreFileReading reading,
                                            std::string* bytes);

}  // namespace talvenik::installation
