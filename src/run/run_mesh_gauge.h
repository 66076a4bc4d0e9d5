// RunMeshGauge: the gauge the run hands to its mesh, so that the mesh's long passes
// (refinement, reconnection, basis conversion, import) show their caption and count on
// the job's progress gauge. It forwards to the front end's job window services; the
// batch program answers them with nothing and prints its own progress dots.
#pragma once

#include "geometry/mesh/comp_mesh.h"

class PDEData;

class RunMeshGauge : public MeshGauge {
public:
    explicit RunMeshGauge(PDEData& run) : run_(run) {}
    void start(const char* caption, int maximum) override;
    void increment(int step) override;
    void update(int value) override;
    void idle() override;

private:
    PDEData& run_;
};
