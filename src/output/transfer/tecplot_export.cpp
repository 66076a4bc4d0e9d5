// Tecplot exports: the run's mesh in straight cells with the items at its nodes, in the
// ASCII finite-element point format, one zone per material. TECPLOT and ACUMESH append
// every write of a run to one file (MERGE); a time-dependent run gives each zone its
// solution time and the material as its strand.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "baselib/runtime/bstring.h"
#include "baselib/runtime/error_raisers.h"
#include "baselib/runtime/output_file.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/comp_mesh.h"
#include "language/descriptor/definition_record.h"
#include "output/plots/plot_mesh.h"
#include "output/transfer/data_export.h"
#include "output/transfer/export_mesh.h"
#include "run/pde_data.h"
#include "run/run_parse_link.h"
#include "solve/formulation/evaluator.h"

namespace {

const char* element_type(int dim) {
    if (dim == 1) return "LINESEG";
    return dim == 2 ? "TRIANGLE" : "TETRAHEDRON";
}

int elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// The zone's title: the name of the base region of its cells (the last named one met),
// with its layer's name in 3D, else "MATERIAL m".
std::string zone_title(const PDEData& run, const PlotMesh& mesh, const LVector& cells, int material) {
    std::string title = format_text("MATERIAL %d", material);
    const Domain* domain = run.plain_domain;
    if (!domain) return title;
    for (int c : cells) {
        const int r = mesh.cellreg[c];
        if (r < 1 || r > domain->regions.count()) continue;
        const int base = domain->regions[r].base;
        if (base < 1 || base > domain->regions.count() || domain->regions[base].name.length() == 0) continue;
        title = domain->regions[base].name.c_str();
        // The layer's own name, not that of the region that happens to carry its number.
        const int layer = domain->regions[r].layer;
        if (mesh.dim == 3 && layer >= 1 && layer <= domain->layernames.length() && !domain->layernames[layer].empty())
            title += format_text("/%s", domain->layernames[layer].c_str());
    }
    return title;
}

// The AcuMesh surface tags of a tetrahedron: per face, the surface number of the
// extrusion surface its boundary id names, else 0.
void append_surface_tags(std::string& text, const PlotMesh& mesh, const Domain* domain, int c) {
    text += " : ";
    for (int k = 1; k <= 4; ++k) {
        const int s = mesh.validsides ? mesh.sidix(c, k) : 0;
        const int id = s > 0 ? mesh.sbdid[s] : 0;
        int tag = 0;
        if (domain && id >= 1 && id <= domain->faces.count() && domain->faces[id].shape == face_patch)
            tag = domain->faces[id].layer;
        export_text::append(text, k < 4 ? "%d " : "%d", tag);
    }
}

}  // namespace

