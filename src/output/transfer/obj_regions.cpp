// The domain of an OBJ run: a region per object name with the material set of that name,
// a face per group name with the boundary-condition set of that name; and the report of
// sides that more than two triangles of one face list share.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/process_log.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/regions.h"
#include "language/descriptor/definition_record.h"
#include "language/descriptor/pde_parser_data.h"
#include "language/expressions/tree.h"
#include "output/transfer/obj_import.h"
#include "run/front_end.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/bc_sets.h"

namespace {

bool undefined(const Tree* t) { return !t || t->op == ops::undef; }

// Every parameter that some material set defines.
std::vector<int> material_parameters(const PDEParserData& d) {
    std::vector<int> numbers;
    for (int m = 1; m <= d.materialparams.length(); ++m)
        for (int p : d.materialparams[m])
            if (std::find(numbers.begin(), numbers.end(), p) == numbers.end()) numbers.push_back(p);
    return numbers;
}

// Region j takes the material set of its name; false when the user declines to go on
// without one, or a parameter of the material sets is left undefined in the region.
bool take_material(PDEParserData& d, DefinitionRecord& defs, const BString& name, int j) {
    const int m = d.materialnames.find_nocase(name);
    if (m > 0) {
        const LVector& numbers = d.materialparams[m];
        const TreeVector& values = d.materialvalues[m];
        for (int i = 1; i <= numbers.length(); ++i)
            defs.parameters.define(numbers[i], j, 0, Tree::copy_tree(values[i]));
    } else if (!d.materialsread) {
        const std::string question = format_text(
            "OBJ mesh contains an object name \"%s\"\nthat does not correspond to a defined Material Set name.\n\n"
            "Continue anyway?",
            name.c_str());
        if (!Dialog::askyesno("Error", question.c_str(), true)) return false;
    }
    for (int p : material_parameters(d)) {
        if (!undefined(defs.parameters.get_at(p, j, 0))) continue;
        const std::string message = format_text(
            "%s is undefined in material \"%s\"\nProvide a definition in that material or a default material",
            defs.parameters[p].name(), name.c_str());
        Dialog::errordlg("Error", message.c_str());
        return false;
    }
    return true;
}

// The boundary-condition set of the group name as the parse applies it, interned; 0
// when the user goes on without one, -1 when the user declines.
int group_bcset(PDEParserData& d, BCSetTable& table, const BString& name, const TextLoc& place, int variables) {
    const int g = d.bcdefnames.find_nocase(name);
    if (g == 0) {
        const std::string question = format_text(
            "OBJ mesh contains a group name \"%s\"\nthat does not correspond to a defined BC Set name.\n\n"
            "Continue anyway?",
            name.c_str());
        return Dialog::askyesno("Error", question.c_str(), true) ? 0 : -1;
    }
    // The work list is the parse's current BCs of the first surface, inside a path.
    d.curbcid.resize_all(1, variables);
    d.curbcid[1].fill(0);
    const int surface = d.cursurface, loop = d.curloop, layer = d.curlayer;
    d.cursurface = 0;
    d.curloop = 1;
    d.curlayer = 1;
    const LVector& kinds = d.bcdeflists[g];
    for (int i = 1; i <= kinds.length(); ++i) {
        IDRecord* entry = d.bcdefitems[static_cast<size_t>(g)][static_cast<size_t>(i) - 1];
        const Tree* value = d.bcdefvalues[g][i];
        if (kinds[i] == bc_kind::none)
            d.setbc(entry->index, 0, place);
        else
            d.applybc(kinds[i], entry, value ? Tree::copy_tree(value) : nullptr, place);
    }
    d.cursurface = surface;
    d.curloop = loop;
    d.curlayer = layer;
    return table.intern(d.curbcid[1]);
}

}  // namespace

