#pragma once
// Ctrl-C during a run: the first one asks the run to stop after the command in progress (so the
// tray gets loaded); a second one ends the program at once, as usual.

namespace zelta::cli {

void CatchInterrupt();
bool InterruptRequested();

}  // namespace zelta::cli
