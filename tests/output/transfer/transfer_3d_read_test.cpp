// Tetrahedral meshes read back from TRANSFER files: the stored initial mesh of a layered
// run, read by the reader and imported into a fresh mesh of the run's domain, is the
// mesh the run generated (nodes, cells, sides, legs, bulges, face ids and border lists),
// and passes the same checks; face rows with quoted names read back as written; damaged
// leg rows are refused with their messages; an imported mesh that does not match the
// domain is refused; and a field stored on a 3D mesh is read back at points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "geometry/domain/domain.h"
#include "geometry/domain/faces.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/tet_fixtures.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "language/expressions/tree.h"
#include "output/plots/plot_kinds.h"
#include "output/transfer/data_export.h"
#include "output/transfer/mesh_import.h"
#include "output/transfer/transfer_reader.h"
#include "run/pde_data.h"
#include "solve/formulation/evaluator.h"
#include "solve/formulation/fit_fixture.h"
#include "support/file_text.h"

namespace {

std::string layered(const std::string& select, const std::string& surfaces, const std::string& boundaries,
                    const std::string& definitions = "") {
    return "TITLE 'layers'\nCOORDINATES cartesian3\nSELECT\n" + select + "VARIABLES u\n" +
           (definitions.empty() ? "" : "DEFINITIONS\n" + definitions) +
           "EQUATIONS div(grad(u)) = 0\nEXTRUSION " + surfaces + "\nBOUNDARIES\n" + boundaries + "END\n";
}

const char* const kSquare = " REGION 1\n  START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n";
const char* const kDisk = " REGION 1\n  START(1,0) ARC(CENTER=0,0) ANGLE=360\n";

// Positions and bulges go through the file with twelve significant digits.
constexpr double kStoredDigits = 1e-10;

bool near(const DPoint3& a, const DPoint3& b) {
    return std::fabs(a.x - b.x) <= kStoredDigits && std::fabs(a.y - b.y) <= kStoredDigits &&
           std::fabs(a.z - b.z) <= kStoredDigits;
}

// Every entity of two tetrahedral meshes in the same numbering, held against each other;
// the first difference of each kind is reported.
void expect_same_mesh(const CoreMesh& want, const CoreMesh& got, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.nnodes, want.nnodes);
    ASSERT_EQ(got.ncells, want.ncells);
    ASSERT_EQ(got.nsides, want.nsides);
    ASSERT_EQ(got.nlegs, want.nlegs);
    ASSERT_TRUE(got.validsides && got.validlegs);
    for (int n = 1; n <= want.nnodes; ++n) {
        ASSERT_TRUE(near(got.pos[n], want.pos[n])) << "node " << n;
        ASSERT_EQ(got.nodekind[n], want.nodekind[n]) << "node " << n;
        ASSERT_EQ(got.nbdid[n], want.nbdid[n]) << "node " << n;
    }
    for (int s = 1; s <= want.nsides; ++s) {
        ASSERT_EQ(got.sidekind[s], want.sidekind[s]) << "side " << s;
        ASSERT_EQ(got.sbdid[s], want.sbdid[s]) << "side " << s << " (its face)";
        ASSERT_EQ(got.sideflags[s] & SideFlag::WARPED, want.sideflags[s] & SideFlag::WARPED) << "side " << s;
    }
    ASSERT_EQ(got.curved, want.curved);
    ASSERT_EQ(got.validlegrefs, want.validlegrefs);
    for (int l = 1; l <= want.nlegs; ++l) {
        ASSERT_EQ(got.legkind[l], want.legkind[l]) << "leg " << l;
        ASSERT_EQ(got.lbdid[l], want.lbdid[l]) << "leg " << l;
        ASSERT_EQ(got.legflags[l] & LegFlag::WARPED, want.legflags[l] & LegFlag::WARPED) << "leg " << l;
        if (want.validlegrefs) {
            ASSERT_EQ(got.lrefnode[l], want.lrefnode[l]) << "leg " << l;
        }
        if (want.curved) {
            ASSERT_TRUE(near(got.bulge[l], want.bulge[l])) << "bulge of leg " << l;
        }
        std::vector<int> a(want.legcells[l].begin(), want.legcells[l].end());
        std::vector<int> b(got.legcells[l].begin(), got.legcells[l].end());
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        ASSERT_EQ(b, a) << "cells of leg " << l;
    }
    for (int c = 1; c <= want.ncells; ++c) {
        for (int k = 1; k <= 4; ++k) {
            ASSERT_EQ(got.nodix(c, k), want.nodix(c, k)) << "cell " << c;
            ASSERT_EQ(got.sidix(c, k), want.sidix(c, k)) << "cell " << c;
            ASSERT_EQ(got.nabor(c, k), want.nabor(c, k)) << "cell " << c;
        }
        for (int k = 1; k <= 6; ++k) ASSERT_EQ(got.legix(c, k), want.legix(c, k)) << "cell " << c;
        ASSERT_EQ(got.cellreg[c], want.cellreg[c]) << "cell " << c;
        ASSERT_EQ(got.cellmat[c], want.cellmat[c]) << "cell " << c;
        const int kept = CellFlag::LIVE | CellFlag::BOUNDING | CellFlag::WARPED;
        ASSERT_EQ(got.cellflags[c] & kept, want.cellflags[c] & kept) << "cell " << c;
    }
}

