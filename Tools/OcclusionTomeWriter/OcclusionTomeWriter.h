#pragma once

// Writes occlusion data in the layout the platform's occlusion kit reads: objects with
// boxes and user IDs, cells with the objects visible from them, gates between two cells.

#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3.h"

struct OcclusionTomeDescription
{
    struct Box
    {
        Vector3f minimum;
        Vector3f maximum;
    };
    struct Object
    {
        int userID;
        Box bounds;
    };
    struct Cell
    {
        Box bounds;
        std::vector<uint32_t> visibleObjects;
    };
    struct Gate
    {
        int userID;
        uint32_t cellA;
        uint32_t cellB;
    };

    uint32_t version;
    std::vector<Object> objects;
    std::vector<Cell> cells;
    std::vector<Gate> gates;

    OcclusionTomeDescription();
};

std::vector<unsigned char> WriteOcclusionTome(const OcclusionTomeDescription& description);

// Cells along x, side by side, each [i * width, (i + 1) * width] and as high and deep as
// given; objects are placed in the cells listed, each visible from its own cell, with
// user IDs 0, 1, ...; gate i joins cell i and i + 1 with user ID objectCount + i.
OcclusionTomeDescription MakeCellRowTome(int cellCount, float width, float height, const std::vector<uint32_t>& objectCells,
                                         const std::vector<OcclusionTomeDescription::Box>& objectBoxes);
