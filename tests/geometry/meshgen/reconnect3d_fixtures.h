// Tetrahedral meshes for the reconnection tests: a two-layer box whose upper layer has
// another material, meshed by the grid stage in a job with every reconnection operator
// on, and a snapshot of every entity row that a refused operator must leave as it was.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/reconnect_codes.h"
#include "geometry/meshgen/grid_job_fixture.h"
#include "run/pde_data.h"
#include "run/run_stages.h"

namespace reconnect3d_test {

// The box (0,1)^3 of two layers split at z = 0.5, u fixed on the bottom.
inline std::string two_layer_box(const std::string& select) {
    return "TITLE 'box'\nCOORDINATES cartesian3\nSELECT\n" + select +
           "VARIABLES\n  u\nDEFINITIONS\n  k = 1\nEQUATIONS\n  div(k*grad(u)) = 0\nEXTRUSION\n"
           "  SURFACE 'bottom' z = 0\n  LAYER 'lower'\n  SURFACE 'middle' z = 0.5\n  LAYER 'upper'\n"
           "  SURFACE 'top' z = 1\nBOUNDARIES\n  SURFACE 'bottom' VALUE(u) = 0\n  REGION 1\n"
           "    LAYER 'upper' k = 5\n    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n";
}

inline const char* const kEveryOperator = "  RECONNECT(SWAP, SPLIT, INSERT, PURGE, RECENTER)\n";

// The grid stage's mesh with the run's region switches and the reconnection data the
// driver prepares.
inline CompMesh& prepared_mesh(PDEData& run, std::string& stopped) {
    stopped = grid_test::grid_stage(run);
    Control::reconnection_lists(run);
    CompMesh& mesh = *run.comp_mesh;
    mesh.prepare_reconnect_3d(*run.evaluator);
    mesh.prepare_cells_3d(*run.evaluator);
    return mesh;
}

inline bool live_cell(const CoreMesh& mesh, int c) { return (mesh.cellflags[c] & CellFlag::LIVE) != 0; }
inline bool live_node(const CoreMesh& mesh, int n) { return (mesh.nodeflags[n] & NodeFlag::LIVE) != 0; }
inline bool live_leg(const CoreMesh& mesh, int g) { return (mesh.legflags[g] & LegFlag::LIVE) != 0; }

inline double volume(const CoreMesh& mesh, int c) {
    return CoreMesh::tet_volume(mesh.pos[mesh.nodix(c, 1)], mesh.pos[mesh.nodix(c, 2)], mesh.pos[mesh.nodix(c, 3)],
                                mesh.pos[mesh.nodix(c, 4)]);
}

inline double total_volume(const CoreMesh& mesh) {
    double sum = 0;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live_cell(mesh, c)) sum += volume(mesh, c);
    return sum;
}

inline double smallest_volume(const CoreMesh& mesh) {
    double least = 1e300;
    for (int c = 1; c <= mesh.ncells; ++c)
        if (live_cell(mesh, c)) least = std::min(least, volume(mesh, c));
    return least;
}

// Every row of the mesh's nodes, cells, sides and legs: their links, kinds, flags and
// boundary ids. A refused operator may leave dead rows beyond the counts it recorded.
struct Snapshot {
    explicit Snapshot(const CompMesh& mesh) {
        for (int n = 1; n <= mesh.nnodes; ++n) rows[0].push_back(node_row(mesh, n));
        for (int c = 1; c <= mesh.ncells; ++c) rows[1].push_back(cell_row(mesh, c));
        for (int s = 1; s <= mesh.nsides; ++s) rows[2].push_back(side_row(mesh, s));
        for (int g = 1; g <= mesh.nlegs; ++g) rows[3].push_back(leg_row(mesh, g));
    }
    static std::string node_row(const CompMesh& m, int n) {
        char at[96];
        std::snprintf(at, sizeof at, "%.17g %.17g %.17g", m.pos[n].x, m.pos[n].y, m.pos[n].z);
        std::string r = "node " + std::to_string(n) + ": " + at + " flags " + std::to_string(m.nodeflags[n]) + " kind " +
                        std::to_string(m.nodekind[n]) + " id " + std::to_string(m.nbdid[n]) + " cells";
        for (int c : m.nodecells[n]) r += " " + std::to_string(c);
        return r;
    }
    static std::string cell_row(const CompMesh& m, int c) {
        std::string r = "cell " + std::to_string(c) + ": flags " + std::to_string(m.cellflags[c]) + " region " +
                        std::to_string(m.cellreg[c]) + " mat " + std::to_string(m.cellmat[c]);
        for (int k = 1; k <= 4; ++k)
            r += " v" + std::to_string(m.nodix(c, k)) + " n" + std::to_string(m.nabor(c, k)) + " s" +
                 std::to_string(m.sidix(c, k));
        for (int k = 1; k <= 6; ++k) r += " l" + std::to_string(m.legix(c, k));
        return r;
    }
    static std::string side_row(const CompMesh& m, int s) {
        return "side " + std::to_string(s) + ": " + std::to_string(m.sidecells(s, 1)) + " " +
               std::to_string(m.sidecells(s, 2)) + " flags " + std::to_string(m.sideflags[s]) + " kind " +
               std::to_string(m.sidekind[s]) + " id " + std::to_string(m.sbdid[s]);
    }
    static std::string leg_row(const CompMesh& m, int g) {
        std::string r = "leg " + std::to_string(g) + ": flags " + std::to_string(m.legflags[g]) + " kind " +
                        std::to_string(m.legkind[g]) + " id " + std::to_string(m.lbdid[g]) + " cells";
        for (int c : m.legcells[g]) r += " " + std::to_string(c);
        return r;
    }
    // The first row that differs, "" when none does: rows beyond the recorded counts
    // must be dead (their text then starts with a zero flag).
    std::string difference(const CompMesh& mesh) const {
        const Snapshot now(mesh);
        const char* const kinds[4] = {"node", "cell", "side", "leg"};
        for (int k = 0; k < 4; ++k) {
            const auto& was = rows[k];
            const auto& is = now.rows[k];
            for (size_t i = 0; i < was.size(); ++i)
                if (i >= is.size() || is[i] != was[i]) return was[i] + "\n  now: " + (i < is.size() ? is[i] : "gone");
            for (size_t i = was.size(); i < is.size(); ++i)
                if (made_live(mesh, k, static_cast<int>(i) + 1)) return std::string(kinds[k]) + " made and left live: " + is[i];
        }
        return "";
    }
    static bool made_live(const CompMesh& mesh, int kind, int e) {
        switch (kind) {
            case 0: return live_node(mesh, e);
            case 1: return live_cell(mesh, e);
            case 2: return (mesh.sideflags[e] & SideFlag::LIVE) != 0;
            default: return live_leg(mesh, e);
        }
    }
    std::vector<std::string> rows[4];
};

}  // namespace reconnect3d_test
