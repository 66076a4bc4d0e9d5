// The console key of the batch program for the job threads' interrupt polls. The
// console is read on the main thread: a poll asks for a reading and goes on at once,
// and the key read waits here for the next poll, so that a solver loop never stops to
// wait for the main thread. (On a loaded machine each such wait lasted until the main
// thread had a core again: up to a quarter of the wall time of a small time run.)
//
//     char key = console_key::take(caller);   // on a job thread, once the poll is due
#pragma once

namespace console_key {

// Task 40, on the main thread: the key waiting on the console (0 for none), kept for
// the next poll.
void read_for_poll();

// The key of the last reading (0 for none or while it is still to be made), and a new
// reading asked for. After a Q no reading is asked for: the question that follows reads
// the console itself, and a reading on the main thread would take its answer.
char take(int caller);

}  // namespace console_key
