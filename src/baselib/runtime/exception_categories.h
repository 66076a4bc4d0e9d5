// Exception categories: the codes an RTException carries and their names. Catchers
// decide by category how far a failure travels (a parse error returns the job to edit
// mode, stop_close ends the job, stop_now stops at once).
#pragma once

enum ExceptionCategory : int {
    no_more = 0,        // end of the table; also the printed name of unknown codes
    stop_exec = 1,      // internal faults, traps and run errors
    sys_err = 2,        // a failed system call: carries errno and the system's text
    stop_parse = 100,   // descriptor parse or evaluation error at a script location
    stop_close = 101,   // the job is being closed
    stop_stages = 102,
    stop_grids = 103,
    stop_resits = 104,
    stop_modes = 105,
    stop_step = 106,
    stop_solver = 107,
    stop_now = 108,     // immediate stop asked by the user
    stop_quit = 255,
};

struct CategoryRow {
    unsigned char code;
    const char* name;   // at most 15 characters
};

// The category table in its stored order, ended by the row with code 0.
inline constexpr CategoryRow kCategoryTable[] = {
    {1, "stop_exec"},
    {2, "sys_err"},
    {255, "stop_quit"},
    {100, "stop_parse"},
    {101, "stop_close"},
    {102, "stop_stages"},
    {103, "stop_grids"},
    {104, "stop_resits"},
    {105, "stop_modes"},
    {106, "stop_step"},
    {107, "stop_solver"},
    {108, "stop_now"},
    {0, "no_more"},
};
