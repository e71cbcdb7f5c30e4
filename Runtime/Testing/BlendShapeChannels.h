#pragma once

// Gives a mesh named blend-shape channels of one empty frame each (full weight 100):
// enough for code that looks channels up or stores weights for them.

#include <initializer_list>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

inline void AddEmptyBlendShapeChannels(Mesh& mesh, std::initializer_list<const char*> names)
{
    BlendShapeData shapes;
    shapes.shapes.resize_initialized(names.size());
    shapes.channels.resize(names.size());
    int frame = 0;
    for (const char* name : names)
    {
        shapes.fullWeights.push_back(100.0f);
        InitializeChannel(name, frame, 1, shapes.channels[frame]);
        ++frame;
    }
    mesh.SwapBlendShapeData(shapes);
}
