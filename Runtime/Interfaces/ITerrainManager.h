#pragma once

// The terrain module's services to the core.
// Null while the module is absent; the module sets it when it initialises and
// clears it when it cleans up.

class Object;
class Vector3f;

class ITerrainManager
{
public:
    virtual ~ITerrainManager() {}
    // The terrain height at the point's x/z plus the terrain position's y; false for an
    // object that is not terrain data or a point outside the terrain's rectangle.
    virtual bool GetInterpolatedHeight(const Object* terrainData, const Vector3f& terrainPosition, const Vector3f& point,
                                       float& height) = 0;
};

ITerrainManager* GetITerrainManager();
void SetITerrainManager(ITerrainManager* value);
