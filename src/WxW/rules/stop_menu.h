// The Stop menu's rules: which of its items a run offers, and the stop level each
// finishing item asks of the solver. The main window applies the states each time the
// menu opens; the notebook writes the level into the job's run context.
//
//     for (const StopItem& item : stop_items({modes, time_dependent, stages, batch}))
//         menu->Enable(item.id, item.enabled);
#pragma once

#include <array>

// What the Stop menu reads of a job's run.
struct StopRun {
    bool modes = false;            // an eigenvalue run
    bool time_dependent = false;
    int stages = 0;                // the descriptor's stage count (0 when unstaged)
    bool batch = false;            // the job runs a BATCH list, or is a script of one
};

struct StopItem {
    int id;
    bool enabled;
};

// The nine items in menu order: Stop Now!, Stop Solver, Finish Modes, Finish Iteration,
// Finish Grid, Finish Stage, Finish Timestep, Pause, Stop Batch.
std::array<StopItem, 9> stop_items(const StopRun& run);

// The stop level (an error category the solver loops honour) of items 1026 to 1032;
// 0 for any other command.
int stop_level(int id);
