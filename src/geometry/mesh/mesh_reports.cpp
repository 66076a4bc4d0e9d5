// The text reports of CoreMesh: one row per cell, node, side or leg, their column
// headers, the full listings with their statistics, the links of one cell, the
// neighbourhood of a list of cells, the whole grid report and the names of flags and
// kinds. Rows go to the stream the caller gives; the dead counts and the area line of
// the listings go to the calling thread's own file. A derived mesh adds columns
// through the print_*_extra hooks, which are empty here.
#include <cmath>
#include <cstdarg>
#include <string>

#include "baselib/numerics/special_functions.h"
#include "baselib/runtime/number_text.h"
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/domain/domain.h"
#include "geometry/mesh/basis_tables.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "run/pde_data.h"

namespace ln = local_numbering;

namespace {

// Kind letters and names by NodeKind; keep in step with NodeKind.
constexpr char kKindLetters[] = "ijefxp";
constexpr const char* kKindNames[] = {" Interior ", " Joint ", " Edge ", " Face ", " External ", " Pboundary "};
constexpr int kKinds = 6;

// Flag names in bit order, from bit 0 (LIVE); keep in step with the flag words.
constexpr const char* kNodeFlagNames[] = {" LIVE", " VBC", " NBC", " JBC", " PBC", " FROZEN"};
constexpr const char* kCellFlagNames[] = {" LIVE", " BOUNDING", " SPLITTED", " MERGED",
                                          " WARPED", " CONST", " SVAR", " BC"};
constexpr const char* kSideFlagNames[] = {" LIVE", " VBC", " NBC", " JBC", " PBC", " XBC", " WARPED", " FEATURE"};
constexpr const char* kLegFlagNames[] = {" LIVE", " VBC", " NBC", " DBC", " JBC", " PBC", " WARPED"};

// The poll falls on multiples of the stride, so a mesh with fewer than 4096 cells is listed
// without one.
constexpr int kCellInterruptStride = 4096;   // cell numbers between interrupt polls
constexpr int kNodeInterruptStride = 256;
constexpr int kNodeCellsPerLine = 10;

// A kind outside the table prints '?' instead of reading past the letters; kind 2, for example,
// gives 'e'.
char kind_letter(int kind) { return kind >= 0 && kind < kKinds ? kKindLetters[kind] : '?'; }

// printf that returns the number of characters written, for the header widths.
__attribute__((format(printf, 2, 3))) int put(FILE* file, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(file, format, args);
    va_end(args);
    // A failed write returns a negative count, which would shrink the width being summed, so it
    // counts as 0.
    return n > 0 ? n : 0;
}

void dash_line(FILE* file, int width) {
    for (int i = 0; i < width; ++i) std::fputc('-', file);
    std::fputc('\n', file);
}

// N is taken from the table passed in, so a set bit beyond the last name prints nothing. With the
// cell names, flags 0x11 have bits 0 and 4 set and print " LIVE WARPED".
template <size_t N>
void print_flag_names(FILE* file, unsigned flags, const char* const (&names)[N]) {
    for (size_t bit = 0; bit < N; ++bit)
        if (flags & (1u << bit)) std::fputs(names[bit], file);
}

// The radius and angle of a point about the symmetry axis of an axisymmetric mesh.
void radius_and_angle(double& radius, double& angle, const DPoint3& p, int axis) {
    // Both results stay 0 for an axis code other than 'x' or 'y'. For axis 'x' the point (5, 3, 4)
    // has radius 5, the root of 3*3 + 4*4; its x does not enter.
    radius = angle = 0;
    if (axis == 'x') {
        radius = std::sqrt(p.y * p.y + p.z * p.z);
        angle = angle_of(p.z, p.y);
    } else if (axis == 'y') {
        radius = std::sqrt(p.z * p.z + p.x * p.x);
        angle = angle_of(p.z, p.x);
    }
}

}  // namespace

// ---- hooks of the derived meshes ----

