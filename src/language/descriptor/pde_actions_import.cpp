// The reduce actions of BOUNDARIES IMPORT OBJ and FILE.
// The installer enters each routine of the family into the action table; the actions
// it does not enter raise the not-available error when a reduction needs them.
// The OBJ file is looked for beside the descriptor first, then as written; reading
// the mesh it holds is not in this build.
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

bool readable(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// 188: BOUNDARIES IMPORT OBJ "name". The run stops reading its stored mesh; a file
// that cannot be read is a warning and the parse goes on without it.
void import_obj(PDEParser& parser, PDEValue* v, int) {
    RunLink& link = link_of(parser);
    link.selectors().automesh = false;
    std::string name = v[3].text.c_str();
    std::string beside = std::string(link.job_folder().c_str()) + name;
    if (!readable(beside) && !readable(name)) {
        std::string warning = "Error reading OBJ file : " + name;
        link.warning("Read Error", warning.c_str());
        return;
    }
    fatal_error("Reading OBJ meshes is not available in this build.");
}

// 189: BOUNDARIES IMPORT FILE "name" imports nothing.
void import_file(PDEParser& parser, PDEValue*, int) { link_of(parser).message("Calydor", "ImportFile not implemented"); }

}  // namespace

void install_import_actions(PDEActionTable& table) {
    table.set(188, import_obj);
    table.set(189, import_file);
}
