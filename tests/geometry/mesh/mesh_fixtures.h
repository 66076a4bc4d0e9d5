// Small meshes for the mesh-store tests: a concrete CoreMesh whose pause hook records the
// message and stops as a silent run does, builders for nodes and triangles, and the
// neighbour and side links of a triangle mesh found by brute force (the mesh's own
// linking operations are tested elsewhere).
#pragma once

#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
#include "geometry/mesh/comp_mesh.h"
#include "geometry/mesh/core_mesh.h"
#include "geometry/mesh/local_numbering.h"
#include "support/capture.h"

namespace mesh_test {

class TestMesh : public CoreMesh {
public:
    explicit TestMesh(const std::unique_ptr<PDEData>* run = nullptr) : CoreMesh(run) {}
    void pause_quit(const char* message, int) override {
        paused.push_back(message);
        if (stop_on_pause) {
            test_support::LogCapture quiet;
            throw RTException(message, stop_exec);
        }
    }
    std::vector<std::string> paused;
    bool stop_on_pause = true;
};

// Records what the mesh asks of its Element and Finder.
struct RecordingAttachments : MeshAttachments {
    void rebind_element(CoreMesh& mesh) override { rebound.push_back(mesh.ubasis); }
    void mark_finder_stale() override { ++stale; }
    std::vector<const BasisDesc*> rebound;
    int stale = 0;
};

inline void add_nodes(CoreMesh& mesh, std::initializer_list<DPoint3> points) {
    for (const DPoint3& p : points) mesh.new_node(p, 0);
}

inline void add_triangles(CoreMesh& mesh, std::initializer_list<std::vector<int>> cells, int region = 1) {
    for (const std::vector<int>& c : cells) mesh.new_cell2d(c[0], c[1], c[2], region);
}

// A 2D mesh (order 1) of the points and triangles.
inline void make_2d(CoreMesh& mesh, std::initializer_list<DPoint3> points, std::initializer_list<std::vector<int>> cells) {
    mesh.select_basis(2, 1, 0);
    add_nodes(mesh, points);
    add_triangles(mesh, cells);
}

// The neighbours across every triangle side, found by comparing the sides of all cells.
inline void link_nabors(CoreMesh& mesh) {
    namespace ln = local_numbering;
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) {
            int p = mesh.nodix(c, ln::kTriangleSide[k][0]);
            int q = mesh.nodix(c, ln::kTriangleSide[k][1]);
            mesh.nabor(c, k) = 0;
            for (int d = 1; d <= mesh.ncells; ++d)
                if (d != c && mesh.local_side2(d, q, p)) mesh.nabor(c, k) = d;
        }
    mesh.validnabors = true;
}

// One side entity per triangle side, shared by the two cells on it (slot 1 the first).
inline void build_sides(CoreMesh& mesh) {
    link_nabors(mesh);
    mesh.validsides = true;
    mesh.sidix.Resize(mesh.ncells, 3, mesh.maxcells);
    mesh.sidix.fill(0);
    for (int c = 1; c <= mesh.ncells; ++c)
        for (int k = 1; k <= 3; ++k) {
            if (mesh.sidix(c, k)) continue;
            int b = mesh.nabor(c, k);
            int s = mesh.new_side(c, b > 0 ? b : 0);
            mesh.sidix(c, k) = s;
            if (b > 0) mesh.sidix(b, mesh.nabor_slot(b, c)) = s;
        }
}

// A grid of nx by ny unit squares from the origin, two counter-clockwise triangles
// each, its interior nodes moved at random by up to `jitter` on each axis, with its
// neighbour links.
inline void make_grid(CoreMesh& mesh, int nx, int ny, double jitter, unsigned seed = 7) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shift(-jitter, jitter);
    mesh.select_basis(2, 1, 0);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) {
            bool inner = i > 0 && i < nx && j > 0 && j < ny;
            double dx = inner ? shift(random) : 0;
            double dy = inner ? shift(random) : 0;
            mesh.new_node({i + dx, j + dy, 0}, 0);
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            int a = j * (nx + 1) + i + 1;
            int b = a + 1;
            int c = a + nx + 1;
            int d = c + 1;
            mesh.new_cell2d(a, b, c, 1);
            mesh.new_cell2d(c, b, d, 1);
        }
    mesh.resolve_nabors2();
}

// The triangle (0,0),(1,0),(0,1) of a quadratic geometry (interpolation of the given
// order), marked curved, with the bulge of side 1 (from (1,0) to (0,1)) and its sides.
inline void make_curved_triangle(CoreMesh& mesh, const DPoint3& bulge, int order = 2) {
    mesh.select_basis(2, order, 2);
    add_nodes(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    add_triangles(mesh, {{1, 2, 3}});
    build_sides(mesh);
    mesh.cellflags[1] |= CellFlag::WARPED;
    mesh.bulge[mesh.sidix(1, 1)] = bulge;
}

// The fixture of two triangles on the unit square, (1,2,3) and (3,2,4).
inline void make_two_triangles(CoreMesh& mesh) {
    make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}});
}

// F2T as a computational mesh: the two triangles with their neighbours and their sides
// (reference nodes kept), the bases of the order, numbered.
inline void make_f2t(CompMesh& mesh, int order) {
    make_two_triangles(mesh);
    mesh.resolve_nabors2();
    mesh.build_side_lists(true);
    mesh.set_basis(2, order, 0);
    mesh.build_coefficients();
}

// The message of the RTException the call raises ("" when it returns), and what it logged.
template <class Call>
std::string raised_logging(Call call, std::string& logged) {
    test_support::LogCapture log;
    test_support::ErrorFileCapture errors;
    std::string message;
    try {
        call();
    } catch (const RTException& e) {
        message = e.message() ? e.message() : "";
    }
    logged = log.text();
    return message;
}

// Keeps the calling thread's job log quiet while in scope: the mesh's log lines go to
// the process log (which a LogCapture takes) and to the job log.
class JobLogSilence {
public:
    JobLogSilence() : context_(find_thread_context(-1)), saved_(context_->job_log) { context_->job_log = nullptr; }
    ~JobLogSilence() { context_->job_log = saved_; }

private:
    ThreadContext* context_;
    FILE* saved_;
};

inline std::vector<int> list_of(const LVector& v) { return std::vector<int>(v.begin(), v.end()); }
inline std::vector<int> row_of(const LMatrix& m, int i) {
    return std::vector<int>(m.row(i), m.row(i) + m.columns());
}

}  // namespace mesh_test