void CoreMesh::print_extra(FILE*, const char*) {}
// The int hooks serve rows and headers alike: the headers call them with index 0 and true, the row
// printers with the entity number and false. An override must return the number of characters it
// wrote, because the headers add it to the width of the dashed line and print_node_ref to the
// indent of its continuation lines.
int CoreMesh::print_cell_extra(FILE*, int, bool) { return 0; }
int CoreMesh::print_node_extra(FILE*, int, bool) { return 0; }
void CoreMesh::print_nodes_extra(FILE*) {}
int CoreMesh::print_side_extra(FILE*, int, bool) { return 0; }
int CoreMesh::print_leg_extra(FILE*, int, bool) { return 0; }
// The cell and node listings call this between rows, which gives a derived mesh a place to break
// off a long report.
void CoreMesh::test_interrupt() {}

// The file belongs to the thread number stored in the mesh. It can be null, so the listings test
// it before they write.
FILE* CoreMesh::thread_file() const { return find_thread_context(thread)->error_file; }

// ---- one-row printers ----

double CoreMesh::print_cell(FILE* file, int cell, int16_t thread_hint) {
    TRACE_OWNED("CoreMesh::print_cell", thread_hint);
    // A negative number stands for the cell across a periodic link: the row shows the number with
    // its sign but the data of cell -cell.
    int c = cell < 0 ? -cell : cell;
    // Returning here leaves the dead count and the statistics untouched, and a caller that sums
    // the results adds 0.
    if (c == 0 || c > ncells) {
        std::fprintf(file, "%6d | ILLEGAL\n", cell);
        return 0;
    }
    uint16_t flags = cellflags[c];
    bool live = flags & CellFlag::LIVE;
    // The five marks follow the order of the "*bwcj" heading in print_cell_header, so a new mark
    // has to be added in both places.
    std::fprintf(file, "%6d | %c%c%c%c%c | ", cell, live ? ' ' : '*', flags & CellFlag::BOUNDING ? 'b' : ' ',
                 flags & CellFlag::WARPED ? 'w' : ' ', flags & CellFlag::CONST ? 'c' : ' ',
                 flags & CellFlag::JUMP ? 'j' : ' ');
    for (int k = 1; k <= nverts; ++k) std::fprintf(file, "%7d", nodix(c, k));
    std::fputs(" |", file);
    for (int k = 1; k <= nverts; ++k) std::fprintf(file, "%7d", nabor(c, k));
    if (sidix.rows() > 0) {
        std::fputs(" |", file);
        // The side table can have fewer rows than there are cells. Such a cell shows zeros, which
        // keeps the later columns in line; the leg and tag columns below do the same.
        for (int k = 1; k <= sidix.columns(); ++k) std::fprintf(file, "%7d", c <= sidix.rows() ? sidix(c, k) : 0);
    }
    if (legix.rows() > 0) {
        std::fputs(" |", file);
        for (int k = 1; k <= 6; ++k) std::fprintf(file, "%7d", c <= legix.rows() ? legix(c, k) : 0);
    }
    print_cell_extra(file, c, false);
    std::fprintf(file, " | %3d %3d", cellreg[c], cellmat[c]);
    // A warped cell is mapped by xbasis and any other by vbasis, so the order printed is that of
    // the basis the cell really uses.
    std::fprintf(file, " | x%1d", (flags & CellFlag::WARPED ? xbasis : vbasis)->ord);
    if (sbdid_tags.rows() > 0) {
        std::fputs(" |", file);
        for (int k = 1; k <= dim + 1; ++k) std::fprintf(file, " %3d", c <= sbdid_tags.rows() ? sbdid_tags(c, k) : 0);
    }
    // The measure is computed before the live test, so a dead row shows one too; the scale in
    // parentheses is for live cells only.
    double measure = scratch_cell_area(c);
    std::fprintf(file, " | %10s", number_text_default(measure).c_str());
    if (live) std::fprintf(file, " (S*%s)", number_text_default(cell_scale(c, measure)).c_str());
    if (keep_history && c <= cell_history.length()) {
        std::fputs(" |", file);
        const LVector& history = cell_history[c];
        for (int i = 1; i < history.length(); ++i) std::fprintf(file, "%7d", history[i]);
    }
    std::fputc('\n', file);
    // A dead cell is counted but stays out of the minimum, the maximum and the sum of squares.
    if (!live) {
        ++deadcells;
        return measure;
    }
    // These report_ members are running values that print_cells resets before its loop. Single
    // rows printed from elsewhere change them too, so they describe a listing only right after
    // that reset and loop.
    ++report_live;
    if (measure < report_min) {
        report_min = measure;
        report_min_cell = c;
    }
    if (measure > report_max) {
        report_max = measure;
        report_max_cell = c;
    }
    // Only the sum is kept here; print_cells turns it into the root mean square. Live measures 3
    // and 4 give 25, then 25 / 2 = 12.5 and a root of about 3.54.
    report_sumsq += measure * measure;
    return measure;
}

