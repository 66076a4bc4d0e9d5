/*
 * Looks up format names and axis keywords by linear, case-blind table scans that answer -1 for a
 * null or unlisted name.
 */
#include "output/plots/plot_kinds.h"

#include <strings.h>

int graphic_format::find(const char* name) {
    if (!name) return -1;
    for (const FormatRow& row : kFormats)
        if (strcasecmp(name, row.name) == 0) return row.format;
    return -1;
}

int log_axes::bits_for(const char* keyword, int kind) {
    if (!keyword) return -1;
    for (const AxisRow& row : kAxes) {
        if (strcasecmp(keyword, row.keyword) != 0) continue;
        // The marker equals the failure result, so it becomes a bit first: LOG gives 2 for kind 1
        // and 4 for kind 6.
        if (row.bits != kValueAxis) return row.bits;
        return plot_kind::value_axis_is_y(kind) ? kY : kZ;
    }
    return -1;
}