bool ReadOBJ::build_regions(OBJData& data) {
    TRACE_OWNED("ReadOBJ::build_regions", data.thread);
    PDEData& run = *data.run;
    Domain& domain = *run.plain_domain;
    PDEParserData& d = *run.parser_data;
    DefinitionRecord& defs = *run.parse_link->definitions();
    BCSetTable& table = run.parse_link->record().problem.bc_sets;
    const int variables = run.parse_link->record().variable_count;
    if (data.object_names.length() == 0) return false;

    data.vertex_nodes.resize(data.vertices.length(), data.vertices.length());
    data.vertex_nodes.fill(0);
    for (const DPoint3& p : data.vertices) domain.bounds.add_point(p);
    domain.bounds.update();
    domain.bounds.set_fuzz();
    data.tolerance = 1e-6 * domain.bounds.max_range;

    for (int j = 1; j <= data.object_names.length(); ++j) {
        const BString& name = data.object_names[j];
        if (domain.regions.new_region(includereg, j, 0) != j) return false;
        Region& region = domain.regions[j];
        region.name = name;
        region.material = j;
        if (name.length() > 0 && !take_material(d, defs, name, j)) return false;
    }
    domain.matmap.resize(data.region_count(), data.region_count());
    for (int j = 1; j <= data.region_count(); ++j) domain.matmap[j] = j;
    domain.nmaterials = data.region_count();

    for (int i = 1; i <= data.group_names.length(); ++i) {
        const BString& name = data.group_names[i];
        if (domain.faces.new_face(face_named) != i) return false;
        Face& face = domain.faces[i];
        face.name = name;
        if (run.domain_review) run.pause_quit(format_text("OBJ Mesh Group %d : \"%s\"", i, name.c_str()).c_str(), true);
        if (name.length() == 0 || std::strstr(name.c_str(), "Unnamed_Group_")) continue;
        const int set = group_bcset(d, table, name, data.place, variables);
        if (set < 0) return false;
        face.bcset = set;
    }
    domain.map_jumps3(table);
    return true;
}

bool ReadOBJ::validate_import(OBJData& data) {
    TRACE_OWNED("ReadOBJ::validate_import", data.thread);
    if (data.run && data.run->plain_domain) {
        Bounds& bounds = data.run->plain_domain->bounds;
        for (const DPoint3& p : data.vertices) bounds.add_point(p);
    }
    // The triangles of a list that hold both ends of a side are those that have it as a
    // side: one look-up per side gives what comparing every pair of triangles gives.
    struct Side {
        int first, second;
        const char* header;
    };
    for (const OBJFaceList& list : data.face_lists) {
        std::map<std::pair<int, int>, std::vector<int>> holders;
        auto key = [](int a, int b) { return a < b ? std::make_pair(a, b) : std::make_pair(b, a); };
        for (size_t t = 0; t < list.triangles.size(); ++t) {
            const auto& v = list.triangles[t];
            const std::pair<int, int> sides[3] = {key(v[0], v[1]), key(v[1], v[2]), key(v[0], v[2])};
            for (int k = 0; k < 3; ++k) {
                std::vector<int>& h = holders[sides[k]];
                if (h.empty() || h.back() != static_cast<int>(t) + 1) h.push_back(static_cast<int>(t) + 1);
            }
        }
        for (size_t t = 0; t < list.triangles.size(); ++t) {
            const auto& v = list.triangles[t];
            const Side sides[3] = {{v[0], v[1], "OBJ file error - XYcells found %d faces sharing a leg :\n"},
                                    {v[1], v[2], "OBJ file error - YZcells found %d faces sharing a leg :\n"},
                                    {v[0], v[2], "OBJ file error - ZXcells found %d faces sharing a leg :\n"}};
            for (const Side& s : sides) {
                const std::vector<int>& h = holders[key(s.first, s.second)];
                if (h.size() <= 2) continue;
                log_message(s.header, static_cast<int>(h.size()));
                for (int u : h) {
                    const auto& w = list.triangles[static_cast<size_t>(u) - 1];
                    log_message("    f %d (%d,%d,%d)\n", u, w[0], w[1], w[2]);
                    for (int n : w) {
                        const DPoint3& p = data.vertices[n];
                        log_message("          v %d (%g,%g,%g)\n", n, p.x, p.y, p.z);
                    }
                }
            }
        }
    }
    return true;
}
