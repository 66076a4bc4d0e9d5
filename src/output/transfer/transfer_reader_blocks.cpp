// The data blocks of a TRANSFER file: nodes, sides, legs, cells, coefficients, histories
// and border lists, each row checked before it is stored.
#include <string>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/basis_tables.h"
#include "language/descriptor/table_token.h"
#include "output/transfer/transfer_reader.h"

namespace {

// Starting value of every entry in a new per-material block. Entries for global items, and for
// materials that give no row for the coefficient, keep it.
constexpr int kPerMaterial = 0;

// The coefficient lists of one entity kind, sized to the entities read.
void size_lists(LVector2& lists, int dofs, int count) {
    // Both levels are used from 1: lists[k][n] is the k-th coefficient of entity n. The block
    // readers call this after their row loop, when the mesh's entity count already includes the
    // new rows.
    lists.Resize(dofs, dofs);
    for (int k = 1; k <= dofs; ++k) lists[k].resize(count, count);
}

// Line cells carry no neighbours in the file: neighbour k is the other cell at the
// vertex opposite vertex k.
void link_line_nabors(CompMesh& mesh) {
    // Relies on the node-to-cell links that read_cells makes with new_nodecell, so it can run only
    // after all cells are in. With cell 1 on nodes 1, 2 and cell 2 on nodes 2, 3, neighbour 1 of
    // cell 1 is looked up at its vertex 2 and gives cell 2, while neighbour 2 finds no other cell
    // at node 1 and stays 0.
    LVector cells;
    for (int c = 1; c <= mesh.ncells; ++c) {
        for (int k = 1; k <= 2; ++k) {
            mesh.get_nodecells(cells, mesh.nodix(c, 3 - k));
            int other = 0;
            // If more than two cells meet at the vertex, the last one listed wins.
            for (int d : cells)
                if (d != c && d > 0) other = d;
            mesh.nabor(c, k) = other;
        }
    }
}

}  // namespace

// A boundary id of a side or leg names an edge or a face by its kind; checked against
// the domain tables when the file has them.
void Transfer::check_bdid(int kind, int bdid, const char* field) {
    // An empty table turns the check off for its kind, and kinds other than edge and face pass
    // unchecked. An id of 0 is accepted even when the table is present.
    const int edges = static_cast<int>(edgedata.size()), faces = static_cast<int>(facedata.size());
    if (kind == NodeKind::Edge && edges > 0) checked(bdid, 0, edges, field);
    if (kind == NodeKind::Face && faces > 0) checked(bdid, 0, faces, field);
}

// Zero is refused as well: coefficients count from 1, and the result later indexes arrays such as
// xdata, which hold meshdof + 1 values per item. So meshdof must be known before any data block is
// read.
int Transfer::read_cofnumber(const char* field) { return checked(read_integer(), 1, meshdof, field); }

void Transfer::read_nodes(int count) {
    skip_line();
    // The upper bound is the largest int, so this refuses only negative counts, which would turn
    // into huge sizes in the size_t product below.
    checked(count, 0, INT32_MAX, "NODES count");
    const int dofs = mesh->ubasis->nodec;
    const int joints = static_cast<int>(jointdata.size());
    const int edges = static_cast<int>(edgedata.size());
    mesh->more_nodes(0, mesh->nnodes + count);
    // Coefficient numbers wait here row by row, because the file gives them per entity while the
    // mesh lists are kept per coefficient position and are sized only after the loop. With 3 per
    // node, row 2 fills entries 3 to 5, which end up in lists 1 to 3 at node first + 1.
    std::vector<int> cofs(static_cast<size_t>(dofs) * static_cast<size_t>(count));
    // Taken before new_node raises the count, so that row r belongs to node first + r - 1.
    const int first = mesh->nnodes + 1;
    for (int r = 1; r <= count; ++r) {
        const int number = read_integer();
        double p[3] = {0, 0, 0};
        // Coordinates the file does not have stay 0, so 1D and 2D nodes still get a full
        // three-part point.
        for (int k = 0; k < ndim; ++k) p[k] = read_number();
        const int kind = checked(read_integer(), 0, NodeKind::Pboundary, "NODES kind");
        int bdid = read_integer();
        if (kind == NodeKind::Joint && joints > 0) checked(bdid, 0, joints, "NODES joint");
        if (kind == NodeKind::Edge && edges > 0) checked(bdid, 0, edges, "NODES edge");
        if (ndim == 3) check_bdid(kind, bdid, "NODES face");
        const int n = mesh->new_node(DPoint3{p[0], p[1], p[2]}, bdid);
        // Later blocks refer to nodes by number, so the number in the file must equal the one the
        // mesh just gave out. The sides, legs and cells are held to the same rule.
        if (number != n) raise_error("Node Misnumbered");
        mesh->nodekind[n] = static_cast<uint8_t>(kind);
        for (int j = 0; j < dofs; ++j) cofs[static_cast<size_t>((r - 1) * dofs + j)] = read_cofnumber("NODES coefficient");
        skip_line();
    }
    size_lists(mesh->nodecoflist, dofs, mesh->nnodes);
    for (int r = 1; r <= count; ++r)
        for (int j = 1; j <= dofs; ++j) mesh->nodecoflist[j][first + r - 1] = cofs[static_cast<size_t>((r - 1) * dofs + j - 1)];
}