bool DataExport::tecp_export(Evaluator& e) {
    TRACE_OWNED("DataExport::tecp_export", thread_index);
    const auto started = std::chrono::steady_clock::now();
    const char* extension = acumesh ? ".acu" : ".tec";
    const char* format_name = acumesh ? "AcuMesh" : "TecPlot";
    CompMesh& cmesh = *run->comp_mesh;
    ExportMesh linear(*this, cmesh);
    PlotMesh& mesh = linear.mesh();
    if (report_flags::timing()) export_log(*run, format_text("Timing: TecPlot Linearize ms=%d\n", elapsed_ms(started)));
    print_file_name(extension, merge, 2, draw_count);
    report_filename();
    const bool append = merge && draw_count > 1;
    // An append that fails is reported as a new file that cannot be opened.
    OutputFile out(output_name.c_str());
    out.create_or_raise(format_text("Can't Open %s Output File", format_name).c_str(), append);
    FILE* f = out.stream();
    std::vector<TransferItem> items;
    collect_items(items);
    if (!append) {
        const DefinitionRecord* definitions = run->parse_link ? run->parse_link->definitions() : nullptr;
        std::fprintf(f, "TITLE=\"%s : ", definitions ? definitions->title.c_str() : "");
        for (size_t i = 0; i < items.size(); ++i) std::fprintf(f, "%s%s", i > 0 ? ", " : "", items[i].name.c_str());
        std::fputs("\"\n", f);
        std::fprintf(f, "VARIABLES=\"%s\"", run->coordinate_names[1].c_str());
        for (int k = 2; k <= mesh.dim; ++k) std::fprintf(f, ",\"%s\"", run->coordinate_names[k].c_str());
        for (const TransferItem& item : items) std::fprintf(f, ",\"%s\"", item.name.c_str());
        std::fputc('\n', f);
    }
    const bool surface_tags = acumesh && mesh.dim == 3 && run->surftags != 0;
    int materials = 0;
    for (int c = 1; c <= mesh.ncells; ++c) {
        if (!(mesh.cellflags[c] & CellFlag::LIVE)) continue;
        if (mesh.cellmat[c] == 0) exec_error("Zero material index");
        materials = std::max(materials, mesh.cellmat[c]);
    }
    LVector number(mesh.nnodes, "tecplot nodes");
    LVector cells, order, first_cell;
    std::vector<double> values;
    for (int m = 1; m <= materials; ++m) {
        cells.resize(0);
        order.resize(0);
        first_cell.resize(0);
        number.fill(0);
        for (int c = 1; c <= mesh.ncells; ++c) {
            if (!(mesh.cellflags[c] & CellFlag::LIVE) || mesh.cellmat[c] != m) continue;
            cells.push(c);
            for (int k = 1; k <= mesh.dim + 1; ++k) {
                const int n = mesh.nodix(c, k);
                if (number[n] != 0) continue;
                number[n] = order.push(n);
                first_cell.push(c);
            }
        }
        if (cells.length() == 0) continue;
        std::fprintf(f, "ZONE N=%d E=%d ET=%s ", order.length(), cells.length(), element_type(mesh.dim));
        std::fprintf(f, "F=FEPOINT T=\"%s", zone_title(*run, mesh, cells, m).c_str());
        if (run->time_dependent) std::fprintf(f, " TIME=%g", run->time);
        std::fputs("\"\n", f);
        if (run->time_dependent) std::fprintf(f, "SOLUTIONTIME=%g STRANDID=%d\n", run->time, m);
        // The zone's values on the job's workers, item after item at each node; then made
        // fit for the file in that order, and the zone's lines formatted on the workers.
        const size_t width = items.size();
        values.assign(width * static_cast<size_t>(order.length()), 0.0);
        cell_ranges::run(e, cmesh, order.length(), "tecplot values", [&](Evaluator& w, int first, int last, int) {
            for (int i = first; i <= last; ++i) {
                const int region = linear.place(first_cell[i], order[i], w, true);
                for (size_t j = 0; j < width; ++j)
                    values[width * static_cast<size_t>(i - 1) + j] = w.eval_root(items[j].form(region));
            }
        });
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = linear.value(values[i], items[i % width].name.c_str());
        export_text::write_items(f, e, cmesh, order.length(), [&](std::string& text, int i) {
            const DPoint3& p = mesh.pos[order[i]];
            const double xyz[3] = {p.x, p.y, p.z};
            for (int k = 0; k < mesh.dim; ++k) export_text::append(text, "%g ", xyz[k]);
            const double* node_values = &values[width * static_cast<size_t>(i - 1)];
            for (size_t j = 0; j < width; ++j) export_text::append(text, "%g ", node_values[j]);
            text += '\n';
        });
        export_text::write_items(f, e, cmesh, cells.length(), [&](std::string& text, int i) {
            for (int k = 1; k <= mesh.dim + 1; ++k) export_text::append(text, " %d", number[mesh.nodix(cells[i], k)]);
            if (surface_tags) append_surface_tags(text, mesh, cmesh.domain, cells[i]);
            text += '\n';
        });
        run->checkpoint();
    }
    out.commit_or_raise();
    if (report_flags::timing()) export_log(*run, format_text("Timing: TecPlot time ms=%d\n", elapsed_ms(started)));
    return true;
}
