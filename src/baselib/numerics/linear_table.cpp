/*
 * Instantiates the linear table for doubles from the shared template and writes the log messages
 * for coordinates too far below or above an axis.
 */
#include "baselib/numerics/linear_table.h"

#include "baselib/numerics/linear_table_impl.h"
#include "baselib/runtime/process_log.h"

void DTableTraits::log_below(double c, double first, double gap, double buffer) {
    log_message("DLinearTable FAILED: Reference=%g Bottom=%g gap=%g buffer=%g\n", c, first, gap, buffer);
}

void DTableTraits::log_above(double c, double last, double buffer) {
    log_message("DLinearTable FAILED: Reference=%g Top=%g buffer=%g\n", c, last, buffer);
}

template class LinearTable<DTableTraits>;
