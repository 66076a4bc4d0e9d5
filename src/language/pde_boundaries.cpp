// The region and boundary-condition methods of the parse state: the head of
// BOUNDARIES, regions, and the current BCs of every variable on every surface.
#include "language/pde_parser_data.h"

namespace {
[[noreturn]] void not_built(const TextLoc& loc) {
    loc.parse_error("Regions and boundary conditions are not available in this build");
}
}  // namespace

void PDEParserData::boundstart(PDEValue& boundaries) { not_built(boundaries.loc); }
int PDEParserData::nextregion(int, PDEValue& tag) { not_built(tag.loc); }
void PDEParserData::endregion(PDEValue& region) { not_built(region.loc); }
void PDEParserData::clear_bc(int) { error_here("Regions and boundary conditions are not available in this build"); }
void PDEParserData::setbc(int, int, const TextLoc& loc) { not_built(loc); }
void PDEParserData::applybc(int, IDRecord*, Tree*, const TextLoc& loc) { not_built(loc); }
void PDEParserData::pointbc(int, IDRecord*, Tree*) {
    error_here("Regions and boundary conditions are not available in this build");
}
void PDEParserData::apply_pointbcs(int) { error_here("Regions and boundary conditions are not available in this build"); }