void CoreMesh::print_node_ref(FILE* file, int node) {
    // The row of an illegal number ends without a newline; print_cell_links supplies one for
    // numbers below 1.
    if (node < 1 || node > nnodes) {
        std::fprintf(file, "%6d |", node);
        return;
    }
    const DPoint3& p = pos[node];
    // column collects the characters written before the cell numbers, so that continuation lines
    // can be indented to the same place. Every piece up to the cell count must therefore go
    // through put or return its length.
    int column = put(file, nodeflags[node] & NodeFlag::LIVE ? "%6d |" : "%6d*|", node);
    column += put(file, " %10s ", number_text_default(p.x).c_str());
    // The coordinate columns depend on maxdim, not dim, and print_node_header uses the same limit.
    if (maxdim >= 2) column += put(file, "%10s ", number_text_default(p.y).c_str());
    if (maxdim > 2) column += put(file, "%10s ", number_text_default(p.z).c_str());
    if (axis) {
        double radius, angle;
        radius_and_angle(radius, angle, p, axis);
        column += put(file, "| %10s ", number_text_default(radius).c_str());
        if (maxdim > 1) column += put(file, "%10s ", number_text_default(angle).c_str());
    }
    // The '?' marks a node whose domain joint or edge is dead, as boundary_entity_dead finds it.
    column += put(file, "| %c%3d%c", kind_letter(nodekind[node]), nbdid[node], boundary_entity_dead(node) ? '?' : ' ');
    if (scaled && node <= nodescale.length()) column += put(file, "| %10s ", number_text_default(nodescale[node]).c_str());
    column += print_node_extra(file, node, false);
    const LVector& cells = nodecells[node];
    column += put(file, "| (%2d)", cells.length());
    for (int i = 1; i <= cells.length(); ++i) {
        std::fprintf(file, "%7d", cells[i]);
        // The line breaks after each tenth cell unless that cell is the last. Twelve cells give
        // ten, a break and two more under the first; exactly ten give no break and no empty line.
        if (i % kNodeCellsPerLine == 0 && i < cells.length()) std::fprintf(file, "\n%*s", column, "");
    }
    if (keep_history && node <= node_history.length()) {
        std::fprintf(file, "%*s |", 70 - 7 * (cells.length() % kNodeCellsPerLine), "");
        const LVector& history = node_history[node];
        for (int i = 1; i < history.length(); ++i) std::fprintf(file, "%7d", history[i]);
    }
    std::fputc('\n', file);
}

// The domain joint or edge that a boundary node names is no longer part of the domain.
bool CoreMesh::boundary_entity_dead(int node) const {
    // Without a domain there is nothing to look up, so no node is marked.
    if (!domain) return false;
    int id = nbdid[node];
    switch (nodekind[node]) {
        // The range test comes first, so an id outside the joint list is not used as an index and
        // counts as not dead. Edges are handled the same way, and other kinds are not examined.
        case NodeKind::Joint: return id >= 1 && id <= domain->joints.count() && !domain->joints[id].alive;
        case NodeKind::Edge: return id >= 1 && id <= domain->edges.count() && !(domain->edges[id].flags & edge_alive);
        default: return false;
    }
}

