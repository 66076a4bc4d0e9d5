// The boundary-path methods of the parse state: logging edges into paths and labels,
// LIST segments, fillets and bevels, and periodic maps.
#include "language/pde_parser_data.h"

namespace {
[[noreturn]] void not_built(const TextLoc& loc) { loc.parse_error("Boundary paths are not available in this build"); }
}  // namespace

void PDEParserData::log_seg(int, const TextLoc& loc) { not_built(loc); }
void PDEParserData::start_loopalias(const BString&, const TextLoc& loc) { not_built(loc); }
void PDEParserData::end_loopalias(const BString&, const TextLoc& loc) { not_built(loc); }
void PDEParserData::check_joint(double, double, const TextLoc& loc) { not_built(loc); }
void PDEParserData::bdryarray(PDEValue& xs, PDEValue&, bool) { not_built(xs.loc); }
void PDEParserData::bdrymatrix(PDEValue& matrix, bool) { not_built(matrix.loc); }
void PDEParserData::bevlet(int, const TextLoc& loc, double) { not_built(loc); }
int PDEParserData::new_periodic(Tree*, Tree*, Tree*, const TextLoc& loc, int) { not_built(loc); }
