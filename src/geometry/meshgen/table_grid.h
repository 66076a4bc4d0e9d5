// The common plan grid of a REGULAR_MESH run: the coordinates of the surfaces' tables
// between the ends of the plan's box, with wide gaps filled and values that crowd the
// last one kept dropped, so that every surface is re-tabled on the same rectilinear
// grid (DomainSpec::table_sheets).
#pragma once

#include <vector>

namespace table_grid {

// Inserts v in ascending order unless it is already there.
void insert_value(std::vector<double>& values, double v);
// Every gap between consecutive values a < b wider than 1.2 step gets
// k = int((b - a) / (1.2 step)) equally spaced values inside it.
void fill_gaps(std::vector<double>& values, double step);
// Keeps the first and the last value; an interior value stays when the value after it
// lies more than 0.1 step beyond the last value kept.
void thin_out(std::vector<double>& values, double step);

}  // namespace table_grid