void CoreMesh::print_side(FILE* file, int side) {
    std::fprintf(file, "%6d | ", side);
    // The number has been written already, so an illegal side still gets a row of its own, holding
    // nothing else.
    if (side <= 0 || side > nsides) {
        std::fputc('\n', file);
        return;
    }
    uint8_t flags = sideflags[side];
    // The 'b' comes from the boundary id, not from a flag. A dead side writes six characters as
    // well, so the columns after the marks stay aligned.
    if (flags & SideFlag::LIVE)
        std::fprintf(file, "%c%c%c%c%c%c", sbdid[side] >= 1 ? 'b' : ' ', flags & SideFlag::WARPED ? 'w' : ' ',
                     flags & SideFlag::VBC ? 'v' : ' ', flags & SideFlag::NBC ? 'n' : ' ',
                     flags & SideFlag::PBC ? 'p' : ' ', flags & SideFlag::JBC ? 'j' : ' ');
    else
        std::fputs("  *   ", file);
    std::fprintf(file, " | %c%3d | %6d %6d ", kind_letter(sidekind[side]), sbdid[side], sidecells(side, 1),
                 sidecells(side, 2));
    if (validsiderefs && side <= srefnode.length()) std::fprintf(file, "| %6d  ", srefnode[side]);
    // The bulge array is indexed by side in 2D and by leg in 3D, so this column appears here only
    // for dim 2 and in print_leg only for dim 3.
    if (dim == 2 && side <= bulge.length()) {
        const DPoint3& b = bulge[side];
        std::fprintf(file, "| %10s %10s %10s", number_text_default(b.x).c_str(), number_text_default(b.y).c_str(),
                     number_text_default(b.z).c_str());
    }
    print_side_extra(file, side, false);
    std::fputc('\n', file);
}

// refcell chooses the cell whose vertex numbering gives the two ends; 0 leaves the choice to
// print_leg_ends, which takes the first cell in the leg's list.
void CoreMesh::print_leg(FILE* file, int leg, int refcell) {
    if (leg < 1 || leg > nlegs) {
        std::fprintf(file, "%6d |   *   |\n", leg);
        return;
    }
    uint8_t flags = legflags[leg];
    // A dead leg shows only its kind and boundary id. The return comes before its ends and its
    // cell list are read.
    if (!(flags & LegFlag::LIVE)) {
        std::fprintf(file, "%6d |   *   | %c%3d | \n", leg, kind_letter(legkind[leg]), lbdid[leg]);
        return;
    }
    std::fprintf(file, "%6d | %c%c%c%c%c | %c%3d | ", leg, lbdid[leg] > 0 ? 'b' : ' ',
                 flags & LegFlag::WARPED ? 'w' : ' ', flags & LegFlag::VBC ? 'v' : ' ', flags & LegFlag::NBC ? 'n' : ' ',
                 flags & LegFlag::JBC ? 'j' : ' ', kind_letter(legkind[leg]), lbdid[leg]);
    print_leg_ends(file, leg, refcell);
    if (dim == 3 && leg <= bulge.length()) {
        const DPoint3& b = bulge[leg];
        std::fprintf(file, "| %10s %10s %10s  ", number_text_default(b.x).c_str(), number_text_default(b.y).c_str(),
                     number_text_default(b.z).c_str());
    }
    print_leg_extra(file, leg, false);
    std::fputc('|', file);
    const LVector& cells = legcells[leg];
    for (int i = 1; i <= cells.length(); ++i) std::fprintf(file, "%6d ", cells[i]);
    std::fputc('\n', file);
}

// The two end vertices of a leg as its reference cell numbers them, the reference node
// marked 'r'. A leg without cells, or a reference cell that does not list the leg,
// shows 0 and '*' in both columns.
void CoreMesh::print_leg_ends(FILE* file, int leg, int refcell) {
    const LVector& cells = legcells[leg];
    // A positive refcell wins over the leg's own list. If neither gives a cell, the result is 0
    // and the '*' row below is printed.
    int cell = refcell > 0 ? refcell : cells.length() > 0 ? cells[1] : 0;
    int local = cell > 0 && cell <= legix.rows() ? leg_slot(cell, leg) : 0;
    if (local == 0) {
        std::fprintf(file, "%6d%c %6d%c ", 0, '*', 0, '*');
        return;
    }
    // kTetLeg turns the local leg number into two local vertex numbers, which nodix then turns
    // into mesh nodes.
    int a = nodix(cell, ln::kTetLeg[local][0]);
    int b = nodix(cell, ln::kTetLeg[local][1]);
    int ref = validlegrefs && leg <= lrefnode.length() ? lrefnode[leg] : 0;
    // A reference node that is neither end is written in parentheses in front of the ends, because
    // no 'r' could show it.
    if (validlegrefs && ref != a && ref != b) std::fprintf(file, "(%d)", ref);
    std::fprintf(file, "%6d%c %6d%c ", a, ref != 0 && ref == a ? 'r' : ' ', b, ref != 0 && ref == b ? 'r' : ' ');
}

