#pragma once

// The path-query scenario shared by the navigation benchmark and its anchor, so that
// both search the same polygons between the same points: a square of tiles, each
// covered by quads of equal size at height 0, and query end points drawn from one
// standard generator.

#include <chrono>
#include <random>
#include <vector>

struct NavMeshPathScenario
{
    int tilesPerSide = 32;
    int quadsPerTile = 2;
    float tileSize = 4.0f;
    int queries = 10000;
    unsigned seed = 5;
    int maxNodes = 4096;

    float Extent() const { return tilesPerSide * tileSize; }

    // Start and end of every query, x and z interleaved: x0, z0, x1, z1 per query.
    std::vector<float> EndPoints() const
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(0.1f, Extent() - 0.1f);
        std::vector<float> points(size_t(queries) * 4);
        for (float& p : points)
            p = coordinate(random);
        return points;
    }
};

struct NavMeshPathFigures
{
    double microsecondsPerQuery = 0;
    int complete = 0;
    long corners = 0;
    long expandedNodes = 0; // search iterations over all queries: how much the heuristic prunes
};

// Times every query of the scenario. search (start, end, complete out) returns the
// corner count of the straight path, 0 when no path was found.
template<class SearchFunction>
NavMeshPathFigures TimePathQueries(const NavMeshPathScenario& scenario, SearchFunction search)
{
    const std::vector<float> points = scenario.EndPoints();
    NavMeshPathFigures figures;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < scenario.queries; ++i)
    {
        const float a[3] = { points[size_t(i) * 4 + 0], 0.0f, points[size_t(i) * 4 + 1] };
        const float b[3] = { points[size_t(i) * 4 + 2], 0.0f, points[size_t(i) * 4 + 3] };
        bool complete = false;
        figures.corners += search(a, b, complete);
        figures.complete += complete ? 1 : 0;
    }
    figures.microsecondsPerQuery =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / scenario.queries;
    return figures;
}
