// Wins kept until they are published. A door that solves a puzzle first
// writes its score tables, the new time entered, to a file of its own in the
// installation ("WIN-" + node + "-" + 12 hexadecimal digits + ".TB", in the
// score file's format and key); only then does the won game go. Whoever next
// publishes under the score lock (a door, a door's start-up, talvenik-scores)
// merges every kept win into the score file and then removes the kept files
// it merged. So a door killed, or kept from the lock past its bound, between
// the solve and its own publishing loses neither the game nor the time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation/installation.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"

namespace talvenik::installation {

// The name of a new kept win of the node (its tag's letters and digits; any
// other byte becomes '_'), told apart from the node's other wins by token.
std::string keptWinName(std::string_view nodeTag, uint64_t token);

// Writes tables as a score file to programDir + name through a temporary
// file renamed into place (replaceFile), so that the kept win is whole or
// absent. Needs no lock: no other writer ever writes that name. The fault
// is tagged name + " (3)".
std::optional<ReadFault> keepWin(toolbox::FileLayer& files, const std::string& programDir,
                                 const std::string& name, const puzzle::ScoreTables& tables,
                                 std::string_view scoreKey);

// The names of the kept wins in programDir (at most 1000 at a time), in
// name order.
std::vector<std::string> keptWins(toolbox::FileLayer& files, const std::string& programDir);

// Merges the tables of every kept win in programDir into tables (a damaged
// file gives what it holds, a short one nothing) and returns the names it
// read. One that cannot be opened or read is passed over and left for a
// later publisher.
std::vector<std::string> mergeKeptWins(toolbox::FileLayer& files, const std::string& programDir,
                                       puzzle::ScoreTables& tables, std::string_view scoreKey);

// Removes the kept wins named, once the score file holds their tables.
// REQUIRES: the score lock held since they were merged. Failures are passed
// over: a kept win merged twice enters nothing twice.
void removeKeptWins(toolbox::FileLayer& files, const std::string& programDir,
                    const std::vector<std::string>& names);

// Removes the temporary files that writers killed part-way left anywhere in
// the installation (every "NAME.~N" of replaceFile in programDir: the score
// file's, the saved games', the kept wins') and beside the bulletins; one a
// writer still holds open is left alone. REQUIRES: the score lock held,
// which every writer of those files takes (the kept wins' writers need none,
// and hold their temporary open while they write it).
void removeLeftoverTemporaries(toolbox::FileLayer& files, const std::string& programDir,
                               const std::array<std::string, 3>& bulletinFiles);

}  // namespace talvenik::installation
