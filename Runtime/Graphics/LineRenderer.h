/*
 * Keeps a line's points in a vector beside its drawing parameters and the flag that says which
 * space the points are in. The inline getters read these members directly, while loading,
 * transform changes and drawing arrive through the overrides of Renderer.
 */
#pragma once

// A polyline drawn as a ribbon facing the camera, rebuilt through the dynamic vertex
// buffer at every draw. Its points are world positions or positions in its transform's
// space.

#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Graphics/Renderer.h"

class LineRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(LineRenderer, Renderer, 120)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // The allocator type carries the memory label, so the point storage is counted under
    // renderers.
    typedef std::vector<Vector3f, LabelledAllocator<Vector3f, kMemRendererId> > Positions;

    LineRenderer(MemLabelId label, ObjectCreationMode mode);
    ~LineRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    void SetVertexCount(int count);
    int GetVertexCount() const { return int(m_Positions.size()); }
    void SetPosition(int index, const Vector3f& position);
    // There is no bounds check, so index must lie in 0 to GetVertexCount() - 1. The reference
    // points into the vector and dies when its storage is reallocated.
    const Vector3f& GetPosition(int index) const { return m_Positions[index]; }
    void SetUseWorldSpace(bool world);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBA32& start, const ColorRGBA32& end);
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    bool m_UseWorldSpace;
    LineParameters m_Parameters;
    Positions m_Positions;
};
