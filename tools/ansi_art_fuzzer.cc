// Fuzz harness: ANSI art as talvenik-picture reads it from a sysop (or from
// a file the sysop downloaded). Whatever the bytes, the reader gives 2000
// cells and notes within range; the cells written back as ANSI art read
// back cell for cell.
#include <cstdint>
#include <string_view>

#include "platform/fuzz_check.h"
#include "tools/ansi_art.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace talvenik::tools;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  AnsiArtNotes notes;
  const Cells cells = cellsOfAnsiArt(bytes, &notes);
  TALVENIK_FUZZ_CHECK(notes.darkenedCells >= 0 && notes.darkenedCells <= 2000);
  (void)hasSauceRecord(bytes);
  (void)sauceRecordOf(bytes);
  const std::string again = ansiArtOfCells(cells, SauceRecord{});
  AnsiArtNotes againNotes;
  TALVENIK_FUZZ_CHECK(cellsOfAnsiArt(again, &againNotes) == cells);
  return 0;
}
