// OBJData and ReadOBJ: a Wavefront OBJ surface model as the domain of a 3D run. Each
// object name of the model ("o" lines) becomes a region with the material set of that
// name, each group name ("g" lines) a domain face with the boundary-condition set of
// that name; the model's triangles (larger faces split about their centre) are the
// shells of the regions, and the 3D front fills each region's volume.
//
//     OBJData data(&run);                                    // IMPORT OBJ, at parse time
//     if (!ReadOBJ::read_obj(data, "part.obj", &run, place)) ...   // a warning
//     mesh.obj_mesh();                                       // the grid stage
//
// The starter-script pair (read_group_names, write_script) serves the desktop's open and
// drop commands. The meshing steps run in the order of CompMesh::obj_mesh; the step
// that gives the run mesh its domain edges is build_edges (elsewhere named build_loops).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "baselib/containers/integer_vectors.h"
#include "baselib/containers/point_vectors.h"
#include "baselib/runtime/bstring.h"
#include "baselib/runtime/bstring_vector.h"
#include "baselib/runtime/text_loc.h"
#include "output/transfer/obj_point_index.h"

class PDEData;
class CompMesh;
class FrontMesh;
class NodeFront3d;

// One run of faces of the model, with the names in force when it ended.
struct OBJFaceList {
    std::vector<std::array<int, 3>> triangles;   // 1-based vertex numbers
    BString object;
    BString group;
};

class OBJData {
public:
    explicit OBJData(PDEData* run);
    ~OBJData();
    OBJData(const OBJData&) = delete;
    OBJData& operator=(const OBJData&) = delete;

    PDEData* run = nullptr;
    int16_t thread = -1;                  // the calling thread, for tracing
    TextLoc place;                        // the IMPORT OBJ statement
    DPoint3Vector vertices;               // "v" lines, then the centres of split faces
    std::vector<OBJFaceList> face_lists;
    BStringVector object_names;           // distinct, in order: object j is region j
    BStringVector group_names;            // distinct, in order: group i is face i

    // ---- meshing ----
    double tolerance = 0;                 // 1e-6 x the domain's largest extent
    // One front driver per region, each with its surface mesh; per front node the
    // faces it lies on.
    std::vector<std::unique_ptr<NodeFront3d>> fronts;
    std::vector<std::vector<std::vector<int>>> front_node_faces;
    std::vector<double> largest_scales;   // per region, of its front mesh
    // Per model vertex, its front-mesh node (of the region that met it last).
    LVector vertex_nodes;
    // Per node of the run mesh, the faces it lies on.
    std::vector<std::vector<int>> mesh_node_faces;
    // matches[i][j][t]: the triangle of region j's front mesh that coincides with
    // triangle t of region i's (0 when none); regions and triangles from 1.
    std::vector<std::vector<std::vector<int>>> matches;
    // The run mesh's nodes by position while the volume meshes are built; each front
    // mesh's nodes while the shells are refined.
    std::unique_ptr<ObjPointIndex> mesh_index;
    std::vector<ObjPointIndex> front_indexes;

    int region_count() const { return object_names.length(); }
    FrontMesh& front_mesh(int region);
};

namespace ReadOBJ {

// Reads the model: true when the file was read. A face with a vertex number out of
// range raises "OBJ face definition uses illegal vertex index\n". The run (may be null)
// shows the reading on its progress gauge.
bool read_obj(OBJData& data, const char* file_name, PDEData* run, const TextLoc& place);
// The distinct object and group names of the model at path: 0, or 1 when the file
// cannot be opened, a line has no word, or a "g" line has no name.
int read_group_names(const char* path, BStringVector& objects, BStringVector& groups);
// A starter descriptor at path for the model base.obj with those names: 0, or 1 when
// the file cannot be created.
int write_script(const char* path, const char* base, const BStringVector& objects, const BStringVector& groups);

// The meshing steps of the grid stage, in order.
bool build_regions(OBJData& data);
bool validate_import(OBJData& data);
void init_nodefronts(OBJData& data);
void build_frontmeshes(OBJData& data);
void refine_frontmeshes(OBJData& data);
void build_compmeshes(OBJData& data);
void build_edges(OBJData& data);

// Steps of the above.
void build_frontmesh(OBJData& data, int region);
void set_initial_scales(OBJData& data, int region);
void build_cellmatches(OBJData& data);
bool induce_scales(OBJData& data, int region);
void copy_match_scales(OBJData& data, int region);
void split_front_cell(OBJData& data, int region, int cell, int side);
void build_compmesh(OBJData& data, int region);

}  // namespace ReadOBJ

// Region r joins face f's pair of regions; a face that has two others already raises
// "\nToo many regions on face!\n".
class Domain;
void obj_join_face(Domain& domain, int face, int region);
