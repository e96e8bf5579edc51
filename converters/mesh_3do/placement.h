// Turning, scaling and moving the source mesh into integer file units.
#pragma once

#include <string>

#include "converters/mesh_3do/import_mesh.h"
#include "converters/mesh_3do/model.h"

struct Placement {
    std::string up = "y";      // source axis that becomes +y: x, y, z, -x, -y or -z
    double turnDegrees = 0;    // then a turn about the vertical axis, counter-clockwise seen from above
    double height = 0;         // then, if above 0, a uniform scale to this bounding-box height
    bool center = false;       // then, if set, the bounding box's centre is moved to centerAt
    double centerAt[3] = {0, 0, 0};
};

// True for the axis names Placement::up accepts.
bool isAxisName(const std::string& name);

// Places the positions and rounds them to the nearest integer. Returns false with a reason
// if a coordinate does not fit the file's 32-bit stored value.
bool placeMesh(const SourceMesh& mesh, const Placement& placement, Model& model, std::string& error);
