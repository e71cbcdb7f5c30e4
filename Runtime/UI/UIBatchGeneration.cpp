#include "Runtime/UI/UIBatchGeneration.h"
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/TextRendering/UIVertex.h"
#include "Runtime/UI/CanvasData.h"
#include "Runtime/UI/UIBatchSorting.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace UI
{
namespace
{
    const int kMaxBatchVertices = 65535;
    const int kBatchMeshHideFlags = 61;
    // Position, normal, colour, both texture coordinates and tangent: the UIVertex layout.
    const uint32_t kBatchMeshChannels = 0x9f;
    // Up to 12 instructions are sorted on the stack.
    const size_t kStackSortBytes = 2000;
    const size_t kStackSortCount = kStackSortBytes / sizeof(UIInstruction);

    int DrawnVertexCount(const UIInstruction& instruction)
    {
        return instruction.vertices != nullptr && instruction.vertexCount > 0 ? instruction.vertexCount : 0;
    }

    void EnsureMesh(BatchOutput& output)
    {
        if (output.mesh != nullptr)
            return;
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        mesh->Reset();
        mesh->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        mesh->SetHideFlags(kBatchMeshHideFlags);
        mesh->SetName("BatchedMesh");
        mesh->SetBufferLabel(kGfxBufferLabelInternal);
        output.mesh = mesh;
    }

    void ClearSubBatches(BatchOutput& output)
    {
        for (MaterialPropertyBlock* block : output.propertyBlocks)
            if (block != nullptr)
                ORLIM_DELETE(block, kMemRenderer);
        output.propertyBlocks.clear();
        output.materials.clear();
        output.nestedFlags.clear();
    }

    // The interleaved stream must be the UIVertex bytes: one copy per vertex, no gathering.
    bool HasUIVertexLayout(const VertexData& data)
    {
        const int channels[] = { kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor, kShaderChannelTexCoord0,
                                 kShaderChannelTexCoord1, kShaderChannelTangent };
        const size_t offsets[] = { offsetof(UIVertex, position), offsetof(UIVertex, normal), offsetof(UIVertex, color),
                                   offsetof(UIVertex, uv0), offsetof(UIVertex, uv1), offsetof(UIVertex, tangent) };
        const uint8_t* base = data.GetChannelDataPtr(kShaderChannelVertex);
        for (int i = 0; i < 6; ++i)
        {
            const uint8_t* channel = data.GetChannelDataPtr(channels[i]);
            if (channel == nullptr || size_t(channel - base) != offsets[i] || data.GetChannelStride(channels[i]) != sizeof(UIVertex))
                return false;
        }
        return true;
    }

    struct ColorBake
    {
        bool linear;
        bool swizzle;
        float byteToUnit[256];  // a colour byte as the shader sees it: /255, to linear when asked
        float alphaToUnit[256]; // an alpha byte / 255, never converted
    };

    void InitColorBake(ColorBake& bake)
    {
        bake.linear = GetActiveColorSpace() == kLinearColorSpace;
        bake.swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
        for (int i = 0; i < 256; ++i)
        {
            const float unit = i / 255.0f;
            bake.byteToUnit[i] = bake.linear ? GammaToLinearSpace(unit) : unit;
            bake.alphaToUnit[i] = unit;
        }
    }

    uint8_t ToByte(float value)
    {
        // NaN and out-of-range products land inside 0..255.
        const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
        return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
    }

    // Writes the instruction's vertices at out; returns their min and max position.
    void BakeInstruction(const UIInstruction& instruction, float quantisedAlpha, const ColorBake& bake, UIVertex* out, MinMaxAABB& range)
    {
        ColorRGBAf factor = instruction.color;
        if (bake.linear)
            factor = GammaToLinearSpace(factor);
        factor.a = instruction.color.a * quantisedAlpha * instruction.inheritedAlpha;

        const Matrix4x4f& m = instruction.transform;
        // Normals and tangents take the rotation only: the upper 3x3 over the first column's length.
        float n[9] = { m.Get(0, 0), m.Get(0, 1), m.Get(0, 2), m.Get(1, 0), m.Get(1, 1), m.Get(1, 2), m.Get(2, 0), m.Get(2, 1), m.Get(2, 2) };
        const float scale = std::sqrt(n[0] * n[0] + n[3] * n[3] + n[6] * n[6]);
        if (scale > 1e-6f)
        {
            const float inverse = 1.0f / scale;
            for (float& value : n)
                value *= inverse;
        }

        const int count = DrawnVertexCount(instruction);
        const UIVertex* in = instruction.vertices;
        Vector3f lo = range.GetMin(), hi = range.GetMax();
        for (int v = 0; v < count; ++v)
        {
            // Read whole, write whole: the stores cannot alias the source then.
            const UIVertex src = in[v];
            UIVertex dst;
            dst.position = m.MultiplyPoint3(src.position);
            const Vector3f& sn = src.normal;
            dst.normal = Vector3f(n[0] * sn.x + n[1] * sn.y + n[2] * sn.z, n[3] * sn.x + n[4] * sn.y + n[5] * sn.z, n[6] * sn.x + n[7] * sn.y + n[8] * sn.z);
            const Vector4f& st = src.tangent;
            dst.tangent = Vector4f(n[0] * st.x + n[1] * st.y + n[2] * st.z, n[3] * st.x + n[4] * st.y + n[5] * st.z, n[6] * st.x + n[7] * st.y + n[8] * st.z, st.w);
            dst.uv0 = src.uv0;
            dst.uv1 = src.uv1;
            const uint8_t r = ToByte(bake.byteToUnit[src.color.r] * factor.r);
            const uint8_t g = ToByte(bake.byteToUnit[src.color.g] * factor.g);
            const uint8_t b = ToByte(bake.byteToUnit[src.color.b] * factor.b);
            const uint8_t a = ToByte(bake.alphaToUnit[src.color.a] * factor.a);
            dst.color = bake.swizzle ? ColorRGBA32(b, g, r, a) : ColorRGBA32(r, g, b, a);
            lo = Min(lo, dst.position);
            hi = Max(hi, dst.position);
            out[v] = dst;
        }
        range = MinMaxAABB(lo, hi);
    }

    AABB BoxOf(const MinMaxAABB& range, bool any)
    {
        return any ? AABB(range) : AABB::zero;
    }
}

AABB BatchOutput::GetMeshBounds() const
{
    return mesh != nullptr ? mesh->GetBounds() : AABB::zero;
}

const UIInstruction* PrepareBatchData(const UIInstruction* first, const UIInstruction* end, BatchInstructions& run)
{
    run.first = first;
    run.count = 1;
    if (first->isNestedCanvas)
    {
        run.vertexCount = 0;
        run.isBatch = false;
        return first + 1;
    }
    run.isBatch = true;
    // 64-bit: no count of script vertices may wrap the total past the 65535 check.
    int64_t vertices = DrawnVertexCount(*first);
    const UIInstruction* next = first + 1;
    for (; next != end && !next->isNestedCanvas && next->material == first->material && next->texture == first->texture; ++next)
    {
        vertices += DrawnVertexCount(*next);
        ++run.count;
    }
    run.vertexCount = static_cast<int>(std::min<int64_t>(vertices, INT_MAX));
    return next;
}

void PrepareBatches(const UIInstruction* first, const UIInstruction* end, BatchRuns& runs)
{
    runs.clear();
    while (first != end)
    {
        BatchInstructions run;
        first = PrepareBatchData(first, end, run);
        runs.push_back(run);
    }
}

void GenerateInternalBatch(const BatchInstructions* runs, BatchOutput& output, uint32_t runCount, float canvasAlpha)
{
    ClearSubBatches(output);
    EnsureMesh(output);
    Mesh& mesh = *output.mesh;

    int64_t total = 0;
    for (uint32_t i = 0; i < runCount; ++i)
        total += runs[i].vertexCount;
    if (total > kMaxBatchVertices)
    {
        ErrorString(Format("Canvas element contains more than %d vertices. This is not supported", kMaxBatchVertices));
        mesh.Clear(true);
        mesh.SetSubMeshCount(0, false);
        mesh.SetBounds(AABB::zero);
        mesh.SetChannelsDirty(kBatchMeshChannels, true);
        return;
    }
    const uint32_t vertexCount = static_cast<uint32_t>(total);

    mesh.ResizeVertices(vertexCount, kBatchMeshChannels);
    const bool swizzle = gGraphicsCaps.needsToSwizzleVertexColors;
    mesh.SetVertexColorsSwizzled(swizzle);
    VertexData& data = mesh.GetVertexDataWritable();
    if (vertexCount > 0 && !HasUIVertexLayout(data))
    {
        AssertMsg(false, "Batch mesh vertices are not laid out as UI vertices");
        mesh.Clear(true);
        return;
    }
    UIVertex* vertices = vertexCount > 0 ? reinterpret_cast<UIVertex*>(data.GetChannelDataPtr(kShaderChannelVertex)) : nullptr;

    // Each run indexes its own whole quads; a remainder of fewer than 4 vertices draws nothing.
    mesh.SetSubMeshCount(0, false);
    mesh.SetSubMeshCount(runCount, false);
    for (uint32_t i = 0; i < runCount; ++i)
        mesh.SetIndicesComplex(nullptr, size_t(runs[i].vertexCount / 4) * 6, i, kPrimitiveTriangles, kSetIndicesNoCopy | kSetIndicesKeepBounds);

    const int alphaByte = static_cast<int>(std::floor((canvasAlpha > 0.0f ? std::min(canvasAlpha, 1e6f) : 0.0f) * 255.0f + 0.5f)) & 0xFF;
    const float quantisedAlpha = alphaByte / 255.0f;
    ColorBake bake;
    InitColorBake(bake);

    uint16_t* indices = reinterpret_cast<uint16_t*>(mesh.GetIndexBufferWritable().data());
    MinMaxAABB all;
    uint32_t position = 0;
    for (uint32_t i = 0; i < runCount; ++i)
    {
        const BatchInstructions& run = runs[i];
        MinMaxAABB range;
        if (run.isBatch)
        {
            uint32_t written = 0;
            for (int k = 0; k < run.count; ++k)
            {
                const UIInstruction& instruction = run.first[k];
                BakeInstruction(instruction, quantisedAlpha, bake, vertices + position + written, range);
                written += DrawnVertexCount(instruction);
            }
            uint16_t* out = indices + mesh.GetSubMesh(i).firstByte / 2;
            for (int q = 0; q < run.vertexCount / 4; ++q, out += 6)
            {
                const uint16_t v = static_cast<uint16_t>(position + q * 4);
                out[0] = v; out[1] = v + 1; out[2] = v + 2;
                out[3] = v + 2; out[4] = v + 3; out[5] = v;
            }
            position += run.vertexCount;
        }
        const bool wroteAny = run.isBatch && run.vertexCount > 0;
        if (wroteAny)
            all.Encapsulate(range);
        mesh.UpdateSubMeshVertexRange(i);
        mesh.SetBounds(i, BoxOf(range, wroteAny));
    }
    mesh.SetBounds(BoxOf(all, vertexCount > 0));
    mesh.SetChannelsDirty(kBatchMeshChannels, true);

    const Techne::FastPropertyName mainTex("_MainTex");
    for (uint32_t i = 0; i < runCount; ++i)
    {
        const BatchInstructions& run = runs[i];
        MaterialPropertyBlock* block = nullptr;
        if (run.isBatch)
        {
            Object* object = PPtrDereference(run.first->texture);
            if (object != nullptr && object->Is<Texture>())
            {
                const Texture& texture = *static_cast<Texture*>(object);
                block = ORLIM_NEW(MaterialPropertyBlock, kMemRenderer)(kMemRenderer);
                block->AddPropertyTexture(mainTex, texture.GetDimension(), texture.GetTextureID());
            }
        }
        output.materials.push_back(run.isBatch ? run.first->material : 0);
        output.propertyBlocks.push_back(block);
        output.nestedFlags.push_back(run.isBatch ? 0 : 1);
    }
}

void DestroyBatchOutput(BatchOutputMap& outputs)
{
    for (BatchOutputMap::value_type& entry : outputs)
    {
        BatchOutput& output = entry.second;
        if (output.mesh != nullptr)
            DestroySingleObject(output.mesh);
        output.mesh = nullptr;
        ClearSubBatches(output);
        output.materials.shrink_to_fit();
        output.propertyBlocks.shrink_to_fit();
        output.nestedFlags.shrink_to_fit();
    }
}

void CreateBatchOutput(const UIInstruction* instructions, uint32_t count, float canvasAlpha, BatchOutputMap& outputs)
{
    DestroyBatchOutput(outputs);

    UIInstruction stackSorted[kStackSortCount];
    dynamic_array<UIInstruction> heapSorted(kMemTempAlloc);
    UIInstruction* sorted = stackSorted;
    if (count > kStackSortCount)
    {
        heapSorted.resize_uninitialized(count);
        sorted = heapSorted.data();
    }
    const uint32_t n = SortForBatching(instructions, count, sorted);

    BatchRuns runs(kMemTempAlloc);
    PrepareBatches(sorted, sorted + n, runs);

    uint32_t key = 0;
    EnsureMesh(outputs[key]);
    int64_t total = 0;
    uint32_t firstRun = 0;
    for (uint32_t r = 0; r < runs.size(); ++r)
    {
        total += runs[r].vertexCount;
        if (total <= kMaxBatchVertices)
            continue;
        // This run no longer fits: the runs before it fill the current output.
        GenerateInternalBatch(runs.data() + firstRun, outputs[key], r - firstRun, canvasAlpha);
        ++key;
        EnsureMesh(outputs[key]);
        total = runs[r].vertexCount;
        firstRun = r;
    }
    if (!runs.empty())
        GenerateInternalBatch(runs.data() + firstRun, outputs[key], static_cast<uint32_t>(runs.size()) - firstRun, canvasAlpha);
}
}