// ---- headers ----

int CoreMesh::print_cell_header(FILE* file) {
    // The heading text has room for two columns of seven characters, and each further vertex needs
    // seven more. Four vertices give 7 * 2 = 14 blanks; one or two vertices give none.
    int extra = nverts > 2 ? 7 * (nverts - 2) : 0;
    int width = put(file, " cell  | *bwcj |      nodes     %*s", extra, "");
    width += put(file, "|    neighbors  %*s", extra, "");
    if (sidix.rows() > 0) {
        int columns = sidix.columns();
        // The side columns follow the width of sidix by the same rule, as it need not have one
        // column per vertex.
        width += put(file, "|     sides     %*s", columns > 2 ? 7 * (columns - 2) : 0, "");
    }
    // A row prints six leg numbers, four more than the heading has room for, hence 4 * 7 = 28
    // blanks.
    if (legix.rows() > 0) width += put(file, "|      legs     %*s", 28, "");
    // The heading pieces must come in the order in which print_cell writes its columns, with the
    // hook between the legs and the region.
    width += print_cell_extra(file, 0, true);
    width += put(file, "| reg mat | xo ");
    if (sbdid_tags.rows() > 0) width += put(file, " |  tags         ");
    width += put(file, "| area");
    std::fputc('\n', file);
    return width;
}

int CoreMesh::print_node_header(FILE* file) {
    static constexpr char kAxisLetters[] = "XYZ";
    int width = put(file, " node  |");
    // The second limit keeps the index within the three axis letters if maxdim is larger.
    for (int i = 0; i < maxdim && i < 3; ++i) width += put(file, "     %c     ", kAxisLetters[i]);
    if (axis) width += put(file, " |     R           PHI  ");
    width += put(file, " | bdry ");
    if (scaled) width += put(file, "|  scale     ");
    width += print_node_extra(file, 0, true);
    width += put(file, "| ( #)  cells");
    std::fputc('\n', file);
    // Rows run on past the heading with their cell numbers, so the dashed line is made 49
    // characters longer than the heading. print_nodes closes its listing with the same width.
    width += 49;
    dash_line(file, width);
    return width;
}

int CoreMesh::print_side_header(FILE* file) {
    // The count line is written with fprintf, so it does not enter the width, which measures the
    // column heading alone.
    std::fprintf(file, " %d SIDES  (b=boundary, w=warped, v=value, n=natural, p=periodic, j=jump, *=dead)\n", nsides);
    int width = put(file, "  side | bwvnpj | bdry |     cells     ");
    // The tests for the optional columns look at the whole mesh, while print_side also checks that
    // its side lies within the array.
    if (validsiderefs) width += put(file, "| refnode ");
    if (dim == 2 && bulge.length() > 0) width += put(file, "|   bulge                         ");
    width += print_side_extra(file, 0, true);
    std::fputc('\n', file);
    dash_line(file, width);
    return width;
}

int CoreMesh::print_leg_header(FILE* file) {
    std::fprintf(file, " %d LEGS  (b=boundary, w=warped, v=value, n=natural, p=periodic, j=jump)\n", nlegs);
    int width = put(file, "   leg | bwvnj | bdry ");
    width += put(file, "|       nodes     ");
    if (dim == 3 && bulge.length() > 0) {
        width += put(file, "|             bulge                 ");
        if (axis) width += put(file, "|       axibulge        ");
    }
    width += print_leg_extra(file, 0, true);
    width += put(file, "|     cells     ");
    std::fputc('\n', file);
    // As for nodes, the dashed line is lengthened because the cell lists of the rows extend beyond
    // the heading.
    width += 36;
    dash_line(file, width);
    return width;
}

// ---- groups ----

