// Small meshes for the mesh-store tests: a concrete CoreMesh whose pause hook records the
// message and stops as a silent run does, builders for nodes and triangles, and the
// neighbour and side links of a triangle mesh found by brute force (the mesh's own
// linking operations are tested elsewhere).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "baselib/runtime/rt_exception.h"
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

// The fixture of two triangles on the unit square, (1,2,3) and (3,2,4).
inline void make_two_triangles(CoreMesh& mesh) {
    make_2d(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{1, 2, 3}, {3, 2, 4}});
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

inline std::vector<int> list_of(const LVector& v) { return std::vector<int>(v.begin(), v.end()); }
inline std::vector<int> row_of(const LMatrix& m, int i) {
    return std::vector<int>(m.row(i), m.row(i) + m.columns());
}

}  // namespace mesh_test
