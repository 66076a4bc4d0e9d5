// MeshImport: a stored mesh, as a Transfer reader read it, rebuilt inside the run's
// computational mesh in place of a generated one. The stored mesh must have been made
// for exactly the run's domain (same joints, edges, faces and regions in the same order,
// the same arcs), and for a restart from the stored initial mesh with the same gridding
// controls; everything that is not a plain copy is compared first.
//
//     if (MeshImport::importmesh(mesh, reader, trap)) ...   // the mesh is the stored one
//
// Every comparison fails through abort_import: with trap set as a parse error at the
// statement that named the file ("<short message>\nTransferred mesh does not match local
// domain!\n..."), otherwise as a log line and a false result with the target emptied.
// A 1D or 2D mesh with periodic or contact boundaries ends with the ties its generation
// gave it; a 3D mesh with such boundaries is refused.
#pragma once

#include "baselib/containers/integer_vectors.h"
#include "baselib/runtime/text_loc.h"

class CompMesh;
class HistoryPlot;
class PDEData;
class Transfer;

namespace MeshImport {

// The mesh generators' first step: the mesh a TRANSFERMESH, TRANSFERMESHTIME or RESTART
// names (a failure is the parse error "Mesh Import Failed\n", in 3D without the line
// end), else the stored initial mesh while AUTOMESH is on, imported into a scratch mesh
// and taken over only whole (a failure logs "Mesh Import Failed\n", forgets the stored
// mesh and returns false).
// True when the mesh was imported; false: generate it.
bool import_run_mesh(CompMesh& mesh);
// The stored mesh of source into target, which the caller made empty for the run's
// dimension; true on success.
bool importmesh(CompMesh& target, Transfer& source, bool trap);
// The stored NGRID, ZCURVATURE, FLAGS and mesh controls against the run's.
bool check_automesh_header(CompMesh& target, const Transfer& source, bool trap);
// The stored joints, edges, faces and regions against the target's domain.
bool check_import_domain(CompMesh& target, const Transfer& source, bool trap);
// Each stored entity in order; the maps carry stored numbers to local ones.
bool import_nodes(CompMesh& target, const Transfer& source, bool trap, LVector& node_map);
void import_sides(CompMesh& target, const Transfer& source, const LVector& node_map, LVector& side_map);
void import_legs(CompMesh& target, const Transfer& source, const LVector& node_map, LVector& leg_map);
bool import_cells(CompMesh& target, const Transfer& source, bool trap, const LVector& node_map,
                  const LVector& side_map, const LVector& leg_map, LVector& cell_map);
// The bulges of the sides (2D) or legs (3D).
void import_bulge(CompMesh& target, const Transfer& source, const LVector& side_map, const LVector& leg_map);
// The per-region border lists; false when the stored mesh has none.
bool import_bscale(CompMesh& target, const Transfer& source, bool trap, const LVector& node_map);
// The stored sample times and the stored series of every history plot that has a twin;
// the others start at the stored TIME with zeros for the earlier samples.
void import_histories(PDEData& run, const Transfer& source);
bool match_history(HistoryPlot& plot, const Transfer& source);
// The single failure path: a parse error at place with trap set, else the log line,
// the target's counts zeroed and false.
bool abort_import(CompMesh& target, const TextLoc& place, const char* message, bool trap);

}  // namespace MeshImport
