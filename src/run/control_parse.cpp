// The parse stage of a job: reads the descriptor into the run context. The descriptor
// front end supplies it; until it is built the stage refuses the run.
#include "baselib/error_raisers.h"
#include "run/run_stages.h"

int Control::do_parse(PDEData&) { fatal_error("Reading descriptors is not available in this build."); }