void expect_same_borders(const CoreMesh& want, const CoreMesh& got) {
    ASSERT_EQ(got.borders.length(), want.borders.length());
    for (int r = 1; r <= want.borders.length(); ++r) {
        const LDVector &a = want.borders[r], &b = got.borders[r];
        ASSERT_EQ(b.count(), a.count()) << "region " << r;
        for (int k = 1; k <= a.count(); ++k) ASSERT_EQ(b.first(k), a.first(k)) << "region " << r << " entry " << k;
    }
}

// The file with the first row of a block's fields (0 the row's number) replaced.
std::string with_fields(const std::string& text, const char* header, const std::map<int, std::string>& values) {
    const size_t start = text.find('\n', text.find(header)) + 1;
    const size_t end = text.find('\n', start);
    size_t at = start;
    std::string row;
    for (int i = 0;; ++i) {
        const size_t from = text.find_first_not_of(' ', at);
        if (from >= end) break;
        const size_t to = std::min(text.find(' ', from), end);
        const auto value = values.find(i);
        row += " " + (value != values.end() ? value->second : text.substr(from, to - from));
        at = to;
    }
    return text.substr(0, start) + row + text.substr(end);
}

class Transfer3dRead : public grid_test::GridJob {
protected:
    std::string stored_mesh() const { return folder_.path("job_output/job_initialmesh.xfr"); }

    // A fresh mesh of the run on the run's domain, as the grid stage imports into it.
    static StageOwner<CompMesh> fresh_mesh(PDEData& run) {
        const CompMesh& meshed = *run.comp_mesh;
        StageOwner<CompMesh> mesh = make_run_mesh(run.context_slot);
        mesh->domain = meshed.domain;
        mesh->curvegrid = meshed.curvegrid;
        mesh->curveall = meshed.curveall;
        mesh->set_basis(meshed.dim, meshed.order, meshed.gorder);
        return mesh;
    }
};

