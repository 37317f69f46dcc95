// The last screen of every game that reached play.
#pragma once

#include "session/door.h"

namespace talvenik::session {

// Brings "UTIL3.TB" on with the closing doors and writes over it, in yellow
// on blue (30) on row 17, the date MM-DD-YY at column 9, the board's name
// centred ((80 - length) div 2, and column 1 for a name of 79 or 80
// characters) and the time of day at column 71; in light cyan on blue (27)
// the ten score-table records on rows 5 to 14 from column 7 and the local
// table's ten in two columns of five on rows 19 to 23, from columns 5 and 42.
// The tables are the ones publishing left in memory: with several nodes on
// one installation they may hold times other nodes stored meanwhile.
// Then the prompt line and one key (the limits of every key wait apply);
// returns once the key came.
void showClosingScreen(Door& door);

}  // namespace talvenik::session
