// OBJData: the model as read, and what the meshing steps keep of it.
#include "baselib/runtime/thread_table.h"
#include "baselib/runtime/trace_stack.h"
#include "geometry/meshgen/node_front3d.h"
#include "output/transfer/obj_import.h"
#include "output/transfer/obj_point_index.h"
#include "run/pde_data.h"

OBJData::OBJData(PDEData* owner) : run(owner), thread(owner ? owner->slot_index : -1) {
    vertices.set_name("objvertices");
    vertex_nodes.set_name("objvertexnodes");
}

OBJData::~OBJData() {
    TRACE_OWNED("ReadOBJ::~OBJData", thread);
    fronts.clear();
}

FrontMesh& OBJData::front_mesh(int region) { return *fronts[static_cast<size_t>(region) - 1]->front; }
