// The TRANSFER writer on tetrahedral meshes: the FACES block of the 3D domain with its
// quoted names, the LEGS block with the bulges of curved legs, and the node, side, leg
// and neighbour columns of each CELLS row. The meshes are made by hand on the unit box
// and written by the export the grid stage uses for the stored initial mesh, inside a
// job of a layered descriptor; the text is read back here and held against the mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "output/plots/plot_kinds.h"
#include "output/transfer/data_export.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "support/file_text.h"

namespace {

using local_numbering::kTetLeg;

const char* const kBox =
    "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n  NGRID = 6\nVARIABLES u\nEQUATIONS div(grad(u)) = 0\n"
    "EXTRUSION z = 0, 1\nBOUNDARIES\n REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";

// A block of the file: the header line and the rows after it, as many as its count.
struct Block {
    int count = -1;
    std::string header;
    std::vector<std::string> rows;
};

Block block(const std::string& text, const std::string& keyword) {
    Block found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int count = 0;
        std::string word;
        if (!(fields >> count >> word) || word != keyword) continue;
        found.count = count;
        found.header = line;
        for (int k = 0; k < count && std::getline(in, line); ++k) found.rows.push_back(line);
        break;
    }
    return found;
}

std::vector<std::string> words(const std::string& row) {
    std::istringstream in(row);
    std::vector<std::string> list;
    for (std::string word; in >> word;) list.push_back(word);
    return list;
}

std::vector<int> integers(const std::string& row) {
    std::vector<int> list;
    for (const std::string& word : words(row)) list.push_back(std::stoi(word));
    return list;
}

// A FACES row taken apart: the nine numbers, the name with its doubled quotes made
// single again, and the space list.
struct FaceRow {
    std::vector<int> numbers;
    std::string name;
    std::vector<int> spaces;
    bool well_formed = false;
};

FaceRow face_row(const std::string& row) {
    FaceRow face;
    const size_t open = row.find('"');
    if (open == std::string::npos) return face;
    face.numbers = integers(row.substr(0, open));
    size_t at = open + 1;
    for (; at < row.size(); ++at) {
        if (row[at] != '"') {
            face.name += row[at];
        } else if (at + 1 < row.size() && row[at + 1] == '"') {
            face.name += '"';
            ++at;
        } else {
            break;
        }
    }
    const std::string rest = row.substr(at + 1);
    if (rest.rfind(" (", 0) != 0 || rest.back() != ')') return face;
    face.spaces = integers(rest.substr(2, rest.size() - 3));
    face.well_formed = true;
    return face;
}

// The cell's six legs, each as the pair of its end nodes, smaller first.
std::set<std::pair<int, int>> node_pairs(const std::vector<int>& nodes) {
    std::set<std::pair<int, int>> pairs;
    for (size_t a = 0; a < nodes.size(); ++a)
        for (size_t b = a + 1; b < nodes.size(); ++b)
            pairs.insert({std::min(nodes[a], nodes[b]), std::max(nodes[a], nodes[b])});
    return pairs;
}

std::pair<int, int> leg_ends(const CoreMesh& mesh, int l) {
    int p = 0, q = 0;
    mesh.leg_vertices(p, q, l);
    return {std::min(p, q), std::max(p, q)};
}

// The leg of the mesh joining the two nodes; 0 when there is none.
int leg_between(const CoreMesh& mesh, int p, int q) {
    for (int l = 1; l <= mesh.nlegs; ++l)
        if (leg_ends(mesh, l) == std::make_pair(std::min(p, q), std::max(p, q))) return l;
    return 0;
}

// Two tetrahedra on either side of the plane x + y + z = 1: A B C D at the origin and
// on the three axes, and E B D C beyond the plane at (1, 1, 1). A, B and C lie on the
// box face z = 0, so that the side and the legs there carry its id.
constexpr int kA = 1, kB = 2, kC = 3, kD = 4, kE = 5;

