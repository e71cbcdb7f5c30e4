#pragma once

// Two-dimensional gradient noise: the improved three-dimensional noise evaluated in
// the plane z = 0, mirrored about both axes. Pure; safe on any thread.

class PerlinNoise
{
public:
    // Values lie in about -1..1; 0 at whole-number coordinates; repeats every 256 units.
    static float Noise(float x, float y);
};