// The generated mesh of each layered domain is stored by the grid stage; the reader's
// mesh and the mesh imported from it are that mesh, entity by entity, and the imported
// one passes the checks of a generated one once its coefficients are numbered.
TEST_F(Transfer3dRead, TheStoredMeshOfALayeredRunReadsAndImportsAsGenerated) {
    struct Case {
        const char* what;
        std::string descriptor;
        bool curved;
    } cases[] = {
        {"a box of one layer", layered("  NGRID = 5\n", "z = 0, 1", kSquare), false},
        {"a box of two layers", layered("  NGRID = 5\n  ORDER = 3\n", "z = 0, 0.5, 1", kSquare), false},
        {"a disk of curved cells", layered("  NGRID = 5\n  ORDER = 2\n  CURVEGRID = ON\n", "z = 0, 1", kDisk), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(run_job(c.descriptor, [&](PDEData& run) {
            ASSERT_EQ(grid_test::grid_stage(run), "");
            const CompMesh& generated = *run.comp_mesh;
            ASSERT_EQ(generated.curved, c.curved);
            int warped = 0;
            for (int l = 1; l <= generated.nlegs; ++l) warped += (generated.legflags[l] & LegFlag::WARPED) ? 1 : 0;
            EXPECT_EQ(warped > 0, c.curved) << "warped legs";
            Transfer reader(run.context_slot, &run);
            try {
                ASSERT_TRUE(reader.open(stored_mesh()));
            } catch (...) {
                FAIL() << reader.message();
            }
            EXPECT_EQ(reader.ndim, 3);
            EXPECT_EQ(static_cast<int>(reader.facedata.size()), generated.domain->faces.count());
            expect_same_mesh(generated, *reader.mesh, "read");
            expect_same_borders(generated, *reader.mesh);

            StageOwner<CompMesh> imported = fresh_mesh(run);
            ASSERT_TRUE(MeshImport::importmesh(*imported, reader, true));
            expect_same_mesh(generated, *imported, "imported");
            expect_same_borders(generated, *imported);
            int boxed = 0;
            for (int r = 1; r <= imported->borders.length(); ++r) boxed += imported->borders[r].count() > 0 ? 1 : 0;
            EXPECT_GT(boxed, 0) << "border lists";
            EXPECT_GE(imported->boxes.count(), imported->borders.length()) << "their border boxes";
            imported->build_coefficients();
            EXPECT_EQ(imported->check_mesh("IMPORTED", 319), nullptr);
            EXPECT_EQ(imported->coefficient_total(), generated.coefficient_total());
        }));
        EXPECT_EQ(grid_test::work_error(), "");
    }
}

// The mesh of another domain, or of the same domain with its tables changed, is refused
// with the short message of the first difference; untrapped, the target is left empty.
TEST_F(Transfer3dRead, AStoredMeshOfAnotherLayeredDomainIsRefused) {
    struct Case {
        const char* what;
        const char* block;
        int field;   // of the block's first row, 0 its number
        const char* message;
    } cases[] = {
        {"a face of another surface", " FACES {", 6, "Face Layers Differ"},
        {"a face of another shape", " FACES {", 5, "Face Layers Differ"},
        {"an edge of another layer", " EDGES {", 6, "Edge Layers Differ"},
        {"an edge of another surface", " EDGES {", 5, "Edge Layers Differ"},
    };
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 0.5, 1", kSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        const std::string text = test_support::read_file(stored_mesh());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string path = folder_.write("edited.xfr", with_fields(text, c.block, {{c.field, "9"}}));
            Transfer reader(run.context_slot, &run);
            try {
                ASSERT_TRUE(reader.open(path));
            } catch (...) {
                FAIL() << reader.message();
            }
            StageOwner<CompMesh> target = fresh_mesh(run);
            EXPECT_FALSE(MeshImport::importmesh(*target, reader, false));
            EXPECT_EQ(target->nnodes + target->ncells + target->nsides + target->nlegs, 0);
            StageOwner<CompMesh> trapped = fresh_mesh(run);
            try {
                MeshImport::importmesh(*trapped, reader, true);
                ADD_FAILURE() << "imported";
            } catch (const RTException& e) {
                EXPECT_EQ(std::string(e.message()),
                          std::string(c.message) +
                              "\nTransferred mesh does not match local domain!\n(Boundary descriptions must match "
                              "exactly.)");
            }
        }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// A box of the mesh tests with names on its faces, written by the export the grid stage
// uses: the reader takes every face row back, each name with its quotes as it was.
TEST_F(Transfer3dRead, FaceRowsAndQuotedFaceNamesReadBackAsWritten) {
    const char* const names[] = {"", "top", "a\"b", "\"", "it's \\ \"x\"", "two  blanks"};
    auto box = tet_test::box_domain();
    for (int f = 1; f <= 6; ++f) box->faces[f].name.assign_text(names[f - 1], 0);
    box->faces[6].layer = 2;
    box->faces[6].spaces.push(1);
    box->faces[6].spaces.push(2);
    std::string path;
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n", "z = 0, 1", kSquare), [&](PDEData& run) {
        StageOwner<CompMesh> mesh = make_run_mesh(run.context_slot);
        mesh->domain = box.get();
        tet_test::make_linked_grid(*mesh, box.get(), 1);
        mesh->build_coefficients();
        run.comp_mesh = std::move(mesh);
        run.plain_domain = box.get();
        DataExport dump(plot_kind::restart, &run);
        dump.file_name.assign_text("faces.xfr", 0);
        EXPECT_TRUE(dump.transfer_export(*run.evaluator));
        Transfer reader(nullptr, nullptr);
        try {
            ASSERT_TRUE(reader.open(folder_.path("job_output/faces.xfr")));
        } catch (...) {
            FAIL() << reader.message();
        }
        ASSERT_EQ(reader.facedata.size(), 6u);
        for (int f = 1; f <= 6; ++f) {
            SCOPED_TRACE("face " + std::to_string(f));
            const Face& face = box->faces[f];
            const size_t i = static_cast<size_t>(f - 1);
            EXPECT_EQ(reader.facenames[i], names[f - 1]);
            EXPECT_EQ(reader.facedata[i], (std::vector<int>{face.base, face.lreg, face.rreg, face.image, face.shape,
                                                            face.layer, face.alive, face.jump}));
            EXPECT_EQ(reader.facespace[i], std::vector<int>(face.spaces.begin(), face.spaces.end()));
        }
        EXPECT_EQ(reader.mesh->ncells, 6);
        EXPECT_EQ(reader.mesh->nlegs, 19);
    }));
    EXPECT_EQ(grid_test::work_error(), "");
}

