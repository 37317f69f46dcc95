// The board's drop files, read from the current directory into a value,
// in the manner of the configuration reader: a reader a format. The run
// lists the formats it looks for (door_run.cc).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "installation/installation.h"
#include "toolbox/file_layer.h"

namespace talvenik::session {

// What the board's drop file tells the door about the caller and the line.
struct DropFileInfo {
  std::string commSpec;    // "COM2:19200,N,8,1", or "LOCAL"
  std::string nodeTag;     // node number as three digits; empty until read
  std::string callerName;  // the caller's full name
  int32_t secondsLeft = 0;
  // The caller's line when the drop file hands it over itself (DOOR32.SYS's
  // inherited handle: "fd:N", "telnet:fd:N"); empty: the port's setting.
  std::string lineName;
  // The caller's own connection rate in bits per second, where the drop
  // file gives one apart from the port's (DOOR.SYS line 2); 0 when it does
  // not.
  int32_t callerBitsPerSecond = 0;
};

// A drop-file reader: reads the file name (found in other letter case too)
// into drop. On failure returns the tag and code to log, and drop holds
// what was read before the fault (the node tag, when it was read, goes into
// the log line). Too little time is no fault of the file: the run decides.
using DropFileReader = std::optional<installation::ReadFault> (*)(toolbox::FileLayer& files,
                                                    platform::Platform& host,
                                                    const std::string& name, DropFileInfo* drop);

// A drop file a board may write: its name and its reader.
struct DropFileFormat {
  const char* name;
  DropFileReader read;
};

// DOOR.SYS: lines 1, 3, 4, 5, 10 and 18, and line 2, the caller's rate,
// where it starts with a number of 1 or more. With line 1 COM0: the session is
// local ("LOCAL"), unless the setting TALVENIK_COM0 names a line for such
// callers. The caller's name is kept as puzzle::cleanCallerName makes it, so
// that no control byte reaches a table or a bulletin. Fault tags name + " (1)"
// (open) to " (8)" (close), " (0)" for lines passed over.
//
// Lines passed over may be up to 32767 bytes long; a longer one fails as a
// line too long for the buffer (83) with the tag of its step.
std::optional<installation::ReadFault> readDoorSys(toolbox::FileLayer& files, platform::Platform& host,
                                     const std::string& name, DropFileInfo* drop);

// DOOR32.SYS: line 1 the kind of line (0 local, 1 serial, 2 telnet socket),
// 2 the inherited handle, which becomes the caller's line ("fd:N", with
// telnet for kind 2, opened as COM0: at the speed of line 3), 6 the caller's
// real name (7 the handle when 6 is blank), 9 the minutes left, 11 the node
// (1 to 999). A value that is no such thing (a handle that is not open, or
// not a socket for kind 2, negative minutes, node 0 or 1000, ...) fails with
// the tag "DOOR32.SYS line N: ..." and code 0; file faults have the tags
// name + " (1)" (open) to " (9)" (close), " (0)" for lines passed over.
std::optional<installation::ReadFault> readDoor32Sys(toolbox::FileLayer& files, platform::Platform& host,
                                       const std::string& name, DropFileInfo* drop);

}  // namespace talvenik::session
