#pragma once

// A ribbon left behind a moving game object: each update that finds the object moved far
// enough records its position with the game time, points older than the trail time go,
// and the points, newest first with the head at the object, are drawn as a camera-facing
// strip coloured head to tail by five keys.

#include <list>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Graphics/Renderer.h"

class TrailRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(TrailRenderer, Renderer, 96)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    static const int kColorKeys = 5;
    typedef std::list<Vector3f, LabelledAllocator<Vector3f, kMemRendererId> > Positions;
    typedef std::list<float, LabelledAllocator<float, kMemRendererId> > Timestamps;

    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void TrailTransformChanged(int changeMask);

    float GetHalfMaxLineWidth() const;
    void SetTime(float seconds) { m_Time = seconds; }
    float GetTime() const { return m_Time; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    void SetWidths(float start, float end);
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    float GetStartWidth() const { return m_LineParameters.startWidth; }
    float GetEndWidth() const { return m_LineParameters.endWidth; }
    void SetStartWidth(float width) { m_LineParameters.startWidth = width; }
    void SetEndWidth(float width) { m_LineParameters.endWidth = width; }
    void SetColor(int key, const ColorRGBA32& color) { m_Colors[key] = color; }
    const Positions& GetPositions() const { return m_Positions; }
    const Timestamps& GetTimestamps() const { return m_Timestamps; }
    const MinMaxAABB& GetTrailBounds() const { return m_Bounds; }

private:
    bool m_WasMoved;
    bool m_HadPoints;
    Positions m_Positions;
    Timestamps m_Timestamps;
    MinMaxAABB m_Bounds;
    ColorRGBA32 m_Colors[kColorKeys];
    LineParameters m_LineParameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
};
