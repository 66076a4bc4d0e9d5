// The signals that ask the batch program to stop: SIGINT (the terminal's interrupt key),
// SIGTERM and SIGHUP. The first one stops every job as the Q key does: the job closes
// at its next check-in with "Stopped by SIG..." on the console and in its job log, its
// log is closed with its Stop line, the files it was writing are left out, and the
// program ends with the status of a failed job. A second one ends the program at once,
// after removing the temporaries of the files still being written, so that no file is
// ever left cut short under its name. A signal the program was started to ignore
// (nohup, a shell's background job) stays ignored.
#pragma once

namespace stop_signals {

// Installs the handlers and starts the thread that acts on them; once per process,
// before the first job starts.
void install();

}  // namespace stop_signals
