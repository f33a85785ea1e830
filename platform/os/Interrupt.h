#pragma once
// Ctrl-C as a request to stop: a program that asks for it notes the first
// SIGINT instead of ending, finishes its work early and exits in its own
// way; a second SIGINT does what SIGINT did before (ends the process). A
// program whose work must end cleanly (a change rolled back) takes SIGTERM
// and SIGHUP so too.

#include <string>

namespace os {

// Installs the note for SIGINT. Called by a program, at most once a run.
// An ignored SIGINT stays ignored: nothing is noted then.
void catch_interrupt();
// Installs the note for SIGINT, SIGTERM and SIGHUP (each one not ignored):
// the first of them is noted; after it a SIGINT does what it did before,
// and SIGTERM and SIGHUP are noted again (timeout(1) sends SIGTERM twice,
// to the program and to its process group).
void catch_stop_signals();
// True once a noted signal arrived.
bool interrupt_requested();
// How a message names the request: "Ctrl-C" for SIGINT, else the signal's
// name ("SIGTERM").
std::string interrupt_name();
// Ends the process as the noted signal would have ended it, had it not
// been noted (the program has done its clean-up); returns when no signal
// was noted or the signal does not end the process.
void end_as_interrupted();

}  // namespace os