void make_two_cells(CompMesh& mesh) {
    mesh.select_basis(3, 2, 1);
    const DPoint3 places[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
    for (const DPoint3& p : places) mesh.new_node(p, 0);
    for (int n : {kA, kB, kC}) {
        mesh.nodekind[n] = NodeKind::Face;
        mesh.nbdid[n] = tet_test::box_face(2, 0);
    }
    mesh.new_cell3d(kA, kB, kC, kD, 1);
    mesh.new_cell3d(kE, kB, kD, kC, 1);
    mesh.resolve_nabors3(0);
    mesh.build_side_lists(false);
    mesh.build_leg_lists(true);
    mesh.build_coefficients();
}

class TransferWriter3d : public grid_test::GridJob {
protected:
    // Runs the box descriptor with the work as its grid stage, then writes the run's
    // mesh on the run's domain as the grid stage stores its initial mesh; the file's text.
    std::string write_run_mesh(const std::function<void(PDEData&)>& work) {
        EXPECT_TRUE(run_job(kBox, [&](PDEData& run) {
            work(run);
            DataExport dump(plot_kind::restart, &run);
            dump.file_name.assign_text("mesh.xfr", 0);
            EXPECT_TRUE(dump.transfer_export(*run.evaluator));
        }));
        EXPECT_EQ(grid_test::work_error(), "");
        return test_support::read_file(folder_.path("job_output/mesh.xfr"));
    }

    // The same with the run's mesh and domain replaced by a mesh that build makes on the
    // domain; the domain is the test's, so it outlives the job.
    std::string write_mesh(Domain& domain, const std::function<void(CompMesh&)>& build) {
        return write_run_mesh([&](PDEData& run) {
            StageOwner<CompMesh> mesh = make_run_mesh(run.context_slot);
            mesh->domain = &domain;
            build(*mesh);
            run.comp_mesh = std::move(mesh);
            run.plain_domain = &domain;
        });
    }
};

// Two cells that share a face: every count, and in each CELLS row the nodes, the four
// sides, the six legs and the neighbours in the order of the cell's local numbering
// (side and neighbour k opposite node k, leg k between the nodes it joins).
TEST_F(TransferWriter3d, TwoCellsSharingAFaceWriteTheirNodesSidesLegsAndNeighbours) {
    auto box = tet_test::box_domain();
    struct Expected {
        std::vector<int> nodix, sidix, legix, nabor;
        int cellreg, cellmat;
    };
    std::vector<Expected> cells;
    std::vector<std::pair<int, int>> ends;   // per leg
    std::vector<int> lbdid, legkind, lrefnode, legcof;
    int sides = 0, legs = 0, nodes = 0;
    const std::string text = write_mesh(*box, [&](CompMesh& mesh) {
        make_two_cells(mesh);
        nodes = mesh.nnodes;
        sides = mesh.nsides;
        legs = mesh.nlegs;
        for (int c = 1; c <= mesh.ncells; ++c) {
            Expected row{{}, {}, {}, {}, mesh.cellreg[c], mesh.cellmat[c]};
            for (int k = 1; k <= 4; ++k) row.nodix.push_back(mesh.nodix(c, k));
            for (int k = 1; k <= 4; ++k) row.sidix.push_back(mesh.sidix(c, k));
            for (int k = 1; k <= 6; ++k) row.legix.push_back(mesh.legix(c, k));
            for (int k = 1; k <= 4; ++k) row.nabor.push_back(mesh.nabor(c, k));
            cells.push_back(row);
        }
        for (int l = 1; l <= mesh.nlegs; ++l) {
            ends.push_back(leg_ends(mesh, l));
            lbdid.push_back(mesh.lbdid[l]);
            legkind.push_back(mesh.legkind[l]);
            lrefnode.push_back(mesh.lrefnode[l]);
            legcof.push_back(mesh.legcoflist[1][l]);
        }
    });
    // Five nodes, seven triangles, nine legs.
    EXPECT_EQ(nodes, 5);
    EXPECT_EQ(sides, 7);
    EXPECT_EQ(legs, 9);
    EXPECT_EQ(block(text, "NODES").count, 5);
    EXPECT_EQ(block(text, "SIDES").count, 7);
    EXPECT_NE(block(text, "SIDES").header.find(",[0bulge],"), std::string::npos) << "no side bulges in 3D";

    const Block leg_block = block(text, "LEGS");
    EXPECT_EQ(leg_block.header, " 9 LEGS 1 {#,flags(kind,warp),lbdid,[3bulge],[lref],1cofs}");
    ASSERT_EQ(leg_block.rows.size(), 9u);
    std::set<int> leg_coefficients;
    for (int l = 1; l <= 9; ++l) {
        SCOPED_TRACE("leg " + std::to_string(l));
        const std::vector<int> row = integers(leg_block.rows[static_cast<size_t>(l - 1)]);
        const size_t i = static_cast<size_t>(l - 1);
        // number, flags (kind above bit 4, straight), lbdid, lref, one coefficient.
        ASSERT_EQ(row, (std::vector<int>{l, legkind[i] << 4, lbdid[i], lrefnode[i], legcof[i]}));
        EXPECT_TRUE(row[3] == ends[i].first || row[3] == ends[i].second) << "lref " << row[3];
        leg_coefficients.insert(row[4]);
    }
    EXPECT_EQ(leg_coefficients.size(), 9u) << "each leg its own mid-leg coefficient";
    // The legs of the face z = 0 carry the face's id; the others none.
    for (auto [p, q] : {std::pair{kA, kB}, std::pair{kB, kC}, std::pair{kC, kA}}) {
        const auto at = std::find(ends.begin(), ends.end(), std::make_pair(std::min(p, q), std::max(p, q)));
        ASSERT_NE(at, ends.end());
        EXPECT_EQ(lbdid[static_cast<size_t>(at - ends.begin())], tet_test::box_face(2, 0)) << p << "-" << q;
    }

    const Block cell_block = block(text, "CELLS");
    EXPECT_EQ(cell_block.header, " 2 CELLS {#,flags(warp,bound),4nodes,4sides,6legs,4nabors,reg,mat,0cof}");
    ASSERT_EQ(cell_block.rows.size(), 2u);
    std::set<int> sides_met, legs_met;
    for (int c = 1; c <= 2; ++c) {
        SCOPED_TRACE("cell " + std::to_string(c));
        const std::vector<int> row = integers(cell_block.rows[static_cast<size_t>(c - 1)]);
        ASSERT_EQ(row.size(), 2u + 4 + 4 + 6 + 4 + 2);
        EXPECT_EQ(row[0], c);
        const std::vector<int> nodix(row.begin() + 2, row.begin() + 6), sidix(row.begin() + 6, row.begin() + 10),
            legix(row.begin() + 10, row.begin() + 16), nabor(row.begin() + 16, row.begin() + 20);
        const Expected& mesh = cells[static_cast<size_t>(c - 1)];
        EXPECT_EQ(nodix, mesh.nodix);
        EXPECT_EQ(sidix, mesh.sidix);
        EXPECT_EQ(legix, mesh.legix);
        EXPECT_EQ(nabor, mesh.nabor);
        EXPECT_EQ(row[20], mesh.cellreg);
        EXPECT_EQ(row[21], mesh.cellmat);
        // Across the face opposite the node off the plane lies the other cell.
        const int apart = c == 1 ? kA : kE;
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(nabor[k], nodix[k] == apart ? 3 - c : 0) << "neighbour " << k + 1;
        std::set<std::pair<int, int>> pairs;
        for (int k = 1; k <= 6; ++k) {
            const int l = legix[static_cast<size_t>(k - 1)];
            ASSERT_GE(l, 1);
            ASSERT_LE(l, 9);
            const int p = nodix[static_cast<size_t>(kTetLeg[k][0] - 1)];
            const int q = nodix[static_cast<size_t>(kTetLeg[k][1] - 1)];
            EXPECT_EQ(ends[static_cast<size_t>(l - 1)], std::make_pair(std::min(p, q), std::max(p, q))) << "leg " << k;
            pairs.insert(ends[static_cast<size_t>(l - 1)]);
        }
        EXPECT_EQ(pairs, node_pairs(nodix));
        sides_met.insert(sidix.begin(), sidix.end());
        legs_met.insert(legix.begin(), legix.end());
    }
    // The shared face is one side of both cells and its three legs are legs of both.
    EXPECT_EQ(sides_met.size(), 7u);
    EXPECT_EQ(legs_met.size(), 9u);
}

// A curved mesh writes three bulge numbers on every leg, the warped leg's as it holds
// them and the others zero, and names its curved geometry basis; a straight mesh of the
// same basis writes none.
TEST_F(TransferWriter3d, CurvedLegsWriteTheirThreeBulgeNumbers) {
    struct Case {
        const char* what;
        bool curved;
        size_t leg_words;   // number, flags, lbdid, [three bulges], lref, one coefficient
    } cases[] = {
        {"straight", false, 5},
        {"curved", true, 8},
    };
    const DPoint3 bulge{0.125, -0.25, 3.5e-7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = tet_test::box_domain();
        int warped = 0, legs = 0, xbasis = 0;
        const std::string text = write_mesh(*box, [&](CompMesh& mesh) {
            tet_test::make_linked_grid(mesh, box.get(), 1, 2);
            mesh.select_basis(3, 2, c.curved ? 2 : 1);
            mesh.curved = c.curved;
            mesh.bulge.resize(mesh.nlegs, mesh.maxlegs);
            for (int l = 1; l <= mesh.nlegs; ++l) mesh.bulge[l] = DPoint3{0, 0, 0};
            warped = leg_between(mesh, tet_test::k6_node(0, 0, 0), tet_test::k6_node(1, 1, 1));
            mesh.bulge[warped] = bulge;
            mesh.legflags[warped] |= LegFlag::WARPED;
            mesh.build_coefficients();
            legs = mesh.nlegs;
            xbasis = mesh.xbasis->id;
        });
        ASSERT_GT(warped, 0);
        EXPECT_EQ(legs, 19) << "the cube's twelve edges, six face diagonals and its long diagonal";
        EXPECT_NE(text.find("\n " + std::to_string(c.curved ? xbasis : basis_descs[basis_table[3][1]].id) + " XBASIS "),
                  std::string::npos);
        const Block leg_block = block(text, "LEGS");
        ASSERT_EQ(leg_block.count, legs);
        ASSERT_EQ(leg_block.rows.size(), static_cast<size_t>(legs));
        for (int l = 1; l <= legs; ++l) {
            SCOPED_TRACE("leg " + std::to_string(l));
            const std::vector<std::string> row = words(leg_block.rows[static_cast<size_t>(l - 1)]);
            ASSERT_EQ(row.size(), c.leg_words) << leg_block.rows[static_cast<size_t>(l - 1)];
            EXPECT_EQ(std::stoi(row[1]) & 1, l == warped ? 1 : 0) << "the WARPED bit";
            if (!c.curved) continue;
            const DPoint3 expected = l == warped ? bulge : DPoint3{0, 0, 0};
            EXPECT_EQ(std::strtod(row[3].c_str(), nullptr), expected.x);
            EXPECT_EQ(std::strtod(row[4].c_str(), nullptr), expected.y);
            EXPECT_EQ(std::strtod(row[5].c_str(), nullptr), expected.z);
        }
        // Six cells of four nodes, four sides, six legs and four neighbours each.
        const Block cell_block = block(text, "CELLS");
        ASSERT_EQ(cell_block.rows.size(), 6u);
        for (const std::string& row : cell_block.rows) EXPECT_EQ(integers(row).size(), 2u + 4 + 4 + 6 + 4 + 2) << row;
    }
}

// Every face of the domain has its row: its number, base, the regions on either side,
// its periodic image, shape, layer, alive and jump flags, its name between double quotes
// with each quote in it written twice, and its spaces.
TEST_F(TransferWriter3d, FaceRowsHoldTheDomainsFacesAndQuoteTheirNames) {
    struct Case {
        int face;
        const char* name;
        const char* written;
    } cases[] = {
        {1, "", " \"\" ("},
        {2, "top", " \"top\" ("},
        {3, "a\"b", " \"a\"\"b\" ("},
        {4, "\"", " \"\"\"\" ("},
        {5, "it's \\ \"x\"", " \"it's \\ \"\"x\"\"\" ("},
    };
    auto box = tet_test::box_domain();
    for (const Case& c : cases) box->faces[c.face].name.assign_text(c.name, 0);
    Face& odd = box->faces[6];
    odd.base = 3;
    odd.rreg = 2;
    odd.image = 4;
    odd.layer = 2;
    odd.jump = 1;
    odd.alive = 0;
    odd.spaces.push(1);
    odd.spaces.push(2);
    const std::string text = write_mesh(*box, [&](CompMesh& mesh) { tet_test::make_linked_grid(mesh, box.get(), 1); });
    const Block faces = block(text, "FACES");
    EXPECT_EQ(faces.header, " 6 FACES {#,base,lreg,rreg,image,shape,layer,alive,jump,name,(spaces)}");
    ASSERT_EQ(faces.rows.size(), 6u);
    for (int f = 1; f <= 6; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        const Face& face = box->faces[f];
        const FaceRow row = face_row(faces.rows[static_cast<size_t>(f - 1)]);
        ASSERT_TRUE(row.well_formed) << faces.rows[static_cast<size_t>(f - 1)];
        EXPECT_EQ(row.numbers, (std::vector<int>{f, face.base, face.lreg, face.rreg, face.image, face.shape, face.layer,
                                                 face.alive, face.jump}));
        EXPECT_EQ(row.name, face.name.c_str());
        EXPECT_EQ(row.spaces, std::vector<int>(face.spaces.begin(), face.spaces.end()));
    }
    for (const Case& c : cases)
        EXPECT_NE(faces.rows[static_cast<size_t>(c.face - 1)].find(c.written), std::string::npos)
            << faces.rows[static_cast<size_t>(c.face - 1)];
    // The domain blocks come in order, FACES between EDGES and REGIONS.
    const size_t edges = text.find(" EDGES {"), at = text.find(" FACES {"), regions = text.find(" REGIONS {");
    EXPECT_LT(edges, at);
    EXPECT_LT(at, regions);
    EXPECT_NE(regions, std::string::npos);
}

// The layered box of the descriptor: two surface patches and four sidewalls, each with
// the box's one region on one side and nothing on the other.
TEST_F(TransferWriter3d, TheLayeredBoxWritesItsSixFaces) {
    int regions = 0;
    const std::string text = write_run_mesh([&](PDEData& run) {
        grid_test::grid_stage(run);
        ASSERT_NE(run.plain_domain, nullptr);
        regions = run.plain_domain->regions.count();
    });
    EXPECT_EQ(regions, 1);
    const Block faces = block(text, "FACES");
    ASSERT_EQ(faces.count, 6);
    std::multiset<int> shapes;
    for (const std::string& text_row : faces.rows) {
        const FaceRow row = face_row(text_row);
        ASSERT_TRUE(row.well_formed) << text_row;
        shapes.insert(row.numbers[5]);
        EXPECT_EQ(row.numbers[2] + row.numbers[3], 1) << text_row;   // lreg, rreg: region 1 and none
        EXPECT_EQ(row.numbers[7], 1) << text_row;                     // alive
        EXPECT_EQ(row.name, "") << text_row;
    }
    EXPECT_EQ(shapes, (std::multiset<int>{face_patch, face_patch, face_sidewall, face_sidewall, face_sidewall,
                                          face_sidewall}));
}

}  // namespace
