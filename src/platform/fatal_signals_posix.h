// Putting back what the door changed on descriptors it shares with the
// board (file status flags, terminal settings) when a signal ends it.
// Destructors do this on every orderly end; a signal whose default action
// ends the process runs no destructor, so each owner of such a change keeps
// what it saved in a global of its own and registers a function here that
// puts it back.
#pragma once

namespace talvenik::platform {

// Registers restore to run when a fatal signal arrives, before the signal
// is raised again with its default action. restore must be
// async-signal-safe and may run more than once. The first call installs the
// handlers, for every signal that ends the process by default and still has
// its default action (a signal the door handles itself, or that is ignored,
// is left alone). At most a few functions; registering one twice adds it
// once.
void addFatalSignalRestore(void (*restore)());

}  // namespace talvenik::platform