void CoreMesh::print_cell_rows(FILE* file, std::initializer_list<int> cells) {
    print_cell_header(file);
    for (int c : cells) print_cell(file, c, thread);
}

void CoreMesh::print_node(FILE* file, std::initializer_list<int> nodes) {
    print_node_header(file);
    for (int n : nodes) print_node_ref(file, n);
}

void CoreMesh::print_side_rows(FILE* file, std::initializer_list<int> sides) {
    print_side_header(file);
    for (int s : sides) print_side(file, s);
}

void CoreMesh::print_leg_rows(FILE* file, std::initializer_list<int> legs) {
    print_leg_header(file);
    for (int l : legs) print_leg(file, l, 0);
}

void CoreMesh::print_cell_list(FILE* file, const LVector& list) {
    print_cell_header(file);
    for (int i = 1; i <= list.length(); ++i) print_cell(file, list[i], thread);
    // The flush puts the rows in the file at once, so they are kept if the run stops soon
    // afterwards.
    std::fflush(file);
}

void CoreMesh::print_node_list(FILE* file, const LVector& list) {
    print_node_header(file);
    for (int i = 1; i <= list.length(); ++i) print_node_ref(file, list[i]);
}

void CoreMesh::print_side_list(FILE* file, const LVector& list) {
    print_side_header(file);
    for (int i = 1; i <= list.length(); ++i) print_side(file, list[i]);
}

// A positive refcell applies to the whole list, so legs of one cell show their ends as that cell
// numbers them; with 0 each leg uses its own first cell.
void CoreMesh::print_leg_list(FILE* file, const LVector& list, int refcell) {
    print_leg_header(file);
    for (int i = 1; i <= list.length(); ++i) print_leg(file, list[i], refcell);
}

// The entries in the given row of the matrix are taken as side numbers. A 0 among them prints an
// empty row through print_side.
void CoreMesh::print_sides_of_cell(FILE* file, const LMatrix& matrix, int row) {
    print_side_header(file);
    for (int k = 1; k <= matrix.columns(); ++k) print_side(file, matrix(row, k));
}

void CoreMesh::print_legs_of_cell(FILE* file, const LMatrix& matrix, int row) {
    print_leg_header(file);
    // The row also serves as the reference cell, so it must be a cell number and the matrix must
    // be laid out by cell.
    for (int k = 1; k <= matrix.columns(); ++k) print_leg(file, matrix(row, k), row);
}

// ---- full listings ----

void CoreMesh::print_cells(FILE* file, int region) {
    TRACE_OWNED("CoreMesh::print_cells", thread);
    std::fprintf(file, "\n\n %d x%s CELLS  (b=boundary, w=warped, c=constraint, j=jump)\n\n", ncells, xbasis->name);
    int width = print_cell_header(file);
    // Unlike the node, side and leg headers, print_cell_header draws no dashed line itself, so it
    // is drawn here.
    dash_line(file, width);
    // print_cell adds to these values row by row, so they must be reset before the loop or the
    // rows of an earlier report would count again.
    report_total = report_sumsq = 0;
    // The starting limits lie outside any ordinary measure, so the first live cell replaces both.
    // They remain as they are when no live cell is listed.
    report_min = 1e300;
    report_max = -1e300;
    report_live = deadcells = 0;
    for (int c = 1; c <= ncells; ++c) {
        // The poll comes before the region test, so an interrupt is noticed even while long runs
        // of cells are being skipped.
        if (c % kCellInterruptStride == 0) test_interrupt();
        if (region != 0 && cellreg[c] != region) continue;
        report_total += print_cell(file, c, thread);
    }
    dash_line(file, width);
    FILE* own = thread_file();
    if (own) std::fprintf(own, "%6d DEAD CELLS", deadcells);
    std::fprintf(file, "%*s | %10s\n", width - 23, " ", number_text_default(report_total).c_str());
    // The member changes its meaning here from a sum of squares to a root mean square. The test
    // avoids a division by zero when no live cell was listed.
    if (report_live >= 1) report_sumsq = std::sqrt(report_sumsq / report_live);
    if (own)
        std::fprintf(own, "AREA MIN(%d)=%g MAX(%d)=%g RMS(%d)=%g\n", report_min_cell, report_min, report_max_cell,
                     report_max, report_live, report_sumsq);
    std::fputs("\n\n", file);
}

