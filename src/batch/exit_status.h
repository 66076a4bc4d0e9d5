// The exit statuses of the batch program, documented for its users in the README.
#pragma once

enum ExitStatus : int {
    kExitDone = 0,          // start-up succeeded and every job ended normally
    kExitNoArguments = 1,   // no argument, or the toolkit's base library could not start
    kExitRefused = 2,       // start-up refused: the named file does not exist or is not a regular file, or a -param word is malformed
    kExitFailed = 3,        // a job failed, or an error ended start-up, the task loop or shut-down
};
