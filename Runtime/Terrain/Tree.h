#pragma once

// The component of a tree placed as a game object. Just before its renderer draws, it
// writes the wind into the renderer's property block: the wind table of its wind asset,
// shared by every LOD level of the tree, or the plain "_Wind" force of the wind zones
// for a tree without one.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Terrain/SpeedTreeWind.h"

class SpeedTreeWindAsset;
struct SpeedTreeLocalWind;
class VezeVezozazuv;

class Tree : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(Tree, Orlim::Component, 193)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    Tree(MemLabelId label, ObjectCreationMode mode);
    ~Tree() override;

    static void InitializeClass();
    static void CleanupClass() {}

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    int CalculateSupportedMessages() override { return 16; }
    void WillDestroyComponent() override;

    void OnWillRenderObject();
    // True when the block it wrote has wind enabled.
    bool ComputeSpeedTreeWindProperties(SpeedTreeWindAsset& asset);

    PPtr<SpeedTreeWindAsset> GetSpeedTreeWindAsset() const { return m_SpeedTreeWindAsset; }
    void SetSpeedTreeWindAsset(PPtr<SpeedTreeWindAsset> asset) { m_SpeedTreeWindAsset = asset; }
    // Trees of this player carry no tree data: always null; a write is ignored.
    PPtr<VezeVezozazuv> GetTreeData() const { return PPtr<VezeVezozazuv>(); }
    void SetTreeData(PPtr<VezeVezozazuv>) {}
    // Whether the wind asset resolves to a live or loadable object.
    bool HasSpeedTreeWind() const;

    float GetLastWindUpdateTime() const { return m_LastWindUpdateTime; }
    const SpeedTreeWindTimes& GetWindTimes() const { return m_WindTimes; }
    SpeedTreeLocalWind* GetLocalWind() const { return m_LocalWind; }

private:
    PPtr<SpeedTreeWindAsset> m_SpeedTreeWindAsset;
    float m_LastWindUpdateTime;
    SpeedTreeLocalWind* m_LocalWind;
    SpeedTreeWindTimes m_WindTimes;
};
