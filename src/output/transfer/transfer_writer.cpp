// The TRANSFER writer: the mesh of a run, its domain and the values of a list of
// quantities on the mesh, as the plain-text ".xfr" file that both programs read back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "baselib/containers/bit_vector.h"
#include "baselib/containers/dvector_nested.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/output_file.h"
#include "baselib/runtime/report_flags.h"
#include "baselib/runtime/rt_exception.h"
#include "baselib/runtime/service_threads.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/domain/edges.h"
#include "geometry/domain/faces.h"
#include "geometry/domain/joints.h"
#include "geometry/domain/regions.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/power_basis.h"
#include "language/descriptor/parse_context.h"
#include "language/expressions/modifier.h"
#include "language/expressions/tree.h"
#include "language/expressions/tree_ops.h"
#include "language/expressions/variable_lists.h"
#include "output/plots/plot_kinds.h"
#include "output/plots/plot_list.h"
#include "output/transfer/data_export.h"
#include "output/transfer/transfer_names.h"
#include "output/transfer/transfer_text.h"
#include "run/pde_data.h"
#include "run/pde_thread.h"
#include "run/run_parse_link.h"
#include "solve/solver/solution_set.h"
#include "solve/solver/time_state.h"
#include "solve/formulation/evaluator.h"

namespace {

constexpr int kHistoryDigits = 12;
constexpr int kHistoryPerLine = 10;

// One history: its HISTORY line, the VS text and values, the AT texts, and per
// expression its text and one series per AT point (one without AT points).
void write_history(const HistoryPlot& h, FILE* f) {
    const int expressions = h.functions.count();
    const int points = h.at_exprs.count();
    const int versus = h.has_versus ? h.abscissa.length() : 0;
    std::fprintf(f, " %d HISTORY %d %g %g %g %g %d %d\n", expressions, points, h.after, h.window_width, h.window_lo,
                 h.window_hi, h.draw_count, versus);
    if (versus > 0) {
        std::fprintf(f, "'%s'\n", h.abscissa_label.c_str());
        h.abscissa.print_values(f, kHistoryDigits, kHistoryPerLine);
    }
    for (int j = 1; j <= points; ++j) std::fprintf(f, "'%s'\n", j <= h.at_labels.length() ? h.at_labels[j].c_str() : "");
    for (int e = 1; e <= expressions; ++e) {
        std::fprintf(f, "'%s'\n", e <= h.function_labels.length() ? h.function_labels[e].c_str() : "");
        for (int j = 1; j <= std::max(points, 1); ++j)
            if (e <= h.values.length() && j <= h.values[e].length()) h.values[e][j].print_values(f, kHistoryDigits, kHistoryPerLine);
    }
}

// The histories sampled at the run's sample times, in the run's order. A stage
// history of a staged time run has one sample per stage, which a reader of the block
// would take for as many samples as there are times.
std::vector<const HistoryPlot*> time_histories(PDEData& run) {
    std::vector<const HistoryPlot*> histories;
    for (int k = 1; k <= run.history_list.length(); ++k) {
        const auto* h = dynamic_cast<const HistoryPlot*>(&run.plots->at(run.history_list[k]));
        if (h && h->abscissa_kind == 'T') histories.push_back(h);
    }
    return histories;
}

// The HISTORIES block: the sample times, then each time history; none without one.
void write_histories(PDEData& run, FILE* f) {
    const std::vector<const HistoryPlot*> histories = time_histories(run);
    if (histories.empty()) return;
    std::fprintf(f, " %d HISTORIES %d\n", static_cast<int>(histories.size()), run.history_times.length());
    run.history_times.print_values(f, kHistoryDigits, kHistoryPerLine);
    for (const HistoryPlot* h : histories) write_history(*h, f);
}

constexpr int kDigits = 12;
constexpr int kScaleDigits = 7;
constexpr double kTiny = 1e-300;
constexpr double kScaleClamp = 1e37;

// A value that would make the file unreadable: the write stops and nothing is kept.
struct NonFinite {
    std::string what;
};

std::string number(double value, bool trim, int digits = kDigits) {
    BString text;
    format_number(text, digits, trim, false, value);
    return text.c_str();
}

// The text of a value bound for the file; a value that is not finite stops the write.
std::string checked(double value, bool trim, const char* what) {
    if (!std::isfinite(value)) throw NonFinite{what};
    return number(value, trim);
}

void write_spaces(FILE* f, const NVector& spaces) {
    std::fputs(" (", f);
    for (int i = 1; i <= spaces.length(); ++i) std::fprintf(f, " %d", spaces[i]);
    std::fputs(")\n", f);
}

// The faces of a 3D domain: the surface patches and sidewalls that bound its regions,
// with the regions on either side, and the face's name when it has one.
void write_faces(FILE* f, const Domain* domain) {
    const int faces = domain ? domain->faces.count() : 0;
    std::fprintf(f, " %d FACES {#,base,lreg,rreg,image,shape,layer,alive,jump,name,(spaces)}\n", faces);
    for (int k = 1; k <= faces; ++k) {
        const Face& face = domain->faces[k];
        std::fprintf(f, " %d %d %d %d %d %d %d %d %d %s", k, face.base, face.lreg, face.rreg, face.image, face.shape,
                     face.layer, face.alive ? 1 : 0, face.jump ? 1 : 0, quote_transfer_name(face.name.c_str()).c_str());
        write_spaces(f, face.spaces);
    }
}

FILE* debug_of(const PDEData& run) { return run.job_thread ? run.job_thread->debug_file() : nullptr; }

void log_to_job(PDEData& run, const std::string& text) {
    if (run.job_thread) run.job_thread->log_line(text.c_str());
}

long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Timing lines go to the debug file of the writing thread.
void log_timing(PDEData& run, const char* format, std::chrono::steady_clock::time_point since) {
    if (!report_flags::timing()) return;
    if (FILE* debug = debug_of(run)) std::fputs(format_text(format, static_cast<int>(elapsed_ms(since))).c_str(), debug);
}

const BasisDesc& geometry_basis_of(const CompMesh& mesh) {
    if (mesh.curved && mesh.xbasis) return *mesh.xbasis;
    return basis_descs[basis_table[mesh.dim][1]];
}

// The largest extent of the box around the mesh's nodes.
double largest_extent(const CompMesh& mesh) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (int n = 1; n <= mesh.nnodes; ++n) {
        const double p[3] = {mesh.pos[n].x, mesh.pos[n].y, mesh.pos[n].z};
        for (int k = 0; k < mesh.dim; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    double extent = 0;
    for (int k = 0; k < mesh.dim; ++k) extent = std::max(extent, hi[k] - lo[k]);
    return extent;
}

// A block's value that is not finite stops the write, as one met field by field would.
void stop_if_refused(const char* refused) {
    if (refused) throw NonFinite{refused};
}

// The most characters of a record of `ints` integers and `numbers` values.
constexpr size_t record_limit(int ints, int numbers) {
    return static_cast<size_t>(ints) * kIntChars + static_cast<size_t>(numbers) * (kNumberChars + 2) + 2;
}

// " n x y z  kind nbdid cofs...": the positions by format_number with a blank after each.
void write_nodes(FILE* f, BlockWriter& writer, const CompMesh& mesh) {
    const int node_dofs = mesh.nodecoflist.length();
    std::fprintf(f, " %d NODES {#,%dpos,kind,nbdid,%dcofs}\n", mesh.nnodes, mesh.dim, node_dofs);
    const size_t limit = record_limit(3 + node_dofs, mesh.dim);
    stop_if_refused(writer.write(mesh.nnodes, limit, [&](TextBlock& text, int first, int last) {
        for (int n = first; n <= last; ++n) {
            const double p[3] = {mesh.pos[n].x, mesh.pos[n].y, mesh.pos[n].z};
            char* out = field_chars(text.room(limit), n);
            *out++ = ' ';
            for (int k = 0; k < mesh.dim; ++k) {
                out = finite_chars(out, text, kDigits, false, p[k], "a node position");
                *out++ = ' ';
            }
            out = field_chars(out, mesh.nodekind[n]);
            out = field_chars(out, mesh.nbdid[n]);
            for (int j = 1; j <= node_dofs; ++j) out = field_chars(out, mesh.nodecoflist[j][n]);
            *out++ = '\n';
            text.end(out);
        }
    }));
}

// " s flags sbdid[ bulge-x  bulge-y ][ sref][ image] cofs...".
void write_sides(FILE* f, BlockWriter& writer, const CompMesh& mesh) {
    const bool refs = mesh.validsiderefs && mesh.srefnode.length() >= mesh.nsides;
    const bool images = mesh.has_sideimages && mesh.sideimage.length() >= mesh.nsides;
    const bool bulges = mesh.dim == 2 && mesh.curved;
    const int side_dofs = mesh.sidecoflist.length();
    std::fprintf(f, " %d SIDES %d %d {#,flags(kind,jbc,pbc,warp),sbdid,[%dbulge],[sref],[image],%dcofs}\n",
                 mesh.nsides, refs ? 1 : 0, images ? 1 : 0, mesh.dim == 2 ? 2 : 0, side_dofs);
    const size_t limit = record_limit(5 + side_dofs, bulges ? 2 : 0);
    stop_if_refused(writer.write(mesh.nsides, limit, [&](TextBlock& text, int first, int last) {
        for (int s = first; s <= last; ++s) {
            const int bits = mesh.sideflags[s];
            const int flags = ((bits & SideFlag::WARPED) ? 1 : 0) | ((bits & SideFlag::PBC) ? 2 : 0) |
                              ((bits & SideFlag::JBC) ? 4 : 0) | mesh.sidekind[s] << 4;
            char* out = field_chars(text.room(limit), s);
            out = field_chars(out, flags);
            out = field_chars(out, mesh.sbdid[s]);
            if (bulges) {
                out = finite_chars(out, text, kDigits, true, mesh.bulge[s].x, "a side bulge");
                *out++ = ' ';
                out = finite_chars(out, text, kDigits, true, mesh.bulge[s].y, "a side bulge");
                *out++ = ' ';
            }
            if (refs) out = field_chars(out, mesh.srefnode[s]);
            if (images) out = field_chars(out, mesh.sideimage[s]);
            for (int j = 1; j <= side_dofs; ++j) out = field_chars(out, mesh.sidecoflist[j][s]);
            *out++ = '\n';
            text.end(out);
        }
    }));
}

// " l flags lbdid[ bulge-x  bulge-y  bulge-z ][ lref] cofs...": the legs (edges) of a
// tetrahedral mesh. A mesh of curved cells writes the bulge of every leg, zero on a
// straight one, as it names its curved geometry basis in XBASIS: the reader takes the
// bulges from that basis.
void write_legs(FILE* f, BlockWriter& writer, const CompMesh& mesh) {
    const bool refs = mesh.validlegrefs && mesh.lrefnode.length() >= mesh.nlegs;
    const bool bulges = mesh.curved;
    const int leg_dofs = mesh.legcoflist.length();
    std::fprintf(f, " %d LEGS %d {#,flags(kind,warp),lbdid,[3bulge],[lref],%dcofs}\n", mesh.nlegs, refs ? 1 : 0,
                 leg_dofs);
    const size_t limit = record_limit(4 + leg_dofs, bulges ? 3 : 0);
    stop_if_refused(writer.write(mesh.nlegs, limit, [&](TextBlock& text, int first, int last) {
        for (int l = first; l <= last; ++l) {
            const int flags = ((mesh.legflags[l] & LegFlag::WARPED) ? 1 : 0) | mesh.legkind[l] << 4;
            char* out = field_chars(text.room(limit), l);
            out = field_chars(out, flags);
            out = field_chars(out, mesh.lbdid[l]);
            if (bulges) {
                for (double component : {mesh.bulge[l].x, mesh.bulge[l].y, mesh.bulge[l].z}) {
                    out = finite_chars(out, text, kDigits, true, component, "a leg bulge");
                    *out++ = ' ';
                }
            }
            if (refs) out = field_chars(out, mesh.lrefnode[l]);
            for (int j = 1; j <= leg_dofs; ++j) out = field_chars(out, mesh.legcoflist[j][l]);
            *out++ = '\n';
            text.end(out);
        }
    }));
}

// " c flags nodes... sides... legs... nabors... reg mat cofs...".
void write_cells(FILE* f, BlockWriter& writer, const CompMesh& mesh) {
    const int corners = mesh.dim + 1;
    const int sides = mesh.dim == 1 ? 0 : corners;
    const int legs = mesh.dim == 3 ? 6 : 0;
    const int cell_dofs = mesh.cellcoflist.length();
    std::fprintf(f, " %d CELLS {#,flags(warp,bound),%dnodes,%dsides,%dlegs,%dnabors,reg,mat,%dcof}\n", mesh.ncells,
                 corners, sides, legs, sides, cell_dofs);
    const size_t limit = record_limit(4 + corners + 2 * sides + legs + cell_dofs, 0);
    writer.write(mesh.ncells, limit, [&](TextBlock& text, int first, int last) {
        for (int c = first; c <= last; ++c) {
            const int bits = mesh.cellflags[c];
            char* out = field_chars(text.room(limit), c);
            out = field_chars(out, ((bits & CellFlag::BOUNDING) ? 1 : 0) | ((bits & CellFlag::WARPED) ? 2 : 0));
            for (int k = 1; k <= corners; ++k) out = field_chars(out, mesh.nodix(c, k));
            for (int k = 1; k <= sides; ++k) out = field_chars(out, mesh.validsides ? mesh.sidix(c, k) : 0);
            for (int k = 1; k <= legs; ++k) out = field_chars(out, mesh.validlegs ? mesh.legix(c, k) : 0);
            for (int k = 1; k <= sides; ++k) out = field_chars(out, mesh.nabor(c, k));
            out = field_chars(out, mesh.cellreg[c]);
            out = field_chars(out, mesh.cellmat[c]);
            for (int j = 1; j <= cell_dofs; ++j) out = field_chars(out, mesh.cellcoflist[j][c]);
            *out++ = '\n';
            text.end(out);
        }
    });
}

// " k  v1  v2 ...": the values of coefficient k, in the order of `done`.
void write_coefficients(BlockWriter& writer, const LVector& done, const DVector2& tcof) {
    const int values = tcof.length();
    const size_t limit = record_limit(1, values);
    stop_if_refused(writer.write(done.length(), limit, [&](TextBlock& text, int first, int last) {
        for (int r = first; r <= last; ++r) {
            const int k = done[r];
            char* out = field_chars(text.room(limit), k);
            *out++ = ' ';
            for (int q = 1; q <= values; ++q) {
                out = finite_chars(out, text, kDigits, false, tcof[q][k], "an exported value");
                *out++ = ' ';
            }
            *out++ = '\n';
            text.end(out);
        }
    }));
}

// The values of a restart file's variables at the dofs of a list of cells, gathered by
// ranges of the list on the pool. A dof takes its values in the first cell of the list
// that holds it, as in one pass through the list: each range keeps the dofs it meets
// first, with their values, and the ranges are taken in order, passing over a dof that
// an earlier range took. So the values do not depend on the worker count.
class DofGather {
public:
    // Cells per range, and ranges gathered before they are taken, which bounds memory.
    static constexpr int kRangeCells = 2048;
    static constexpr int kRangesPerRound = 64;

    // forms: one per field variable; the solution and time those of the caller's evaluator.
    DofGather(PDEData& run, CompMesh& mesh, const LVector& cells, const std::vector<const Tree*>& forms,
              SolutionSet* solution, double time, int thread_index)
        : run_(run), mesh_(mesh), cells_(cells), forms_(forms), solution_(solution), time_(time),
          thread_index_(thread_index) {}

    // Sets the values and the marks of the dofs that the cells hold and didcof does not,
    // listing them in done.
    void run_ranges(ServiceThreadVector* pool, BitVector& didcof, LVector& done, DVector2& values) {
        const int count = cells_.length();
        const int total = (count + kRangeCells - 1) / kRangeCells;
        const int per_round = std::min(total, kRangesPerRound);
        const size_t most = static_cast<size_t>(kRangeCells) * static_cast<size_t>(mesh_.ubasis->ndof);
        ranges_.resize(static_cast<size_t>(per_round) + 1);
        for (int i = 1; i <= per_round; ++i) {
            Range& range = ranges_[static_cast<size_t>(i)];
            range.dofs.resize(most);
            range.values.resize(most * forms_.size());
            range.met.resize(mesh_.meshdof, 0);
            range.met.clear_all();
        }
        taken_ = &didcof;
        const bool pooled = pool && pool->worker_count() >= 2;
        for (int first_range = 1; first_range <= total; first_range += per_round) {
            const int in_round = std::min(per_round, total - first_range + 1);
            first_cell_ = (first_range - 1) * kRangeCells + 1;
            if (pooled && in_round >= 2)
                pool->shared_service(gather_ranges, this, in_round, "DofGather::gather");
            else
                gather_ranges(this, 1, in_round, 0, thread_index_);
            for (int i = 1; i <= in_round; ++i) take(ranges_[static_cast<size_t>(i)], didcof, done, values);
        }
    }

private:
    // What one range met first: its dofs in order and their values, field by field.
    struct Range {
        std::vector<int> dofs;
        std::vector<double> values;
        int count = 0;
        BitVector met;   // the dofs listed; cleared as the range is taken
    };

    static void gather_ranges(void* data, int first, int last, int, int thread_index) {
        DofGather& gather = *static_cast<DofGather*>(data);
        for (int i = first; i <= last; ++i) gather.gather_range(i, thread_index);
    }

    void gather_range(int i, int thread_index) {
        Range& range = ranges_[static_cast<size_t>(i)];
        range.count = 0;
        const int from = first_cell_ + (i - 1) * kRangeCells;
        const int to = std::min(from + kRangeCells - 1, cells_.length());
        const size_t fields = forms_.size();
        EvaluatorScope scope(thread_index);
        Evaluator& e = scope.get();
        e.attach(&run_);
        e.attach_mesh(mesh_);
        e.set_solution(solution_, time_);
        for (int position = from; position <= to; ++position) {
            const int c = cells_[position];
            mesh_.load_element(e.element, c);
            e.element.clear_sources();
            e.locator = &e.element.locator;
            e.load_slices();
            for (int j = 1; j <= e.element.ndof; ++j) {
                const int k = e.element.ecofix[j];
                if (k < 1 || taken_->test(k) || range.met.test(k)) continue;
                // The dof's position as the conversion fits it in this cell: the basis's
                // own, unflipped even on a side this cell sees reversed.
                e.element.locator.at_reference((*mesh_.ubasis->nodes)[j].coord);
                double* out = range.values.data() + static_cast<size_t>(range.count) * fields;
                for (size_t q = 0; q < fields; ++q) {
                    const double value = e.eval_root(forms_[q]);
                    out[q] = std::fabs(value) < kTiny ? 0 : value;
                }
                range.met.set(k);
                range.dofs[static_cast<size_t>(range.count++)] = k;
            }
        }
        e.attach(nullptr);
    }

    // The dofs of a range that no earlier range took, with their values.
    static void take(Range& range, BitVector& didcof, LVector& done, DVector2& values) {
        const size_t fields = static_cast<size_t>(values.length());
        for (int r = 0; r < range.count; ++r) {
            const int k = range.dofs[static_cast<size_t>(r)];
            range.met.clear(k);
            if (didcof.test(k)) continue;
            const double* in = range.values.data() + static_cast<size_t>(r) * fields;
            for (size_t q = 0; q < fields; ++q) values[static_cast<int>(q) + 1][k] = in[q];
            didcof.set(k);
            done.push(k);
        }
    }

    PDEData& run_;
    CompMesh& mesh_;
    const LVector& cells_;
    const std::vector<const Tree*>& forms_;
    SolutionSet* solution_;
    double time_;
    int thread_index_;
    std::vector<Range> ranges_;   // 1-based: range i of a round
    const BitVector* taken_ = nullptr;   // the dofs of the rounds before
    int first_cell_ = 0;   // the list position of the round's first cell
};

}  // namespace

const Tree* DataExport::TransferItem::form(int region) const {
    if (region >= 1 && region < static_cast<int>(forms.size()) && forms[region]) return forms[region];
    return forms.empty() ? nullptr : forms[0];
}

void DataExport::collect_items(std::vector<TransferItem>& items) {
    items.clear();
    if (kind == plot_kind::restart) {
        items = restart_items_;
        return;
    }
    Modifier modifier(run->parse_link->analysis_context(), 0, run->stage);
    for (int i = 1; i <= function_labels.length(); ++i) {
        TransferItem item;
        item.name = function_labels[i];
        item.forms.push_back(i <= functions.count() ? functions[i] : nullptr);
        if (i <= function_forms.count())
            for (int r = 1; r <= function_forms[i].count(); ++r) item.forms.push_back(function_forms[i][r]);
        if (Tree* tree = i <= functions.count() ? functions[i] : nullptr) {
            modifier.classify_rhs(tree);
            item.field = modifier.is_field_value(tree);
        }
        items.push_back(std::move(item));
    }
}

bool DataExport::transfer_export(Evaluator& e) {
    TRACE_OWNED("DataExport::transfer_export", thread_index);
    auto started = std::chrono::steady_clock::now();
    print_file_name(".xfr", plot_base == nullptr, 2, draw_count);
    report_filename();
    std::string path = output_name.c_str();
    std::vector<TransferItem> items;
    collect_items(items);
    for (TransferItem& item : items)
        if (!item.field) item.value = e.eval_root(item.form(0));
    if (!write_file(path, items, e)) return false;
    log_timing(*run, "Timing: Total Export Time= %d ms\n", started);
    return true;
}

bool DataExport::write_file(const std::string& path, std::vector<TransferItem>& items, Evaluator& e) {
    CompMesh& mesh = *run->comp_mesh;
    const Domain* domain = run->plain_domain;
    OutputFile out(path);
    out.create_or_raise("Can't Open TRANSFER Output File");
    FILE* f = out.stream();
    try {
        print_header(f, static_cast<int>(items.size()));
        write_headers(f, items, mesh, domain);
        auto started = std::chrono::steady_clock::now();
        write_domain(f, mesh, domain);
        log_timing(*run, "Timing: Domain Data Time= %d ms\n", started);
        write_transfer(f, items, mesh, domain, e);
    } catch (const BlockWriteFailure& failure) {
        out.note_failure(failure.error_number);   // commit refuses the file with the reason
    } catch (const NonFinite& bad) {
        out.discard();
        log_to_job(*run, format_text("TRANSFER file %s not written: %s is not finite\n", path.c_str(),
                                     bad.what.c_str()));
        return false;
    } catch (const std::bad_alloc&) {
        throw RTException(format_text("Can't write %s: Out of memory", path.c_str()).c_str(), stop_exec);
    } catch (const std::exception& failure) {
        throw RTException(format_text("Can't write %s: %s", path.c_str(), failure.what()).c_str(), stop_exec);
    }
    out.commit_or_raise();
    return true;
}

void DataExport::write_headers(FILE* f, const std::vector<TransferItem>& items, const CompMesh& mesh,
                               const Domain* domain) {
    const bool v7 = version == 7;
    std::fputs(v7 ? " Calydor v700 Transfer File\n"
                  : (version == 6 ? " Calydor v600 Transfer File\n" : " Calydor v800 Transfer File\n"),
               f);
    std::fprintf(f, " %d DIMENSIONS\n", mesh.dim);
    for (int k = 1; k <= mesh.dim; ++k) {
        std::fprintf(f, " %s\n", k <= run->coordinate_names.length() ? run->coordinate_names[k].c_str() : "");
    }
    std::fprintf(f, " %d BASIS %s\n", mesh.ubasis->id, mesh.ubasis->name);
    std::fprintf(f, " %d CELLDOF\n", mesh.ubasis->ndof);
    const BasisDesc& geometry = geometry_basis_of(mesh);
    std::fprintf(f, " %d XBASIS %s\n", geometry.id, geometry.name);
    std::fprintf(f, " %d MATERIALS\n", domain ? domain->nmaterials : 1);
    std::fprintf(f, " %d NGRID\n", run->ngrid);
    std::fprintf(f, " 5 FLAGS %d %d %d %d %d\n", run->curvegrid ? 1 : 0, run->curveall ? 1 : 0,
                 static_cast<int>(run->grow2d * 1024), static_cast<int>(run->grow3d * 1024),
                 (domain ? domain->axial : 0) & 0xff);
    std::fprintf(f, " %d MESHDOF\n", mesh.meshdof);
    if (run->time_dependent) {
        std::fprintf(f, " TIME = %g\n", run->time);
        // The step the run would take next, which a restart cuts by RESTART_DTCUT;
        // the DELTAT selector alone is only where the run started.
        const double next_step = run->time_state ? run->time_state->dt_next : run->deltat;
        std::fprintf(f, " DELTAT = %g\n", next_step);
    }
    std::fprintf(f, " %d VARIABLES\n", static_cast<int>(items.size()));
    for (const TransferItem& item : items) {
        std::fprintf(f, " %s", quote_name(item.name).c_str());
        if (!item.field) std::fprintf(f, " = %s ", checked(item.value, true, item.name.c_str()).c_str());
        std::fputs("\n", f);
    }
    // The mesh controls: where each was declared and its constant value (0: not
    // constant), so that a later run can tell whether this mesh is still its own.
    const ParseRecord& record = run->parse_link->record();
    const int controls = record.spacing_trees.count();
    std::fprintf(f, " %d MESHCONTROLS 4 %g\n", controls, run->zcurvature);
    for (int i = 1; i <= controls; ++i)
        std::fprintf(f, " %d %d %d %d %s\n", record.spacing_regions[i] & 0xFFFF, record.spacing_loops[i] & 0xFFFF,
                     record.spacing_layers[i] & 0xFFFF, record.spacing_surfaces[i] & 0xFFFF,
                     checked(record.spacing_values[i], true, "a mesh control").c_str());
}

void DataExport::write_domain(FILE* f, const CompMesh& mesh, const Domain* domain) {
    TRACE_OWNED("DataExport::write_domain", thread_index);
    const bool v7 = version == 7 || version == 6;
    const int joints = domain ? domain->joints.count() : 0;
    std::fprintf(f, " %d JOINTS {#,image,node,sheet,alive,(spaces)}\n", joints);
    for (int j = 1; j <= joints; ++j) {
        const Joint& joint = domain->joints[j];
        int node = j <= mesh.jnodelist.length() && mesh.jnodelist[j].length() > 0 ? mesh.jnodelist[j][1] : 0;
        int sheet = joint.sheets.length() > 0 ? joint.sheets[1] : 0;
        std::fprintf(f, " %d %d %d %d %d", j, joint.pimage, node, sheet, joint.alive ? 1 : 0);
        write_spaces(f, joint.spaces);
    }
    const int edges = domain ? domain->edges.count() : 0;
    std::fprintf(f,
                 " %d EDGES {#,base,j1,j2,image,sheet,layer,alive,feature,jump,[shape,[ctrx,ctry,rotx,roty]],"
                 "names,(spaces)}\n",
                 edges);
    for (int k = 1; k <= edges; ++k) {
        const Edge& edge = domain->edges[k];
        int base = edge.bases.length() > 0 ? edge.bases[1] : k;
        std::fprintf(f, " %d %d %d %d %d %d %d %d %d %d ", k, base, edge.j1, edge.j2, edge.pimage, edge.sheet,
                     edge.layer, (edge.flags & edge_alive) ? 1 : 0, (edge.flags & edge_feature) ? 1 : 0,
                     (edge.flags & edge_jump) ? 1 : 0);
        if (!v7) {
            std::fprintf(f, "%d ", edge.shape);
            if (edge.shape == shape_arc || edge.shape == shape_erc) {
                const Joint& start = domain->joints[edge.j1];
                std::fprintf(f, "%g %g %g %g ", edge.arc.cx, edge.arc.cy, start.pos.x, start.pos.y);
            }
        }
        for (int n = 1; n <= edge.names.length(); ++n)
            std::fprintf(f, "%s ", quote_transfer_name(edge.names[n].c_str()).c_str());
        write_spaces(f, edge.spaces);
    }
    if (mesh.dim == 3) write_faces(f, domain);
    const int regions = domain ? domain->regions.count() : 0;
    std::fprintf(f, " %d REGIONS {#,base,layer,mat,alive,name,(spaces)}\n", regions);
    for (int r = 1; r <= regions; ++r) {
        const Region& region = domain->regions[r];
        int label = region.tag > 0 ? region.tag : (region.base > 0 ? region.base : r);
        int alive = region.kind == includereg && !region.inactive ? 1 : 0;
        std::fprintf(f, " %d %d %d %d %d %s", label, region.base, region.layer, region.material, alive,
                     quote_transfer_name(region.name.c_str()).c_str());
        write_spaces(f, region.spaces);
    }
}

void DataExport::write_transfer(FILE* f, const std::vector<TransferItem>& items, CompMesh& mesh,
                                const Domain* domain, Evaluator& e) {
    TRACE_OWNED("DataExport::write_transfer", thread_index);
    BlockWriter writer(f, run->job_thread ? run->job_thread->pool.get() : nullptr, thread_index);
    auto started = std::chrono::steady_clock::now();
    write_nodes(f, writer, mesh);
    log_timing(*run, "Timing: Node Data Time= %d ms\n", started);
    if (mesh.nsides > 0 && mesh.dim >= 2) {
        started = std::chrono::steady_clock::now();
        write_sides(f, writer, mesh);
        log_timing(*run, "Timing: Side Data Time= %d ms\n", started);
    }
    if (mesh.dim == 3 && mesh.nlegs > 0) {
        started = std::chrono::steady_clock::now();
        write_legs(f, writer, mesh);
        log_timing(*run, "Timing: Leg Data Time= %d ms\n", started);
    }
    started = std::chrono::steady_clock::now();
    write_cells(f, writer, mesh);
    log_timing(*run, "Timing: Cell Data Time= %d ms\n", started);
    run->checkpoint();

    const bool any_field = std::any_of(items.begin(), items.end(), [](const TransferItem& i) { return i.field; });
    if (any_field) {
        DVector2 tcof, tnodal;
        BitVector didcof;
        LVector done;
        const int materials = domain ? std::max(domain->nmaterials, 1) : 1;
        // The live cells of each material, gathered in one pass.
        std::vector<LVector> cells(static_cast<size_t>(materials) + 1);
        for (int c = 1; c <= mesh.ncells; ++c)
            if ((mesh.cellflags[c] & CellFlag::LIVE) && mesh.cellmat[c] >= 1 && mesh.cellmat[c] <= materials)
                cells[static_cast<size_t>(mesh.cellmat[c])].push(c);
        for (int m = 1; m <= materials; ++m) {
            int count = build_transfer_data(items, cells[static_cast<size_t>(m)], mesh, didcof, done, tcof, tnodal, e);
            if (count == 0) continue;
            std::fprintf(f, " %d COEFFICIENTS %d\n", count, m);
            std::sort(done.begin(), done.end());
            write_coefficients(writer, done, tcof);
        }
    }
    if (run->history_list.length() > 0 && run->history_times.length() > 0) write_histories(*run, f);
    if (version != 7 && version != 6) write_borders(f, mesh);
    std::fputs("0 ENDFILE\n", f);
}

int DataExport::build_transfer_data(const std::vector<TransferItem>& items, const LVector& cells, CompMesh& mesh,
                                    BitVector& didcof, LVector& done, DVector2& tcof, DVector2& tnodal,
                                    Evaluator& e) {
    TRACE_OWNED("DataExport::build_transfer_data", thread_index);
    std::vector<const TransferItem*> fields;
    for (const TransferItem& item : items)
        if (item.field) fields.push_back(&item);
    const int nfields = static_cast<int>(fields.size());
    if (didcof.length() != mesh.meshdof) {
        didcof.resize(mesh.meshdof, 0);
        didcof.clear_all();
    }
    for (int k : done) didcof.clear(k);
    done.resize(0);
    if (tnodal.length() != nfields) tnodal.resize_all(nfields, mesh.meshdof);
    for (int q = 1; q <= nfields; ++q) {
        if (tnodal[q].length() != mesh.meshdof) tnodal[q].resize(mesh.meshdof, 0);
        tnodal[q].fill(0);
    }
    if (kind == plot_kind::restart) {
        // Plain references to the variables: gathered on the pool, each worker with an
        // evaluator of its own bound to the same solution.
        std::vector<const Tree*> forms;
        for (const TransferItem* field : fields) forms.push_back(field->form(0));
        DofGather gather(*run, mesh, cells, forms, e.solution, e.time, thread_index);
        gather.run_ranges(run->job_thread ? run->job_thread->pool.get() : nullptr, didcof, done, tnodal);
    } else {
        for (int c : cells) {
            mesh.load_element(e.element, c);
            e.element.clear_sources();
            e.locator = &e.element.locator;
            e.load_slices();
            const int region = mesh.cellreg[c];
            const PointTables nodes = e.element.node_tables();
            for (int j = 1; j <= e.element.ndof; ++j) {
                int k = e.element.ecofix[j];
                if (k < 1 || didcof.test(k)) continue;
                // The dof's position as the conversion below fits it in this cell: the
                // basis's own, unflipped even on a side this cell sees reversed.
                e.element.locator.at_point(nodes, j, (*mesh.ubasis->nodes)[j].coord);
                for (int q = 1; q <= nfields; ++q) {
                    double value = e.eval_root(fields[static_cast<size_t>(q - 1)]->form(region));
                    tnodal[q][k] = std::fabs(value) < kTiny ? 0 : value;
                }
                didcof.set(k);
                done.push(k);
            }
        }
    }
    convert_cells_to_power_basis(mesh, e.element, tcof, tnodal, cells);
    return done.length();
}

void DataExport::write_borders(FILE* f, const CompMesh& mesh) {
    const int lists = mesh.borders.length();
    std::fprintf(f, " %d BORDERS\n", lists);
    const double cutoff = sp_cutoff * largest_extent(mesh);
    auto clean = [cutoff](double value) {
        float single = static_cast<float>(std::clamp(value, -kScaleClamp, kScaleClamp));
        return std::fabs(single) < cutoff ? 0.0f : single;
    };
    for (int i = 1; i <= lists; ++i) {
        const LDVector& border = mesh.borders[i];
        const int n = border.count();
        std::fprintf(f, " %d BNODES %d\n", n, i);
        for (int k = 1; k <= n; ++k) {
            std::fprintf(f, " %d", border.first(k));
            if (k % 20 == 0) std::fputs("\n", f);
        }
        std::fputs("\n", f);
        std::fprintf(f, " %d BSCALE %d\n", n, i);
        if (n == 0) continue;
        // Runs of equal values; the final run is always written, so the last value is
        // never lost even when it differs from the one before it.
        int first = 1;
        float value = clean(border.second(1));
        auto write_run = [&](int last) {
            std::string text = number(value, false, kScaleDigits);
            if (last > first)
                std::fprintf(f, " %d %d %s\n", -first, last, text.c_str());
            else
                std::fprintf(f, " %d %s\n", first, text.c_str());
        };
        for (int k = 2; k <= n; ++k) {
            float next = clean(border.second(k));
            if (next == value) continue;
            write_run(k - 1);
            first = k;
            value = next;
        }
        write_run(n);
    }
}

bool DataExport::restart_export(Evaluator& e) {
    TRACE_OWNED("DataExport::restart_export", thread_index);
    const NamedVarList& named = run->parse_link->record().named_variables;
    // Plain references to the variables, alive for this write: the field variables
    // first, then the globals, each in declaration order.
    auto leaves = std::make_unique<Tree[]>(static_cast<size_t>(named.count() + 2));
    restart_items_.clear();
    function_labels.resize(0, 0);
    for (int kind : {NamedVar::kVariable, NamedVar::kGlobal}) {
        for (int v = 1; v <= named.count(); ++v) {
            if (named[v].kind != kind) continue;
            Tree& leaf = leaves[static_cast<size_t>(v)];
            leaf.init_index_name(kind == NamedVar::kVariable ? ops::varble : ops::globalvar, v, &named[v].name);
            TransferItem item;
            item.name = named[v].name;
            item.forms.push_back(&leaf);
            item.field = kind == NamedVar::kVariable;
            restart_items_.push_back(std::move(item));
            function_labels.push_text(named[v].name.c_str());
        }
    }
    // A modes run writes one file per mode, each with the mode's eigenvalue.
    if (run->eigenvalue) {
        Tree& lambda = leaves[static_cast<size_t>(named.count() + 1)];
        lambda.init(ops::Rlambda);
        TransferItem item;
        item.name = "lambda";
        item.forms.push_back(&lambda);
        item.field = false;
        restart_items_.push_back(std::move(item));
        function_labels.push_text("lambda");
        bool written = true;
        for (int mode = 1; mode <= run->modes; ++mode) {
            file_name.assign_text(format_text("%s_mode%d_restart.xfr", run->script_name.c_str(), mode).c_str(), 0);
            e.set_solution(&(*run->eigu)[mode], run->time);
            run->current_mode = mode;
            written = transfer_export(e) && written;
        }
        run->current_mode = 0;
        restart_items_.clear();
        return written;
    }
    e.set_solution(run->uset.get(), run->time);
    if (draw_count > 0)
        file_name.assign_text(format_text("%s_restart_%d.xfr", run->script_name.c_str(), draw_count).c_str(), 0);
    bool written = transfer_export(e);
    restart_items_.clear();
    return written;
}