void CoreMesh::print_nodes(FILE* file, int region) {
    TRACE_OWNED("CoreMesh::print_nodes", thread);
    int width = print_node_header(file);
    deadnodes = 0;
    for (int n = 1; n <= nnodes; ++n) {
        if (n % kNodeInterruptStride == 0) test_interrupt();
        // Nodes outside the region are skipped before the dead count, so the count covers only the
        // nodes listed. Region 0 lists them all.
        if (region != 0 && !node_in_region(n, region)) continue;
        if (!(nodeflags[n] & NodeFlag::LIVE)) ++deadnodes;
        print_node_ref(file, n);
    }
    dash_line(file, width);
    if (FILE* own = thread_file()) std::fprintf(own, "%6d DEAD NODES\n", deadnodes);
    print_nodes_extra(file);
}

bool CoreMesh::node_in_region(int n, int region) const {
    // A node has no region of its own: it belongs to that of every cell around it. A node on an
    // interface appears in the listings of both regions, and a node without cells in none.
    const LVector& cells = nodecells[n];
    for (int i = 1; i <= cells.length(); ++i)
        if (cells[i] > 0 && cells[i] <= ncells && cellreg[cells[i]] == region) return true;
    return false;
}

void CoreMesh::print_sides(FILE* file) {
    TRACE_OWNED("CoreMesh::print_sides", thread);
    int width = print_side_header(file);
    deadsides = 0;
    for (int s = 1; s <= nsides; ++s) {
        // Dead sides are counted here, since print_side keeps no count; their rows are printed all
        // the same.
        if (!(sideflags[s] & SideFlag::LIVE)) ++deadsides;
        print_side(file, s);
    }
    dash_line(file, width);
    if (FILE* own = thread_file()) std::fprintf(own, "%6d DEAD SIDES\n", deadsides);
}

void CoreMesh::print_legs(FILE* file) {
    TRACE_OWNED("CoreMesh::print_legs", thread);
    int width = print_leg_header(file);
    deadlegs = 0;
    for (int l = 1; l <= nlegs; ++l) {
        if (!(legflags[l] & LegFlag::LIVE)) ++deadlegs;
        print_leg(file, l, 0);
    }
    dash_line(file, width);
    if (FILE* own = thread_file()) std::fprintf(own, "%6d DEAD LEGS\n", deadlegs);
}

// ---- links and neighbourhoods ----

void CoreMesh::print_cell_links(FILE* file, int cell) {
    std::fputs("=========================================\nCELL ", file);
    print_cell(file, cell, thread);
    int c = cell < 0 ? -cell : cell;
    // The row above already says ILLEGAL; going on would index the link tables with a bad cell
    // number.
    if (c == 0 || c > ncells) return;
    for (int k = 1; k <= nverts; ++k) {
        std::fputs("Node ", file);
        print_node_ref(file, nodix(c, k));
        // print_node_ref leaves the line open for a node number below 1, so it is closed here.
        if (nodix(c, k) < 1) std::fputc('\n', file);
    }
    if (validnabors)
        for (int k = 1; k <= nverts; ++k) {
            std::fputs("Nabor ", file);
            // The link is passed with its sign: a periodic partner prints as a negative number
            // with its own data, and a side with no neighbour prints "0 | ILLEGAL".
            print_cell(file, nabor(c, k), thread);
        }
    if (validsides && c <= sidix.rows())
        for (int k = 1; k <= sidix.columns(); ++k) {
            std::fputs("Side ", file);
            print_side(file, sidix(c, k));
        }
    if (validlegs && c <= legix.rows())
        for (int k = 1; k <= 6; ++k) {
            std::fputs("Leg ", file);
            // Passing c makes the ends appear in this cell's numbering and not in that of the
            // leg's first cell.
            print_leg(file, legix(c, k), c);
        }
}