void Transfer::read_sides(int count) {
    // Both switches stand on the block's header line after the count and decide which optional
    // columns each row has, so they must be read before skip_line drops the rest of that line.
    const bool refs = read_integer() > 0;
    const bool images = read_integer() > 0;
    skip_line();
    checked(count, 0, INT32_MAX, "SIDES count");
    mesh->validsides = true;
    mesh->validsiderefs = refs;
    mesh->has_sideimages = images;
    const int dofs = mesh->ubasis->sidec;
    mesh->more_sides(0, mesh->nsides + count);
    std::vector<int> cofs(static_cast<size_t>(dofs) * static_cast<size_t>(count));
    const int first = mesh->nsides + 1;
    for (int r = 1; r <= count; ++r) {
        const int number = read_integer();
        const int flags = read_integer();
        const int bdid = read_integer();
        const int s = mesh->new_side(0, 0);
        if (number != s) raise_error("Side Misnumbered");
        // The low bits of the file's flags are translated one by one into the mesh's own, and the
        // kind sits from bit 4 up. A value of 33 gives a warped side of kind 2, as 33 & 1 is 1 and
        // 33 >> 4 is 2. A negative value shifts to a negative kind and is refused.
        uint8_t bits = SideFlag::LIVE;
        if (flags & 1) bits |= SideFlag::WARPED;
        if (flags & 2) bits |= SideFlag::PBC;
        if (flags & 4) bits |= SideFlag::JBC;
        mesh->sideflags[s] = bits;
        mesh->sidekind[s] = static_cast<uint8_t>(checked(flags >> 4, 0, NodeKind::Pboundary, "SIDES kind"));
        mesh->sbdid[s] = bdid;
        if (ndim == 3) check_bdid(mesh->sidekind[s], bdid, "SIDES boundary id");
        // Only curved 2D meshes have these two columns. In 3D the bulge belongs to the legs and is
        // read by read_legs, so the bulge array is indexed by side in one case and by leg in the
        // other.
        if (ndim == 2 && mesh->curved) {
            const double bx = read_number(), by = read_number();
            mesh->bulge[s] = DPoint3{bx, by, 0};
        }
        if (refs) mesh->srefnode[s] = checked(read_integer(), 0, mesh->nnodes, "SIDES reference node");
        // Checked against the row count and not the sides made so far, since an image may be a
        // side further down the block. 0 is accepted.
        if (images) mesh->sideimage[s] = checked(read_integer(), 0, count, "SIDES image");
        for (int j = 0; j < dofs; ++j) cofs[static_cast<size_t>((r - 1) * dofs + j)] = read_cofnumber("SIDES coefficient");
        skip_line();
    }
    size_lists(mesh->sidecoflist, dofs, mesh->nsides);
    for (int r = 1; r <= count; ++r)
        for (int j = 1; j <= dofs; ++j) mesh->sidecoflist[j][first + r - 1] = cofs[static_cast<size_t>((r - 1) * dofs + j - 1)];
}

