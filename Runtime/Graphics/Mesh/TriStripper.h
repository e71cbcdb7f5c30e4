#pragma once

// Triangle strips: strip k of n indices is the triangle (s[k], s[k+1], s[k+2]) for
// k = 0 .. n-3, its first two indices exchanged at odd k; a triangle with two equal
// indices only joins strip pieces and is no triangle.

#include <cstdint>
#include "Runtime/Utilities/dynamic_array.h"

int CountTrianglesInStrip(const uint16_t* strip, int count);
int CountTrianglesInStrip(const uint32_t* strip, int count);

// Appending forms grow the array by three indices per triangle.
void Destripify(const uint16_t* strip, int count, dynamic_array<uint16_t>& triangles);
void Destripify(const uint16_t* strip, int count, dynamic_array<uint32_t>& triangles);
void Destripify(const uint32_t* strip, int count, dynamic_array<uint32_t>& triangles);
// One strip for a 32-bit triangle list (the terrain's patches); false, with the strip
// empty, when the faces do not form one (an edge of three faces, no faces).
bool Stripify(const uint32_t* triangles, int count, dynamic_array<uint32_t>& strip);
// The triangles one after another in one strip, joined by degenerate triangles, each
// starting on an even place so that it keeps its winding. Never fails; longer than a
// strip Stripify finds.
void TrianglesToJoinedStrip(const uint32_t* triangles, int count, dynamic_array<uint32_t>& strip);

// Pointer forms write from the start; the destination holds three indices per triangle.
void Destripify(const uint32_t* strip, int count, uint32_t* triangles);
void Destripify(const uint16_t* strip, int count, uint32_t* triangles);
void Destripify(const uint16_t* strip, int count, uint16_t* triangles);