void CoreMesh::print_cell_patch(FILE* file, const LVector& list) {
    LVector cells, nodes, sides, legs;
    cells.set_name("patchcells");
    nodes.set_name("patchnodes");
    sides.set_name("patchsides");
    legs.set_name("patchlegs");
    cells.merge_nonzero(list);
    // The loop walks the caller's list and not cells, which grows meanwhile. This keeps the patch
    // to one layer of neighbours.
    for (int i = 1; i <= list.length(); ++i) {
        int c = list[i];
        if (!validnabors || c < 1 || c > ncells) continue;
        // A negative periodic link is turned into a plain cell number, so the partner cell joins
        // the patch.
        for (int k = 1; k <= nverts; ++k) cells.push_nonzero(nabor(c, k) < 0 ? -nabor(c, k) : nabor(c, k));
    }
    // This second pass covers the neighbours as well, so the patch also holds the nodes, sides and
    // legs that belong to them alone.
    for (int i = 1; i <= cells.length(); ++i) {
        int c = cells[i];
        if (c < 1 || c > ncells) continue;
        for (int k = 1; k <= nverts; ++k) nodes.push_nonzero(nodix(c, k));
        if (validsides && c <= sidix.rows())
            for (int k = 1; k <= sidix.columns(); ++k) sides.push_nonzero(sidix(c, k));
        if (validlegs && c <= legix.rows())
            for (int k = 1; k <= 6; ++k) legs.push_nonzero(legix(c, k));
    }
    print_cell_list(file, cells);
    print_node_list(file, nodes);
    // An empty list is skipped here, as its printer would still write a header.
    if (sides.length() > 0) print_side_list(file, sides);
    if (legs.length() > 0) print_leg_list(file, legs, 0);
}

void CoreMesh::print_mesh(FILE* file, const char* title, int region) {
    TRACE_OWNED("CoreMesh::print_mesh", thread);
    PDEData* r = run();
    std::fprintf(file, " %s %dD GRID REPORT(%p)   u%s x%s %s Cycle=%d\n", title ? title : "", dim,
                 static_cast<const void*>(this), ubasis->name, xbasis->name, axis ? "Axial" : "Linear",
                 r ? r->cycle : 0);
    std::fprintf(file, " %d NODES   %d CELLS   %d SIDES   %d LEGS\n", nnodes, ncells, nsides, nlegs);
    print_nodes(file, region);
    print_cells(file, region);
    if (validsides) print_sides(file);
    if (validlegs) print_legs(file);
    print_extra(file, title);
}

// ---- names of flags and kinds ----

void CoreMesh::print_nodeflags(FILE* file, int n) const { print_flag_names(file, nodeflags[n], kNodeFlagNames); }
void CoreMesh::print_cellflags(FILE* file, int c) const { print_flag_names(file, cellflags[c], kCellFlagNames); }
void CoreMesh::print_sideflags(FILE* file, int s) const { print_flag_names(file, sideflags[s], kSideFlagNames); }
void CoreMesh::print_legflags(FILE* file, int l) const { print_flag_names(file, legflags[l], kLegFlagNames); }

void CoreMesh::print_kind_name(FILE* file, int kind) {
    // An unknown kind prints nothing here, whereas the row printers show '?' for it.
    if (kind >= 0 && kind < kKinds) std::fputs(kKindNames[kind], file);
}

void CoreMesh::print_node_kind(FILE* file, int n) const {
    // Numbering starts at 1, so 0 means no node. It gets its own text before any array is read, as
    // do side 0 and leg 0 below.
    if (n == 0) {
        std::fputs(" =0= ", file);
        return;
    }
    print_kind_name(file, nodekind[n]);
    std::fprintf(file, "%d ", nbdid[n]);
}

void CoreMesh::print_side_kind(FILE* file, int s) const {
    if (s == 0) {
        std::fputs(" =0= ", file);
        return;
    }
    print_kind_name(file, sidekind[s]);
    std::fprintf(file, "%d ", sbdid[s]);
}

void CoreMesh::print_leg_kind(FILE* file, int l) const {
    if (l == 0) {
        std::fputs(" =0= ", file);
        return;
    }
    print_kind_name(file, legkind[l]);
    // An interior leg has no boundary id worth showing, so the number is left out; nodes and sides
    // print theirs for every kind.
    if (legkind[l] != NodeKind::Interior) std::fprintf(file, "%d ", lbdid[l]);
}