void Transfer::read_legs(int count) {
    const bool refs = read_integer() > 0;
    skip_line();
    // Must come before the LEGS rows are stored, and the block itself before the cells, whose leg
    // links are checked against the leg count reached here.
    checked(count, 0, INT32_MAX, "LEGS count");
    // Legs are the edges of tetrahedra.
    if (ndim != 3) raise_error(format_text("LEGS block in a file of %d dimensions", ndim));
    // The links of the cells that follow are sized with the cells while legs are kept.
    mesh->validlegs = true;
    mesh->validlegrefs = refs;
    const int dofs = mesh->ubasis->legc;
    mesh->more_legs(0, mesh->nlegs + count);
    std::vector<int> cofs(static_cast<size_t>(dofs) * static_cast<size_t>(count));
    const int first = mesh->nlegs + 1;
    for (int r = 1; r <= count; ++r) {
        const int number = read_integer();
        const int flags = read_integer();
        const int bdid = read_integer();
        const int l = mesh->new_leg(0, 0);
        if (number != l) raise_error("Leg Misnumbered");
        // Only the lowest flag bit is taken over; the kind again starts at bit 4.
        mesh->legflags[l] = LegFlag::LIVE | ((flags & 1) ? LegFlag::WARPED : 0);
        mesh->legkind[l] = static_cast<uint8_t>(checked(flags >> 4, 0, NodeKind::Pboundary, "LEGS kind"));
        mesh->lbdid[l] = bdid;
        check_bdid(mesh->legkind[l], bdid, "LEGS boundary id");
        if (mesh->curved) {
            const double bx = read_number(), by = read_number(), bz = read_number();
            mesh->bulge[l] = DPoint3{bx, by, bz};
        }
        if (refs) mesh->lrefnode[l] = checked(read_integer(), 0, mesh->nnodes, "LEGS reference node");
        for (int j = 0; j < dofs; ++j) cofs[static_cast<size_t>((r - 1) * dofs + j)] = read_cofnumber("LEGS coefficient");
        skip_line();
    }
    size_lists(mesh->legcoflist, dofs, mesh->nlegs);
    for (int r = 1; r <= count; ++r)
        for (int j = 1; j <= dofs; ++j) mesh->legcoflist[j][first + r - 1] = cofs[static_cast<size_t>((r - 1) * dofs + j - 1)];
}

void Transfer::read_cells(int count) {
    skip_line();
    checked(count, 0, INT32_MAX, "CELLS count");
    // A line cell has 2 corners and neither sides nor legs, a triangle 3 corners and 3 sides, a
    // tetrahedron 4 corners, 4 sides and 6 legs. The fixed arrays in the loop are sized for the
    // tetrahedron.
    const int corners = ndim + 1;
    const int sides = ndim >= 2 ? ndim + 1 : 0;
    const int legs = ndim == 3 ? 6 : 0;
    const int dofs = mesh->ubasis->cellc;
    mesh->more_cells(0, mesh->ncells + count);
    std::vector<int> cofs(static_cast<size_t>(dofs) * static_cast<size_t>(count));
    const int first = mesh->ncells + 1;
    for (int r = 1; r <= count; ++r) {
        const int number = read_integer();
        const int flags = read_integer();
        int nodes[4] = {}, links[4] = {}, leg_links[6] = {}, nabors[4] = {};
        for (int k = 0; k < corners; ++k) {
            nodes[k] = read_integer();
            // Zero gets a message of its own; the range check that follows would refuse it too.
            // The ranges are the entities already read, so nodes, sides and legs must precede the
            // cells in the file.
            if (nodes[k] == 0) raise_error("Illegal Zero node link");
            checked(nodes[k], 1, mesh->nnodes, "CELLS node link");
        }
        for (int k = 0; k < sides; ++k) {
            links[k] = read_integer();
            if (links[k] == 0) raise_error("Illegal Zero side link");
            checked(links[k], 1, mesh->nsides, "CELLS side link");
        }
        for (int k = 0; k < legs; ++k) {
            leg_links[k] = read_integer();
            if (leg_links[k] == 0) raise_error("Illegal Zero leg link");
            checked(leg_links[k], 1, mesh->nlegs, "CELLS leg link");
        }
        // A neighbour may be a cell whose row comes later, so the limit is the block's count, not
        // the number of cells made so far. Negative values down to -count are accepted and stored
        // with their sign.
        for (int k = 0; k < sides; ++k) nabors[k] = checked(read_integer(), -count, count, "CELLS neighbour");
        const int region = read_integer();
        const int material = checked(read_integer(), 0, nmaterials, "CELLS material");
        for (int j = 0; j < dofs; ++j) cofs[static_cast<size_t>((r - 1) * dofs + j)] = read_cofnumber("CELLS coefficient");
        skip_line();
        // The cell is made only once its whole row has been read and its links checked, so the
        // mesh links below never use a bad number.
        const int c = mesh->new_cell(region);
        if (number != c) raise_error("Cell Misnumbered");
        uint16_t bits = CellFlag::LIVE;
        if (flags & 1) bits |= CellFlag::BOUNDING;
        if (flags & 2) bits |= CellFlag::WARPED;
        mesh->cellflags[c] = bits;
        mesh->cellmat[c] = material;
        for (int k = 0; k < corners; ++k) {
            mesh->nodix(c, k + 1) = nodes[k];
            // Records the reverse link from node to cell as well; link_line_nabors depends on it
            // for line meshes.
            mesh->new_nodecell(nodes[k], c);
        }
        for (int k = 0; k < sides; ++k) {
            mesh->sidix(c, k + 1) = links[k];
            mesh->add_sidecell(links[k], c);
            mesh->nabor(c, k + 1) = nabors[k];
        }
        for (int k = 0; k < legs; ++k) {
            mesh->legix(c, k + 1) = leg_links[k];
            mesh->add_legcell(leg_links[k], c);
        }
    }
    if (ndim == 1) link_line_nabors(*mesh);
    mesh->validnabors = true;
    size_lists(mesh->cellcoflist, dofs, mesh->ncells);
    for (int r = 1; r <= count; ++r)
        for (int j = 1; j <= dofs; ++j) mesh->cellcoflist[j][first + r - 1] = cofs[static_cast<size_t>((r - 1) * dofs + j - 1)];
}

