#pragma once

// Kit packages made from descriptions, with the kit's own package writer: the colour-fill
// graph the procedural tests and benchmarks use, and the fuzz seeds.

#include <cstdint>
#include <string>
#include <vector>
#include "PlatformLayer/Substance/SubstancePackageFormat.h"

// Input UIDs of the packages made here.
enum
{
    kSubstanceWriterOutputSizeUID = 1,
    kSubstanceWriterRandomSeedUID = 2,
    kSubstanceWriterColourUID = 3,
    kSubstanceWriterFirstOutputUID = 100,
};

// One graph: "$outputsize" (log2 sizes), "$randomseed", an RGBA colour input and
// outputCount fill outputs of that colour, UIDs 100, 101, ...
SubstanceKitFormat::Package MakeColourFillPackage(const std::string& graphName, int log2Size, int outputCount);
// A fill graph, a graph with every generator, and a package of two graphs.
std::vector<std::vector<unsigned char> > MakeSubstancePackageSeeds();
