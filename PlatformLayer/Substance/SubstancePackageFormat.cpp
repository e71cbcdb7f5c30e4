/*
 * Converts between the bytes of a package and the Package structure, in both directions. Reading
 * and writing walk the same nested order of graphs, their inputs and their outputs, so a change to
 * one side has to be mirrored in the other. The reader checks counts, sizes and generators as it
 * goes and accepts a package only if its bytes are used up exactly. UID references between outputs
 * and inputs are passed through without being resolved.
 */
#include "PlatformLayer/Substance/SubstancePackageFormat.h"

#include "PlatformLayer/Substance/SubstanceKitBytes.h"

namespace SubstanceKitFormat
{
    namespace
    {
        // Takes 20 bytes: the UID and four floats. The constant is present even when an input is
        // named, so the record length never varies.
        void ReadColour(SubstanceKitBytes::Reader& reader, ColourSource& colour)
        {
            colour.inputUID = reader.U32();
            for (float& c : colour.constant)
                c = reader.F32();
        }

        void WriteColour(SubstanceKitBytes::Writer& writer, const ColourSource& colour)
        {
            writer.U32(colour.inputUID);
            for (float c : colour.constant)
                writer.F32(c);
        }
    }

    bool ReadPackage(const unsigned char* data, size_t size, Package& package)
    {
        package.graphs.clear();
        if (data == nullptr)
            return false;
        SubstanceKitBytes::Reader reader(data, size);
        // The operands run left to right and each advances the reader, so the magic must be tested
        // before the version.
        if (reader.U32() != kPackageMagic || reader.U32() != kPackageVersion)
            return false;
        const uint32_t graphCount = reader.U32();
        // Counts are checked before their loops, so a corrupt one is refused before any element is
        // read: 256 graphs pass, 257 do not.
        if (graphCount > kMaxGraphs)
            return false;
        for (uint32_t g = 0; g < graphCount && !reader.Failed(); ++g)
        {
            Graph graph;
            graph.name = reader.String();
            graph.log2Width = reader.U8();
            graph.log2Height = reader.U8();
            // Sizes are exponents, so the largest accepted value, 11, means 2048 texels.
            if (graph.log2Width > kMaxLog2Size || graph.log2Height > kMaxLog2Size)
                return false;
            const uint32_t inputCount = reader.U32();
            if (inputCount > kMaxInputs)
                return false;
            for (uint32_t i = 0; i < inputCount && !reader.Failed(); ++i)
            {
                Input input;
                input.uid = reader.U32();
                input.type = reader.U8();
                input.identifier = reader.String();
                for (float& v : input.defaults)
                    v = reader.F32();
                graph.inputs.push_back(input);
            }
            const uint32_t outputCount = reader.U32();
            if (outputCount > kMaxOutputs)
                return false;
            for (uint32_t o = 0; o < outputCount && !reader.Failed(); ++o)
            {
                Output output;
                output.uid = reader.U32();
                output.generator = reader.U8();
                ReadColour(reader, output.a);
                ReadColour(reader, output.b);
                output.parameter = reader.U32();
                output.imageInputUID = reader.U32();
                output.imageFormat = reader.U8();
                if (output.generator >= kGeneratorCount)
                    return false;
                graph.outputs.push_back(output);
            }
            package.graphs.push_back(std::move(graph));
        }
        // The loops merely stop when the reader fails, so truncation is turned into an error here.
        // Bytes left after the last graph are an error as well.
        if (reader.Failed() || !reader.AtEnd())
        {
            package.graphs.clear();
            return false;
        }
        return true;
    }

    // Applies none of the limits ReadPackage enforces, so the caller must keep counts, sizes and
    // generators within them for the result to be readable. An empty package gives 12 bytes:
    // magic, version and a graph count of 0.
    std::vector<unsigned char> WritePackage(const Package& package)
    {
        SubstanceKitBytes::Writer writer;
        writer.U32(kPackageMagic);
        writer.U32(kPackageVersion);
        writer.U32(uint32_t(package.graphs.size()));
        for (const Graph& graph : package.graphs)
        {
            writer.String(graph.name);
            writer.U8(graph.log2Width);
            writer.U8(graph.log2Height);
            writer.U32(uint32_t(graph.inputs.size()));
            for (const Input& input : graph.inputs)
            {
                writer.U32(input.uid);
                writer.U8(input.type);
                writer.String(input.identifier);
                for (float v : input.defaults)
                    writer.F32(v);
            }
            writer.U32(uint32_t(graph.outputs.size()));
            for (const Output& output : graph.outputs)
            {
                writer.U32(output.uid);
                writer.U8(output.generator);
                WriteColour(writer, output.a);
                WriteColour(writer, output.b);
                writer.U32(output.parameter);
                writer.U32(output.imageInputUID);
                writer.U8(output.imageFormat);
            }
        }
        return std::move(writer.Bytes());
    }
}