void Transfer::read_coefficients(int count) {
    // One block holds rows for a single material, and a coefficient shared by several materials
    // may turn up again in the block of another.
    const int m = checked(read_integer(), 1, nmaterials, "COEFFICIENTS material");
    skip_line();
    checked(count, 0, INT32_MAX, "COEFFICIENTS count");
    // A row has one number per field item, in item order; global items take no column and are
    // skipped.
    auto read_row = [&](auto&& store) {
        for (int i = 1; i <= nitems; ++i)
            if (isfieldvar[static_cast<size_t>(i - 1)]) store(i, read_number());
    };
    for (int r = 1; r <= count; ++r) {
        const int f = read_cofnumber("COEFFICIENTS coefficient");
        const size_t fi = static_cast<size_t>(f);
        // The first row for a coefficient goes to xdata and its material is remembered, with 0
        // meaning no row yet. Later rows never change xdata; they go to the coefficient's
        // per-material block.
        if (first_material_[fi] == 0) {
            read_row([&](int i, double v) { xdata[static_cast<size_t>(i - 1)][fi] = v; });
            first_material_[fi] = m;
        } else {
            if (dupindex[fi] == 0) {
                duplicates.push_back(f);
                xdupdata.emplace_back(static_cast<size_t>(nmaterials) * static_cast<size_t>(nitems), kPerMaterial);
                // Set after the block is appended, so the index counts from 1 and 0 can mean that
                // there is no block.
                dupindex[fi] = static_cast<int>(xdupdata.size());
                std::vector<double>& block = xdupdata.back();
                // The values from the first row are copied into the row of the material that gave
                // them, so the block is complete for both materials. With 3 materials and 2 items,
                // values first given by material 1 go to entries 0 and 1, and a later row of
                // material 3 goes to entries 4 and 5.
                const size_t row = static_cast<size_t>(first_material_[fi] - 1) * static_cast<size_t>(nitems);
                for (int i = 1; i <= nitems; ++i)
                    if (isfieldvar[static_cast<size_t>(i - 1)])
                        block[row + static_cast<size_t>(i - 1)] = xdata[static_cast<size_t>(i - 1)][fi];
            }
            std::vector<double>& block = xdupdata[static_cast<size_t>(dupindex[fi] - 1)];
            const size_t row = static_cast<size_t>(m - 1) * static_cast<size_t>(nitems);
            read_row([&](int i, double v) { block[row + static_cast<size_t>(i - 1)] = v; });
        }
        skip_line();
    }
}

