/*
 * Decides from a run's traits which stop items are enabled, and translates a chosen command into a
 * stop level.
 */
#include "WxW/rules/stop_menu.h"

#include "WxW/rules/command_ids.h"
#include "baselib/runtime/exception_categories.h"

using namespace command;

std::array<StopItem, 9> stop_items(const StopRun& run) {
    // Finish Grid and Finish Timestep exclude each other, and a stage count of 0 or 1 disables
    // Finish Stage.
    return {{
        {kStopNow, true},
        {kStopSolver, true},
        {kFinishModes, run.modes},
        {kFinishIteration, true},
        {kFinishGrid, !run.time_dependent},
        {kFinishStage, run.stages > 1},
        {kFinishTimestep, run.time_dependent},
        {kPause, true},
        {kStopBatch, run.batch},
    }};
}

int stop_level(int id) {
    switch (id) {
        case kStopNow: return stop_now;
        case kStopSolver: return stop_solver;
        case kFinishModes: return stop_modes;
        case kFinishIteration: return stop_resits;
        case kFinishGrid: return stop_grids;
        case kFinishStage: return stop_stages;
        case kFinishTimestep: return stop_step;
        // kPause and kStopBatch carry no level and end here too.
        default: return 0;
    }
}
