// The three score bulletins the board shows its callers, made from their
// templates and the score tables: the door's publishing and talvenik-scores
// write them with these same functions, and talvenik-check reads the
// templates with them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "installation/installation.h"
#include "installation/installation_files.h"
#include "platform/clock.h"
#include "puzzle/score_file.h"
#include "toolbox/file_layer.h"

namespace talvenik::installation {

// A template gives this many lines, each shorter than kTemplateLineLimit.
inline constexpr int kTemplateLines = 23;
inline constexpr int kTemplateLineLimit = 110;

// What goes into a bulletin besides the tables: the date as MM-DD-YY, the
// time of day as HH:MM:SS and the board's name.
struct BulletinStamp {
  std::string date8;
  std::string time8;
  std::string board;
};

// The stamp for the local time now and the board's name.
BulletinStamp bulletinStamp(const platform::LocalTime& now, const std::string& board);

// A template that cannot be read: the line that failed (0: the file did not
// open) and the file layer's code (62 on a line past the file's end, 83 on
// a line of kTemplateLineLimit bytes or more).
struct TemplateFault {
  int line = 0;
  toolbox::FileErrorCode code = 0;
};

// Reads the first kTemplateLines lines of programDir + name into lines,
// trailing blanks dropped. On a fault lines is left as it was.
std::optional<TemplateFault> readTemplate(toolbox::FileLayer& files, const std::string& programDir,
                                          const std::string& name, std::vector<std::string>* lines);

// The ANSI bulletin's 39 lines (without line ends): the template's 23 lines,
// then 16 lines that put the tables on rows 5-14 from column 8, the stamp on
// row 16 and the local table on rows 18-22 by cursor codes. The board's name
// is placed at column (80 - L) div 2 + 1 by a cursor move that is left out
// when it would be 0 or less (a terminal reads a move of 0 as 1).
std::vector<std::string> ansiBulletinLines(const std::vector<std::string>& templateLines,
                                           const puzzle::ScoreTables& tables,
                                           const BulletinStamp& stamp);

// A plain bulletin's 23 lines: the template's, with the tables and the stamp
// written over them in place (entries from column 7 on lines 5-14, date,
// board and time on line 16 at columns 10, (80 - L) div 2 but at least 1,
// and 70, the local table from columns 6 and 42 on lines 18-22). A line that
// ends before a field's end is padded with blanks to it.
std::vector<std::string> plainBulletinLines(std::vector<std::string> templateLines,
                                            const puzzle::ScoreTables& tables,
                                            const BulletinStamp& stamp);

// Writes the bulletin at path, each line followed by CR LF, through a
// temporary file beside it renamed into place (replaceFile: through a
// symlink, keeping the file's mode and owner), so that a door killed while
// it writes leaves the old bulletin whole. Where the bulletin's directory
// takes no new file (67) the bulletin is rewritten in place instead. Returns
// the file layer's code of the step that failed.
std::optional<toolbox::FileErrorCode> writeBulletin(toolbox::FileLayer& files,
                                                    const std::string& path,
                                                    const std::vector<std::string>& lines);

// Removes the temporary files that writers killed part-way left beside the
// bulletins (replaceFile's). REQUIRES: the score lock held.
void removeBulletinLeftovers(toolbox::FileLayer& files,
                             const std::array<std::string, 3>& bulletinFiles);

// For each of the three bulletins in turn, reads its template from
// programDir and writes the bulletin to its path in bulletinFiles: the ANSI
// one first, then the two plain ones. Stops at the first fault, tagged with
// the template's name or with the bulletin's path as configured.
std::optional<ReadFault> writeBulletins(toolbox::FileLayer& files, const std::string& programDir,
                                        const std::array<std::string, 3>& bulletinFiles,
                                        const puzzle::ScoreTables& tables,
                                        const BulletinStamp& stamp);

}  // namespace talvenik::installation
