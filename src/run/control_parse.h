// The steps of the parse stage (Control::do_parse, run_stages.h): presets of every run
// setting before a parse, the hand-over of a BATCH parent's settings to its child, the
// run header, the axis names and the look-up of the parameters that override selectors.
#pragma once

#include <cstdint>

class PDEData;

namespace Control {

// Opens and parses the descriptor of the job: PDEParsed, or PDEClose when it cannot be
// opened (with a warning unless the job is a batch child or the run is silent).
int parse_file(PDEData& run);
// Every run setting back to its default; a batch child then takes its parent's.
void preset(PDEData& run);
void batch_presets(PDEData& child, const PDEData& parent);
// "<name>.pde  hh:mm:ss m/d/yy" and the date text alone.
void build_header(PDEData& run);
// The axis names the descriptor left empty take the coordinate system's names.
void aliases(PDEData& run);
// The plot defaults of the run's SELECT settings into its plot selectors, which new
// plots and plot bases read.
void copy_plot_selectors(PDEData& run);
// The parameter number of a name in the global table, 0 when it is none.
uint16_t find_magic(PDEData& run, const char* name);

}  // namespace Control
