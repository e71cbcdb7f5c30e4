// The anchor of Physics2DPyramidBenchmark: the pyramid in a bare world of the system's
// compiled Box2D. A program of its own, because the tree's Box2D has the same names.
// Prints the steps per second of each of the runs asked for, one per line.
#include <cstdio>
#include <cstdlib>
#include "Benchmarks/Anchors/Box2DPyramidScene.h"

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < runs; ++i)
        std::printf("%.3f\n", Box2DPyramidScene::BareWorldStepsPerSecond());
    return 0;
}