void Transfer::read_histories(int count) {
    checked(count, 0, INT32_MAX, "HISTORIES count");
    const int samples = checked(read_integer(), 0, INT32_MAX, "HISTORIES sample count");
    skip_line();
    auto read_values = [&](int n) {
        std::vector<double> values;
        for (int k = 0; k < n; ++k) values.push_back(read_number());
        return values;
    };
    auto read_text = [&] {
        std::string text;
        if (!read_name(text)) raise_error("Name Expected");
        return text;
    };
    // The sample times are stored once and shared by all histories, so each curve below has
    // exactly this many values.
    sample_times = read_values(samples);
    for (int h = 0; h < count; ++h) {
        std::string keyword;
        const int expressions = checked(read_header(keyword), 0, INT32_MAX, "HISTORY expression count");
        if (keyword != "HISTORY") raise_error("Expected HISTORY");
        const int points = checked(read_integer(), 0, INT32_MAX, "HISTORY point count");
        hist_start.push_back(read_number());
        hist_window.push_back(read_number());
        hist_low.push_back(read_number());
        hist_high.push_back(read_number());
        // Only the low 16 bits of the counter are kept.
        counters.push_back(read_integer() & 0xFFFF);
        const int axis = checked(read_integer(), 0, INT32_MAX, "HISTORY axis count");
        // The text is in the file only when there is an axis. An empty string is stored otherwise,
        // so that vstext keeps one entry per history and lines up with the other lists.
        vstext.push_back(axis > 0 ? read_text() : std::string());
        histaxis.push_back(read_values(axis));
        std::vector<std::string> at;
        for (int a = 0; a < points; ++a) at.push_back(read_text());
        attext.push_back(at);
        std::vector<std::string> texts;
        std::vector<std::vector<std::vector<double>>> data;
        for (int e = 0; e < expressions; ++e) {
            texts.push_back(read_text());
            std::vector<std::vector<double>> curves;
            // A history without points still has one curve per expression: 2 expressions, no
            // points and 5 samples take 10 numbers.
            for (int a = 0; a < std::max(points, 1); ++a) curves.push_back(read_values(samples));
            data.push_back(curves);
        }
        funtext.push_back(texts);
        histdat.push_back(data);
    }
}

void Transfer::read_borders(int count) {
    checked(count, 0, INT32_MAX, "BORDERS count");
    mesh->borders.Resize(count, count);
    std::string keyword;
    for (int i = 1; i <= count; ++i) {
        LDVector& border = mesh->borders[i];
        int n = read_header(keyword);
        if (keyword != "BNODES") continue;
        if (read_integer() != i) raise_error("Bad Border Region Number");
        skip_line();
        checked(n, 0, INT32_MAX, "BNODES count");
        border.resize(n, n);
        for (int k = 1; k <= n; ++k) {
            border.first(k) = checked(read_integer(), 1, mesh->nnodes, "BNODES node");
            // The scale starts at 0, and nodes that no BSCALE entry names keep it.
            border.second(k) = 0;
        }
        n = read_header(keyword);
        if (keyword != "BSCALE") continue;
        if (read_integer() != i) raise_error("Bad Border Region Number");
        skip_line();
        const int last = border.count();
        // The entries are not counted; reading ends once the highest index covered reaches the
        // border's last node. The count in the header matters only in being above 0, and an empty
        // border reads nothing.
        for (int next = 1; n > 0 && next <= last;) {
            int index = read_integer();
            // A negative index opens a run: -3 7 0.5 gives nodes 3 to 7 the scale 0.5 and moves
            // next to 8. A positive index is followed by the value for that one node.
            if (index < 0) {
                const int from = -index, to = read_integer();
                const double value = read_number();
                checked(from, 1, last, "BSCALE index");
                checked(to, 0, last, "BSCALE index");
                for (int k = from; k <= to; ++k) border.second(k) = value;
                next = std::max(next, to + 1);
            } else {
                checked(index, 1, last, "BSCALE index");
                border.second(index) = read_number();
                next = std::max(next, index + 1);
            }
        }
    }
}
