/*
 * Assembles package descriptions in memory, and the seed function serialises three of them to
 * bytes. The colour-fill graph is the base of every seed, either extended or joined with another,
 * so a change to its inputs reaches them all. Outputs refer to inputs by UID, not by position.
 */
#include "Tools/SubstanceWriter/SubstancePackageWriter.h"

namespace
{
    SubstanceKitFormat::Input PackageInput(uint32_t uid, uint8_t type, const char* identifier, float a, float b, float c, float d)
    {
        SubstanceKitFormat::Input input;
        input.uid = uid;
        input.type = type;
        input.identifier = identifier;
        input.defaults[0] = a;
        input.defaults[1] = b;
        input.defaults[2] = c;
        input.defaults[3] = d;
        return input;
    }
}

SubstanceKitFormat::Package MakeColourFillPackage(const std::string& graphName, int log2Size, int outputCount)
{
    SubstanceKitFormat::Graph graph;
    graph.name = graphName;
    graph.log2Width = graph.log2Height = uint8_t(log2Size);
    // The defaults are exponents, not pixels: a log2Size of 3 means 8 by 8.
    graph.inputs.push_back(PackageInput(kSubstanceWriterOutputSizeUID, 8, "$outputsize", float(log2Size), float(log2Size), 0, 0));
    graph.inputs.push_back(PackageInput(kSubstanceWriterRandomSeedUID, 4, "$randomseed", 0, 0, 0, 0));
    graph.inputs.push_back(PackageInput(kSubstanceWriterColourUID, 3, "colour", 1, 1, 1, 1));
    for (int i = 0; i < outputCount; ++i)
    {
        SubstanceKitFormat::Output output;
        output.uid = uint32_t(kSubstanceWriterFirstOutputUID + i);
        output.generator = SubstanceKitFormat::kGeneratorFill;
        // The fill colour follows the input with this UID, which must be among the graph's inputs.
        output.a.inputUID = kSubstanceWriterColourUID;
        graph.outputs.push_back(output);
    }
    SubstanceKitFormat::Package package;
    package.graphs.push_back(graph);
    return package;
}

std::vector<std::vector<unsigned char> > MakeSubstancePackageSeeds()
{
    std::vector<std::vector<unsigned char> > seeds;
    seeds.push_back(SubstanceKitFormat::WritePackage(MakeColourFillPackage("fill", 3, 2)));
    // Starts with no outputs, so the loop can number its own from the first output UID without
    // duplicates.
    SubstanceKitFormat::Package mixed = MakeColourFillPackage("mixed", 4, 0);
    // UID 4 is the next one free after the three inputs of the base graph, and the image output
    // below refers to it.
    mixed.graphs[0].inputs.push_back(PackageInput(4, 5, "image", 0, 0, 0, 0));
    for (int generator = 0; generator < SubstanceKitFormat::kGeneratorCount; ++generator)
    {
        SubstanceKitFormat::Output output;
        output.uid = uint32_t(kSubstanceWriterFirstOutputUID + generator);
        output.generator = uint8_t(generator);
        output.a.inputUID = kSubstanceWriterColourUID;
        output.b.constant[0] = 0.25f;
        output.parameter = uint32_t(generator + 1);
        output.imageInputUID = generator == SubstanceKitFormat::kGeneratorImage ? 4 : 0;
        output.imageFormat = uint8_t(generator == SubstanceKitFormat::kGeneratorImage ? 12 : 0);
        mixed.graphs[0].outputs.push_back(output);
    }
    seeds.push_back(SubstanceKitFormat::WritePackage(mixed));
    SubstanceKitFormat::Package two = MakeColourFillPackage("first", 2, 1);
    // Both graphs use the same input and output UIDs, so a UID alone does not identify an output
    // in this package.
    two.graphs.push_back(MakeColourFillPackage("second", 1, 1).graphs[0]);
    seeds.push_back(SubstanceKitFormat::WritePackage(two));
    return seeds;
}

