// The reduce actions of BOUNDARIES IMPORT OBJ and FILE.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
// The OBJ model is read under its name as written, then within the descriptor's folder;
// the run keeps it for the grid stage, which meshes it instead of layers.
#include <cstdio>
#include <string>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/rt_exception.h"
#include "language/descriptor/parse_context.h"
#include "language/descriptor/pde_actions.h"
#include "language/descriptor/pde_parser.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/descriptor/pde_value.h"
#include "language/descriptor/run_link.h"
#include "language/descriptor/selectors.h"

namespace {

RunLink& link_of(PDEParser& parser) {
    PDEParserData& d = parser.data();
    RunLink* link = d.ctx ? d.ctx->run_link() : nullptr;
    if (!link) exec_error("The parse has no job to take its imported geometry");
    return *link;
}

// 188: BOUNDARIES IMPORT OBJ "name". The run stops reading its stored mesh; a file
// that cannot be read is a warning and the parse goes on without it. A model that was
// read makes the fronts accept faces that link into the shell (REJECT_FACELINK off).
void import_obj(PDEParser& parser, PDEValue* v, int) {
    RunLink& link = link_of(parser);
    // the statement is the whole BOUNDARIES section of the run
    PDEParserData& d = parser.data();
    d.boundaries = true;
    d.section = pde_section::boundaries;
    link.selectors().automesh = false;
    const BString& name = v[3].text;
    BString beside;
    beside.assign_concat(link.job_folder().c_str(), name.c_str());
    if (link.read_obj(name, v[3].loc) || link.read_obj(beside, v[3].loc)) {
        link.selectors().reject_facelink = 0;
        return;
    }
    std::string warning = std::string("Error reading OBJ file : ") + name.c_str();
    link.warning("Read Error", warning.c_str());
}

// 189: BOUNDARIES IMPORT FILE "name" imports nothing.
void import_file(PDEParser& parser, PDEValue*, int) { link_of(parser).message("Calydor", "ImportFile not implemented"); }

}  // namespace

bool RunLink::read_obj(const BString&, const TextLoc&) { exec_error("TRANSFER inputs are not available in this build"); }

void install_import_actions(PDEActionTable& table) {
    table.set(188, import_obj);
    table.set(189, import_file);
}
