// 3D mesh scenes: the boundary faces of a tetrahedral mesh (or of the selected regions
// and layers), or the triangles of a surface mesh, turned into a FaceList scene and
// drawn, for the 3D GRID plot (deformed through its three coordinate expressions) and
// the whole-mesh GRID view.
#pragma once

#include <cstdint>
#include <vector>

#include "baselib/containers/byte_vectors.h"

class CoreMesh;
class CompMesh;
class Drawing;
class Evaluator;
class FaceList;
class Plot;
class PlotBase;
class TreeVector2;
struct ViewPoint;

namespace DoPlot {

// One boundary face of the scene: local face 1 to 4 of a tetrahedron (the face
// opposite that vertex).
struct SurfaceFace {
    int32_t cell = 0;
    uint8_t face = 0;
};

// The faces of the selected cells that border an unselected cell or the outside, in
// cell order. Regions and layers both given select the region records matching both
// (none matching: an empty list); one of them alone selects by it; neither the outer
// boundary.
void surface_list(const CoreMesh& mesh, std::vector<SurfaceFace>& list, const NVector& regions, const NVector& layers);

// The scene of a surface list: every node and every curved leg one scene point, mapped
// through the coordinate forms (per region) when map is set. Colours: white without
// colour; else the fixed colour above 0, or the region record (by_region) or material.
void map_plot_surface(CoreMesh& mesh, Drawing& drawing, FaceList& faces, const TreeVector2* forms,
                      const std::vector<SurfaceFace>& list, bool map, bool colour, bool by_region, int fixed_colour,
                      int colour_count, Evaluator& e);

// The scene of a triangle surface mesh, from its triangles.
void map_triangle_surface(CoreMesh& mesh, Drawing& drawing, FaceList& faces, bool colour, bool by_region,
                          int fixed_colour, int colour_count);

// Builds and draws the whole-mesh scene (a region and a layer of 0 select nothing);
// nothing is drawn with two scene points or fewer.
void show_3d_mesh(CompMesh& mesh, Drawing& drawing, ViewPoint& view, Evaluator& e, bool cartesian_names, bool colour,
                  bool by_region, int region, int layer, int colour_count, int fixed_colour, bool hide);

// The scene of a 3D GRID plot, kept with the plot for later redraws; false when the
// scene is empty.
bool show_3d_grid(CompMesh& mesh, Drawing& drawing, Plot& plot, PlotBase& base, const char* x_name,
                  const char* y_name, const char* z_name, Evaluator& e);

}  // namespace DoPlot
