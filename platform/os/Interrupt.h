#pragma once
// Ctrl-C as a request to stop: a program that asks for it notes the first
// SIGINT instead of ending, finishes its work early and exits in its own
// way; a second SIGINT does what SIGINT did before (ends the process). A
// program whose work must end cleanly (a change rolled back) takes every
// signal that would end it so too.

#include <string>

namespace os {

// Installs the note for SIGINT. Called by a program, at most once a run.
// An ignored SIGINT stays ignored: nothing is noted then.
void catch_interrupt();
// Installs the note for every signal whose default action ends the
// process and that is not ignored: SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, ..., the real-time
// signals, and SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS
// when another process sends them (the program's own fault, or its own
// abort(), ends it at once, as before). The first of them is noted; after
// it a SIGINT or SIGQUIT (a person pressing the key again) does what it did
// before, and the others are noted again (timeout(1) sends SIGTERM twice,
// to the program and to its process group).
void catch_stop_signals();
// True once a noted signal arrived.
bool interrupt_requested();
// The noted signal's number, 0 when none was noted.
int interrupt_signal();
// How a message names the request: "Ctrl-C" for SIGINT, else the signal's
// name ("SIGTERM", "SIGQUIT", "SIGRTMIN+2").
std::string interrupt_name();
// Ends the process as the noted signal would have ended it, had it not
// been noted (the program has done its clean-up); returns when no signal
// was noted or the signal does not end the process.
void end_as_interrupted();

}  // namespace os
