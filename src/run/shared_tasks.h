// The task codes that both programs serve alike on their main thread: the plot file's
// page lists (24, 43 to 45), the page export (50), the heap queries (38, 39), the
// barrier (42) and the number entry (48). Each program's table runs its own codes and
// hands every other one here.
//
//     default: if (!run_shared_task(task)) Dialog::askok("Error", "Illegal Task");
#pragma once

struct TaskRecord;

// Runs the task when its code is one of the shared ones; false for any other code.
bool run_shared_task(TaskRecord& task);
