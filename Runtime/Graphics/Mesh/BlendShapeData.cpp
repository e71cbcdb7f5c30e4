/*
 * Builds, checks, serializes and searches the sparse blend shape data of a mesh.
 * SetBlendShapeVertices turns dense per-vertex deltas into records at the end of one shared array
 * and notes the range in its frame; InitializeChannel then ties a run of frames to a name and its
 * hash. Since frames and channels refer to their data by index, data from elsewhere has to pass
 * IsValid before those ranges are followed.
 */
#include "Runtime/Graphics/Mesh/BlendShapeData.h"

#include <cstring>
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/HashFunctions.h"

namespace
{
    const float kBlendShapeDeltaEpsilon = 0.00001f;

    // Compares the length, not the components: (0.000006, 0.000006, 0) is about 0.0000085 long and
    // counts as no change. A delta that is not a number also fails the comparison.
    bool IsSignificant(const Vector3f& delta) { return Magnitude(delta) > kBlendShapeDeltaEpsilon; }
}

SharedBlendShapeData::SharedBlendShapeData() : ThreadSharedObject(kMemGeometry) {}

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void BlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    // The two bools leave the record at an uneven size, so the stream is padded before whatever
    // follows.
    transfer.Align();
}

template<class TransferFunction>
void BlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

// Emits the transfer code for the concrete transfer types here, which lets the template bodies
// stay out of the header.
ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeData)

bool BlendShapeData::IsValid(uint32_t vertexCount) const
{
    // Subtracting avoids a 32-bit wrap. With 10 vertices, firstVertex 8 and vertexCount
    // 0xFFFFFFFF, the sum would wrap to 7 and pass, while 10 - 8 = 2 rejects the count.
    for (const BlendShape& shape : shapes)
        if (shape.firstVertex > vertices.size() || shape.vertexCount > vertices.size() - shape.firstVertex)
            return false;
    // An empty channel may start right at the end: frameIndex equal to the shape count passes with
    // frameCount 0.
    for (const BlendShapeChannel& channel : channels)
        if (channel.frameIndex < 0 || channel.frameCount < 0 || size_t(channel.frameIndex) > shapes.size() ||
            size_t(channel.frameCount) > shapes.size() - size_t(channel.frameIndex))
            return false;
    if (fullWeights.size() > shapes.size())
        return false;
    // Looks at every record, including those that no frame covers.
    for (const BlendShapeVertex& v : vertices)
        if (v.index >= vertexCount)
            return false;
    return true;
}

// Recomputes both flags from the stored records. The range is read unchecked, so it has to lie
// inside vertices already.
void BlendShape::UpdateFlags(const BlendShapeVertices& vertices)
{
    hasNormals = false;
    hasTangents = false;
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const BlendShapeVertex& v = vertices[firstVertex + i];
        hasNormals = hasNormals || IsSignificant(v.normal);
        hasTangents = hasTangents || IsSignificant(v.tangent);
    }
}

uint32_t SetBlendShapeVertices(const std::vector<Vector3f>& deltaVertices, const std::vector<Vector3f>& deltaNormals,
                               const std::vector<Vector3f>& deltaTangents, BlendShapeVertices& vertices, BlendShape& frame)
{
    // The frame starts at the current end of the shared array, so earlier frames keep their
    // ranges.
    frame.firstVertex = uint32_t(vertices.size());
    frame.hasNormals = false;
    frame.hasTangents = false;
    if (vertices.capacity() < deltaVertices.size())
        vertices.reserve(deltaVertices.size());
    const Vector3f zero(0, 0, 0);
    for (size_t i = 0; i < deltaVertices.size(); ++i)
    {
        // Normals and tangents are optional, but a list that is not empty needs an entry for each
        // delta vertex.
        const Vector3f& normal = deltaNormals.empty() ? zero : deltaNormals[i];
        const Vector3f& tangent = deltaTangents.empty() ? zero : deltaTangents[i];
        const bool hasNormal = !deltaNormals.empty() && IsSignificant(normal);
        const bool hasTangent = !deltaTangents.empty() && IsSignificant(tangent);
        frame.hasNormals = frame.hasNormals || hasNormal;
        frame.hasTangents = frame.hasTangents || hasTangent;
        // A vertex is skipped only if all three deltas are negligible; once kept, its small deltas
        // are stored unchanged.
        if (!hasNormal && !hasTangent && !IsSignificant(deltaVertices[i]))
            continue;
        BlendShapeVertex record;
        record.vertex = deltaVertices[i];
        record.normal = normal;
        record.tangent = tangent;
        // Skipped vertices break the match between record position and mesh vertex, so each record
        // carries its own vertex number. If 10 records exist and only vertices 1 and 3 of 5 move,
        // the frame gets firstVertex 10, vertexCount 2 and indices 1 and 3.
        record.index = uint32_t(i);
        vertices.push_back(record);
    }
    frame.vertexCount = uint32_t(vertices.size()) - frame.firstVertex;
    return frame.vertexCount;
}

void InitializeChannel(const char* name, int frameIndex, int frameCount, BlendShapeChannel& channel)
{
    channel.name.assign(name, kMemGeometry);
    // The lookup by hash compares against this value, so it has to change together with the name.
    channel.nameHash = ComputeNameCRC32(name);
    channel.frameIndex = frameIndex;
    channel.frameCount = frameCount;
}

const char* GetChannelName(const BlendShapeData& data, int index)
{
    // A bad index and a channel without a name both give an empty string, never null.
    if (index < 0 || size_t(index) >= data.channels.size() || data.channels[index].name.c_str() == nullptr)
        return "";
    return data.channels[index].name.c_str();
}

// Linear search in which the first of several equal names wins; -1 means none. The name goes to
// strcmp and must not be null.
int GetChannelIndex(const BlendShapeData& data, const char* name)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
    {
        const char* channelName = data.channels[i].name.c_str();
        if (channelName != nullptr && strcmp(channelName, name) == 0)
            return int(i);
    }
    return -1;
}

// Compares hashes alone, so of two names with the same hash the earlier channel is returned.
int GetChannelIndex(const BlendShapeData& data, uint32_t nameHash)
{
    for (size_t i = 0; i < data.channels.size(); ++i)
        if (data.channels[i].nameHash == nameHash)
            return int(i);
    return -1;
}

void ClearBlendShapes(BlendShapeData& data)
{
    // Clearing alone would keep the capacity; shrinking afterwards gives the memory back.
    data.vertices.clear();
    data.vertices.shrink_to_fit();
    data.shapes.clear();
    data.shapes.shrink_to_fit();
    data.fullWeights.clear();
    data.fullWeights.shrink_to_fit();
    data.channels.clear();
}
