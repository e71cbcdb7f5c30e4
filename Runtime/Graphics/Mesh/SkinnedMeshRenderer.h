#pragma once

// Draws a mesh deformed by bones and blend shapes. The bones are the transforms of
// m_Bones or, with none, the skeleton of an ancestor animator. Renderers a camera saw
// wait in the visible queue; once per frame the queue is skinned into each renderer's
// own vertex buffer (worker jobs, or the GPU where it can), and a renderer drawn before
// that skins itself first. Main thread only, apart from the jobs it schedules.

#include <cstdint>
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/dynamic_array.h"

class Mesh;
class MinMaxAABB;
class SharedMeshData;
class VertexBuffer;
class GPUSkinPoseBuffer;
class GfxDevice;
struct GeometryJobInstruction;
struct SkinMeshInfo;
namespace Orlim { class Cloth; }

// What the animation module's skin-matrix function is given; it frees the record.
struct CalculateSkinMatricesTask
{
    Object* animator;
    const uint16_t* boneIndices;
    int rootIndex;
    int boneCount;
    // With shared data the root inverse and the bind poses are applied; it is released.
    SharedMeshData* sharedMeshData;
    Matrix4x4f* outMatrices;
};
typedef void CalculateAnimatorSkinMatricesFunc(void* task, unsigned index);
// Installed by the animation module; null without it.
extern CalculateAnimatorSkinMatricesFunc* gCalculateAnimatorSkinMatricesFunc;

class SkinnedMeshRenderer : public Renderer
{
    ORLIM_DECLARE_OBJECT_CLASS(SkinnedMeshRenderer, Renderer, 137)
    ORLIM_DECLARE_SERIALIZE_OVERRIDES
public:
    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateNonCloth = 1,
    };
    enum PrepareFlags
    {
        kPrepareKeepVertexBuffer = 1,
        kPrepareIntoClothVertices = 2,
        kPrepareAllowGPU = 8,
    };

    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    void Deactivate(Orlim::DeactivateOperation operation) override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    uint32_t GetMeshIDSmall() const override;

    // Mesh and bones.
    void Setup(Mesh* mesh, const dynamic_array<PPtr<Transform> >& bones);
    void SetMesh(Mesh* mesh);
    Mesh* GetMesh() const;
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();
    void SetBones(const dynamic_array<PPtr<Transform> >& bones);
    const dynamic_array<PPtr<Transform> >& GetBones() const { return m_Bones; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetQuality(int quality) { m_Quality = quality; }
    int GetQuality() const { return m_Quality; }
    int GetBonesPerVertexCount() const;
    void SetUpdateWhenOffscreen(bool update);
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    int GetBindposeCount() const;
    void SetCloth(Orlim::Cloth* cloth) { m_Cloth = cloth; }
    Orlim::Cloth* GetCloth() const { return m_Cloth; }

    // Blend shapes.
    float GetBlendShapeWeight(uint32_t index) const;
    void SetBlendShapeWeight(uint32_t index, float weight);
    int GetValidBlendShapeWeightCount() const;

    // Bones and bounds.
    Transform& GetActualRootBone();
    Transform& GetActualRootBoneFromAnyThread();
    Object* GetAnimator();
    const dynamic_array<uint16_t>& GetOptBones();
    dynamic_array<uint16_t>& GetOptBonesWritable();
    void CreateCachedAnimatorBinding();
    void ClearCachedAnimatorBinding();
    static void AnimatorModifiedCallback(void* userData, Object* sender, int eventCode);
    bool CalculateAnimatedPoses(Matrix4x4f* poses, int count);
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* poses, int count);
    bool CalculateBoneBasedBounds(const Matrix4x4f* poses, int count, MinMaxAABB& bounds);
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& bounds);
    void SetLocalAABB(const AABB& bounds);
    void GetSkinnedMeshLocalAABB(AABB& bounds);
    const AABB& GetStoredLocalAABB() const { return m_AABB; }
    bool GetDirtyAABB() const { return m_DirtyAABB; }

    // Visibility.
    void BecameVisible();
    void BecameInvisible();
    void UpdateVisibleSkinnedMeshQueue(bool active);
    bool IsInVisibleQueue() const { return m_ActiveNode.IsInList(); }
    bool NeedsImmediateSkin() const { return m_NeedsImmediateSkin; }

    // Skinning.
    static void UpdateAllSkinnedMeshes(UpdateType type, dynamic_array<SkinnedMeshRenderer*>* prepared);
    static void UploadCloths(const dynamic_array<SkinnedMeshRenderer*>& renderers);
    SkinMeshInfo* PrepareSkinCommon(int flags, JobBatchDispatcher* dispatcher);
    SkinMeshInfo* PrepareSkin(int flags, JobBatchDispatcher* dispatcher);
    bool DoesQualifyForGPUSkinning() const;
    CalculateSkinMatricesTask* CreateSkinMatricesTask(Matrix4x4f* out, int count, bool applyBindPoses);
    bool CalculateSkinningMatrices(const Matrix4x4f& base, Matrix4x4f* out, int count);
    void SkinMesh(SkinMeshInfo* info, bool lastGPURenderer, GfxDevice& device, GeometryJobInstruction* instructions, int& count);
    bool SkinMeshImmediate();
    void EndCurrentSkinningInstance();
    void UpdateClothData();
    void ReadSkinningDataForCloth(const SkinMeshInfo& info, bool readBack);
    void BakeMesh(Mesh& target);
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    uint32_t GetSkinJobID() const { return m_SkinJobID; }

    // Device loss.
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();

    void DidDeleteMesh();

    // The bones per vertex of the quality level ("blendWeights"); the quality settings
    // register the query at start-up, without them the answer is 1.
    typedef int QualityBlendWeightsFunc();
    static void SetQualityBlendWeightsQuery(QualityBlendWeightsFunc* query);

private:
    JobFence m_SkinMatricesFence;
    uint32_t m_SkinJobID;
    PPtr<Mesh> m_Mesh;
    Mesh* m_CachedMesh;
    dynamic_array<PPtr<Transform> > m_Bones;
    PPtr<Transform> m_RootBone;
    dynamic_array<uint16_t> m_CachedAnimatorBoneIndices;
    uint16_t m_CachedAnimatorRootIndex;
    Object* m_CachedAnimator;
    uint32_t m_CachedBlendShapeCount;
    dynamic_array<float> m_BlendShapeWeights;
    AABB m_AABB;
    int m_Quality;
    bool m_UpdateWhenOffscreen;
    bool m_DirtyAABB;
    bool m_VisibleByCamera;
    bool m_NeedsImmediateSkin;
    VertexBuffer* m_SkinnedVertexBuffer;
    int m_SkinnedBufferMode;
    dynamic_array<uint8_t> m_ClothVertices;
    uint32_t m_SourceChannels;
    Orlim::Cloth* m_Cloth;
    GPUSkinPoseBuffer* m_GPUSkinPoseBuffer;
    ListNode<Object> m_MeshUserNode;
    ListNode<SkinnedMeshRenderer> m_ActiveNode;
};

// The object a stored reference names when it is of class T (loading it if needed), else
// null: a file that names an object of another class gets no such object.
template<class T>
T* ResolveReferenceOfClass(PPtr<T> reference)
{
    Object* object = PPtrDereference(reference.GetInstanceID());
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}

// The visible queue: the renderers to skin this frame, in the order they joined it.
List<SkinnedMeshRenderer>& GetActiveSkinnedMeshes();
