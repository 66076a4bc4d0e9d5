// The rows of the steady status table (CGSolve::ss_status) as the front end is given
// them, with the place in the run context that keeps each row's number so that the
// linear and Newton steps can update the row in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PDEData;

namespace CGSolve {

struct StatusRow {
    std::string label;
    std::string value;
    int32_t* number = nullptr;   // one of run.steady.rows; null when no step updates the row
};

// The rows after the job's name and the time rows: the stage, the mesh and its
// unknowns, the memory, the spatial errors, a pending table error and the set row.
std::vector<StatusRow> steady_status_rows(PDEData& run);

}  // namespace CGSolve