// Damaged leg rows and cell leg columns, and legs in a plane file, are refused with the
// reader's messages.
TEST_F(Transfer3dRead, DamagedLegRowsAreRefused) {
    std::string text;
    ASSERT_TRUE(run_job(layered("  NGRID = 3\n", "z = 0, 1", kSquare), [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        text = test_support::read_file(stored_mesh());
    }));
    ASSERT_FALSE(text.empty());
    // A plane file of no nodes whose first data block is one leg.
    const std::string plane_legs =
        " Calydor v800 Transfer File\n 2 DIMENSIONS\n X\n Y\n 4 BASIS tri3\n 3 CELLDOF\n 4 XBASIS tri3\n"
        " 1 MATERIALS\n 1 NGRID\n 0 MESHDOF\n 0 VARIABLES\n 1 LEGS 0 {}\n 1 0 0\n0 ENDFILE\n";
    struct Case {
        const char* what;
        std::string file;
        const char* message;
    } cases[] = {
        {"a leg numbered out of turn", with_fields(text, " LEGS ", {{0, "2"}}), "Leg Misnumbered"},
        {"a cell without its first leg", with_fields(text, " CELLS {", {{10, "0"}}), "Illegal Zero leg link"},
        {"a cell's leg beyond the legs", with_fields(text, " CELLS {", {{11, "999999"}}), "CELLS leg link 999999 out of range"},
        {"a leg on a face the domain lacks", with_fields(text, " LEGS ", {{1, "48"}, {2, "999"}}), "LEGS boundary id 999"},
        {"a leg flag that is no leg kind", with_fields(text, " LEGS ", {{1, "160"}}), "LEGS kind 10"},
        {"legs in a file of two dimensions", plane_legs, "LEGS block in a file of 2 dimensions"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder_.write("damaged.xfr", c.file);
        Transfer reader(nullptr, nullptr);
        bool refused = false;
        try {
            reader.open(path);
        } catch (...) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_NE(reader.message().find(c.message), std::string::npos) << reader.message();
        EXPECT_EQ(reader.message().rfind("Invalid Transfer File\n '", 0), 0u) << reader.message();
    }
}

// A quadratic stored on a quadratic tetrahedral mesh, read by the TRANSFER input of
// another layered run on another mesh of the box: the imported field is the quadratic at
// points all over the box, on the stored cells' faces and legs too, as exactly as the
// stored digits allow.
TEST_F(Transfer3dRead, AFieldStoredOnATetrahedralMeshIsReadAtPoints) {
    const std::string exact = "1 + x^2 + 2*y^2 + 3*z^2 - x*z";
    auto value = [](const DPoint3& p) { return 1 + p.x * p.x + 2 * p.y * p.y + 3 * p.z * p.z - p.x * p.z; };
    ASSERT_TRUE(run_job(layered("  NGRID = 4\n  ORDER = 2\n", "z = 0, 1", kSquare, "  w = " + exact + "\n"),
                        [&](PDEData& run) {
                            ASSERT_EQ(grid_test::grid_stage(run), "");
                            fit_fixture::BoundEvaluator bound(run);
                            DataExport out(plot_kind::transfer, &run);
                            out.file_name.assign_text("w.xfr", 0);
                            out.function_labels.push_text("w");
                            out.functions.push(Tree::copy_tree(fit_fixture::definition(run, "w")));
                            EXPECT_TRUE(out.transfer_export(bound.e));
                        }));
    ASSERT_EQ(grid_test::work_error(), "");
    const std::string stored = test_support::read_file(folder_.path("job_output/w.xfr"));
    ASSERT_NE(stored.find("\n 1 VARIABLES\n w\n"), std::string::npos) << "a field item";
    ASSERT_NE(stored.find(" COEFFICIENTS 1\n"), std::string::npos);

    const std::string reading =
        layered("  NGRID = 3\n", "z = 0, 1", kSquare, "  TRANSFER('job_output/w.xfr', w0)\n  v = w0\n");
    int points = 0;
    double worst = 0;
    ASSERT_TRUE(run_job(reading, [&](PDEData& run) {
        ASSERT_EQ(grid_test::grid_stage(run), "");
        ASSERT_EQ(run.transfers.size(), 1u);
        EXPECT_EQ(run.transfers[0]->ndim, 3);
        fit_fixture::BoundEvaluator bound(run);
        const Tree* v = fit_fixture::definition(run, "v");
        // A 5 x 5 x 4 lattice, from the box's corner to its far faces.
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 4; ++k) {
                    const DPoint3 p{i / 4.0, j / 4.0, k / 3.0 * 0.999 + 0.0005};
                    bound.e.unload_cell();
                    const double got = bound.e.eval_root_p3(v, p);
                    worst = std::max(worst, std::fabs(got - value(p)));
                    ++points;
                }
    }));
    EXPECT_EQ(grid_test::work_error(), "");
    EXPECT_EQ(points, 100);
    // The file keeps ten decimals of each node position and coefficient: 5e-11 at most
    // in each, times a gradient of at most 6 here.
    EXPECT_LT(worst, 1e-9);
}

}  // namespace
