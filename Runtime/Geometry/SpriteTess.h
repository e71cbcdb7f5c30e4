#pragma once

// A small tessellator interface for sprite meshes over the system's polygon
// tessellator: contours in, separate triangles out. Vertices are returned as
// pairs of floats; each element is three vertex indices.

struct TESStesselator;

enum { TESS_WINDING_ODD = 0, TESS_WINDING_NONZERO = 1 };
enum { TESS_POLYGONS = 0 };

TESStesselator* tessNewTess(void* allocator);
void tessDeleteTess(TESStesselator* tess);
// size coordinates per vertex (2 or 3), stride bytes between vertices.
void tessAddContour(TESStesselator* tess, int size, const void* pointer, int stride, int count);
// Only triangles (polySize 3) of 2D input are made; false when the tessellator failed.
bool tessTesselate(TESStesselator* tess, int windingRule, int elementType, int polySize, int vertexSize, const float* normal);
int tessGetVertexCount(const TESStesselator* tess);
const float* tessGetVertices(const TESStesselator* tess);
int tessGetElementCount(const TESStesselator* tess);
const int* tessGetElements(const TESStesselator* tess);
