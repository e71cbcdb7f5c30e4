#pragma once

// The navigation manager with a mesh written by the project's tile writer, a playing
// world, and game objects made with the engine's own creation calls.

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/AI/Internal/NavMeshManager.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/LogCapture.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace Orlim { class GameObject; }
class NavMeshData;
class Transform;

int CountLogged(const TestLogCapture& log, const std::string& text);

class NavComponentTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Tile (0, 0) and, 4 further along x, the island tile (2, 0): 4 wide, 2×2 quads, height 0.
    void Load(std::vector<NavTileDescription> tiles = { MakeQuadGridTile(0, 0, 4.0f, 2), MakeQuadGridTile(2, 0, 4.0f, 2) });
    void Unload();
    NavMeshManager& Manager() { return *GetNavMeshManager(); }
    Orlim::GameObject& Object(const char* name, const Vector3f& position, const Vector3f& scale = Vector3f(1, 1, 1));
    static Transform& TransformOf(Orlim::GameObject& object);
    // The manager's frame: links, then the crowd step and the transform write-back.
    void Frames(int count, float dt = 0.05f);

    bool m_WasPlaying = false;
    bool m_OwnManager = false;
    NavMeshData* m_Data = nullptr;
    std::vector<int> m_Objects;
};
