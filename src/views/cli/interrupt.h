#pragma once
// Ctrl-C, and the system asking the program to end, during a run: SIGTERM (systemctl stop,
// timeout, kill) and SIGHUP (a dropped ssh session) on Linux; Ctrl-Break and the console being
// closed, the user logging off or the system shutting down on Windows. The first asks the run to
// stop after the command in progress, so that the tray is loaded, the JSON printed and the history
// line kept; a second Ctrl-C ends the program at once, as usual.

namespace zelta::cli {

void CatchInterrupt();
bool InterruptRequested();
// The exit code of a command the first of them interrupted: 130 for Ctrl-C (and Ctrl-Break), 129
// for a hang-up or a closed console, 143 for SIGTERM, a logoff or a shutdown.
int InterruptedExitCode();
// The program is done with what the interrupt asked and ends with exitCode. Where the system waits
// for that before it ends the program (a console being closed), it may end it now.
void InterruptHandled(int exitCode);

}  // namespace zelta::cli
