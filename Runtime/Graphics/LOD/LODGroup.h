/*
 * Holds the settings from which LODGroupManager computes a group's entry: the level list, the fade
 * mode, the reference point and the size. UpdateLODGroupParameters of the manager reads the levels
 * and fade settings through the getters and keeps its own derived distances, so an edit here
 * changes what is shown only after that entry is computed again. The manager index ties the two
 * together, and the manager reports a new one when it moves the entry.
 */
#pragma once

// Switches a set of renderers between levels of detail. The group never selects a level
// itself: it registers its reference point and size with the LOD group manager, which
// picks levels per camera, and marks its renderers' scene entries with its index and the
// levels each renderer belongs to, so that culling hides the ones not shown.

#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/dynamic_array.h"

class Renderer;

class LODGroup : public Orlim::Component
{
    ORLIM_DECLARE_OBJECT_CLASS(LODGroup, Orlim::Component, 205)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    // With kFadeModeNone levels switch hard. kFadeModeCrossFade lets levels fade into their
    // neighbours, while kFadeModeSpeedTree keeps such fades for the last levels and gives the
    // earlier ones a position within their range.
    enum LODFadeMode { kFadeModeNone = 0, kFadeModeCrossFade = 1, kFadeModeSpeedTree = 2 };

    struct LODRenderer
    {
        PPtr<Renderer> renderer;
        static const char* GetTypeString() { return "LODRenderer"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(renderer, "renderer"); }
    };

    struct LOD
    {
        // The share of the view height at which this level ends. Heights have to fall from level
        // to level, because the manager takes the first level whose end has not been passed.
        float screenRelativeHeight = 0.0f;
        // A fraction of the height gap to the previous level, with 1 taken as the height before
        // level 0. It is read only when fades are not animated.
        float fadeTransitionWidth = 0.0f;
        std::vector<LODRenderer> renderers;
        static const char* GetTypeString() { return "LOD"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
        }
    };

    // The level record of stored groups of version 1, whose fade mode sat in each level.
    struct LODStruct50
    {
        float screenRelativeHeight = 0.0f;
        int fadeMode = 0;
        float fadeTransitionWidth = 0.0f;
        std::vector<LODRenderer> renderers;
        static const char* GetTypeString() { return "LODStruct50"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
            transfer.Transfer(fadeMode, "fadeMode");
            transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
            transfer.Transfer(renderers, "renderers");
        }
    };

    typedef std::vector<LOD> LODArray;

    LODGroup(MemLabelId label, ObjectCreationMode mode);
    ~LODGroup() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Orlim::DeactivateOperation operation) override;

    void Create();
    void Cleanup();
    void UpdateEnabledState(bool active);
    void SyncLODGroupManager();

    void SetLocalReferencePoint(const Vector3f& point);
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetSize(float size);
    float GetSize() const { return m_Size; }
    void SetLODArray(const LODArray& lods);
    const LODArray& GetLODArray() const { return m_LODs; }
    int GetLODCount() const { return int(m_LODs.size()); }
    // The index is not checked; keep it from 0 to GetLODCount() - 1.
    const LOD& GetLOD(int index) const { return m_LODs[index]; }
    int GetFadeMode() const { return m_FadeMode; }
    // Only stores the mode. The manager's entry keeps the fade data worked out from the old mode
    // until UpdateLODGroupParameters runs for it.
    void SetFadeMode(int mode) { m_FadeMode = mode; }
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate) { m_AnimateCrossFading = animate; }
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const { return GetWorldSpaceScale() * m_Size; }
    int GetLODGroupManagerIndex() const { return m_LODGroupManagerIndex; }

    void OnTransformChanged(int changeMask);
    void RegisterCachedRenderers();
    // The renderers of all LODs, in LOD order.
    const dynamic_array<Renderer*>& GetCachedRenderers() const { return m_CachedRenderers; }
    void ClearCachedRenderers();
    void RemoveFromCachedRenderers(Renderer* renderer);
    void GetLODGroupIndexAndMask(const Renderer* renderer, unsigned& index, unsigned& mask) const;
    // The manager's RemoveLODGroup calls this on the group in the last entry, just before that
    // entry moves to newIndex. When the removed entry is itself the last, the group is told its
    // own index.
    void NotifyLODGroupManagerIndexChange(int newIndex);
    void UpgradeFrom50Asset(const std::vector<LODStruct50>& old);

private:
    void Unregister();
    bool IsGameObjectActive() const;

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int m_FadeMode;
    bool m_AnimateCrossFading;
    LODArray m_LODs;
    int m_LODGroupManagerIndex;
    bool m_Enabled;
    dynamic_array<Renderer*> m_CachedRenderers;
};
