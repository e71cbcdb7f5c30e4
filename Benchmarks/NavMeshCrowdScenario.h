#pragma once

// The crowd scenario shared by the crowd benchmark and its anchor: agents in a block
// on the west half of a square of quad tiles, each sent to the mirrored place on the
// east half, so that the whole block crosses through itself. Both run the same frames.

#include <cstdio>
#include <vector>
#include "Benchmarks/ProcessorAffinity.h"

struct NavMeshCrowdScenario
{
    int tilesPerSide = 16;
    int quadsPerTile = 2;
    float tileSize = 4.0f;
    int agents = 1000;
    float radius = 0.3f;
    float maxSpeed = 3.5f;
    float maxAcceleration = 8.0f;
    float dt = 0.05f;
    int warmupFrames = 20;
    int frames = 400;

    float Extent() const { return tilesPerSide * tileSize; }

    // Start x, z and target x, z of every agent.
    std::vector<float> Placements() const
    {
        std::vector<float> placements;
        const int columns = 25;
        const int rows = (agents + columns - 1) / columns;
        for (int i = 0; i < agents; ++i)
        {
            const float x = 2.0f + float(i % columns) * 1.1f;
            const float z = 2.0f + float(i / columns) * (Extent() - 4.0f) / float(rows);
            placements.insert(placements.end(), { x, z, Extent() - x, Extent() - z });
        }
        return placements;
    }
};

// Runs the Detour crowd anchor on the scenario: its milliseconds per update and how many
// agents ended within 1 of their target. False when the anchor is not built.
inline bool RunCrowdAnchor(const NavMeshCrowdScenario& s, double& msPerUpdate, int& near)
{
#ifdef ORLIM_DETOUR_CROWD_ANCHOR
    char command[512];
    std::snprintf(command, sizeof(command), "'%s' %d %d %d", ORLIM_DETOUR_CROWD_ANCHOR, s.tilesPerSide, s.agents, s.frames);
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr)
        return false;
    const int read = std::fscanf(pipe, "%lf %d", &msPerUpdate, &near);
    return pclose(pipe) == 0 && read == 2;
#else
    (void)s;
    (void)msPerUpdate;
    (void)near;
    return false;
#endif
}
