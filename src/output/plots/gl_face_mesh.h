// The boundary surface of a 3D mesh as OpenGL records, for the GLCONTOUR and GLGRID
// panes (which turn the scene themselves): a face scene of the surface cells with a
// point at every corner and one at the middle of every mesh leg, shared by the faces
// that meet there; then every face split into four triangles through its side
// midpoints, with numbered vertices, the cell outlines and the box of the vertices.
//
//     DoPlot::ScenePlaces places;
//     DoPlot::map_plot_surface2(mesh, drawing, faces, list, x, y, z, by_region, count, e, places);
//     GlFaceMesh gl;
//     gl.build(faces, with_lines, [](int face, const DPoint3& at, bool corner) { ... });
//     if (gl.has_box) drawing.gl_box(gl.box);
//     drawing.gl_triangles(gl.vertices, gl.cells);
//     drawing.gl_lines(gl.lines);
#pragma once

#include <functional>
#include <vector>

#include "baselib/containers/dvector.h"
#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/numerics/points.h"
#include "output/plots/mesh_scene.h"

class CoreMesh;
class Drawing;
class Evaluator;
class FaceList;
struct Tree;

namespace DoPlot {

// Where each scene face and point came from: the computational cell of face f, and the
// physical place of each corner point and side point before any displacement (the place
// a value of the face's cell is taken at).
struct ScenePlaces {
    LVector cells;
    DPoint3Vector corner_at;
    DPoint3Vector side_at;
};

// The scene of a surface list for the OpenGL kinds: every face has its three corners and
// its three side points (side j opposite corner j: the leg's middle, bent on a curved
// leg), each mesh node and leg one point; the points are displaced to (X, Y, Z) of the
// cell's place when an X form is given. Faces are coloured by region record or material
// over colour_count colours, and the colours in use are listed in colour_set.
void map_plot_surface2(CoreMesh& mesh, Drawing& drawing, FaceList& faces, const std::vector<SurfaceFace>& list,
                       const Tree* x_form, const Tree* y_form, const Tree* z_form, bool by_region, int colour_count,
                       Evaluator& e, ScenePlaces& places);

}  // namespace DoPlot

// The OpenGL form of a face scene of six-point faces. Vertices are numbered from 1;
// vertices are shared between the faces of one colour only, so that a value may jump
// where two colours meet. Each mesh leg is outlined once, by two lines through its
// midpoint.
class GlFaceMesh {
public:
    // Called once for each new vertex, with the scene face, the undisplaced place of the
    // vertex and whether it is a corner; returns the vertex's fourth component (a value
    // or a colour). Faces are visited colour by colour, the faces of a colour in order.
    using VertexValue = std::function<float(int face, const DPoint3& at, bool corner)>;

    void build(const FaceList& faces, const DoPlot::ScenePlaces& places, bool with_lines, const VertexValue& value);

    SPoint4Vector vertices;
    LPoint3Vector cells;
    LPointVector lines;
    DRect3 box;             // of the vertices; meaningful when has_box
    bool has_box = false;   // false for an empty scene

private:
    void add_face(const FaceList& faces, const DoPlot::ScenePlaces& places, int f, bool with_lines,
                  const VertexValue& value);
    int vertex(const DPoint3& shown, const DPoint3& at, int face, bool corner, const VertexValue& value);

    // Per scene point and side point: its vertex under the current colour, valid while
    // its stamp equals the colour pass.
    std::vector<int> corner_vertex_, side_vertex_;
    std::vector<int> corner_stamp_, side_stamp_;
    std::vector<uint8_t> outlined_;
    int pass_ = 0;
};
