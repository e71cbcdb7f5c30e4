#pragma once

// What is done to a LOD group from outside its own registration: its bounds taken from
// its renderers, and one level forced for every camera.

class LODGroup;
class MinMaxAABB;

// The bounds of the group's renderers in the group's local space; empty without any.
void GetLODGroupAABB(MinMaxAABB& out, const LODGroup& group);
// The reference point and size from those bounds; (0, 0, 0) and 1 when there are none.
void CalculateLODGroupBoundingBox(LODGroup& group);
// A negative level returns the group to automatic selection.
void ForceLODLevel(const LODGroup& group, int level);
