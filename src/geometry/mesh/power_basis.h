// From values at the dof points of a field to the mesh's coefficient form, the
// hierarchical power form of the basis in which the solver keeps its own fields. The
// TRANSFER writer gathers each exported quantity at the dof point of every coefficient
// of one material's cells and converts them here, cell by cell, so that every node,
// side, leg and cell interior receives its coefficients exactly once.
#pragma once

#include "baselib/containers/dvector_nested.h"
#include "baselib/containers/integer_vectors.h"

class CompMesh;
class Element;

// upower takes the shape of nodal (same count, each member the same length) and gets
// the power-form coefficients of every live cell whose material is `material` (every
// live cell for a material of 0 or less). A coefficient shared by cells is decided by
// the first of them in cell order; later cells keep it fixed. Members of fewer than two
// values are skipped.
void convert_to_power_basis(CompMesh& mesh, Element& element, DVector2& upower, const DVector2& nodal,
                            int material);
// The same for the listed cells, in list order (the cells of one material, gathered once
// by a writer that converts every material).
void convert_cells_to_power_basis(CompMesh& mesh, Element& element, DVector2& upower, const DVector2& nodal,
                                  const LVector& cells);
