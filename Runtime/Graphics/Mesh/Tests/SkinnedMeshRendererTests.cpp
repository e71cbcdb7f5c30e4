/*
 * Drives skinned mesh renderers through visibility changes, frame updates and draws, using a
 * recording graphics device in place of a real one. Most tests build the same two-bone arm, pose
 * its bones, trigger skinning by a draw or by the static update, and compare vertices read back
 * from the skinned buffer with positions worked out by hand. Further tests cover blend shape
 * weights and their animation binding, bounds, GPU skinning, baking, the cloth hand-off to
 * physics, and stored data. Reading a vertex requires the renderer's skinning job to have ended
 * first.
 */
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestFixture.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Testing/BlendShapeChannels.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

using Orlim::GameObject;

namespace
{
    // A device that skins on the GPU as far as the callers can tell: it hands out pose
    // buffers and records what it is asked to skin.
    class GPUSkinningDevice : public GfxDeviceRecording
    {
    public:
        // The handle is the address of a private int, so it is non-null yet must never be used as
        // a real pose buffer. The base call is still made, and its result is dropped.
        GPUSkinPoseBuffer* CreateGPUSkinPoseBuffer() override
        {
            GfxDeviceRecording::CreateGPUSkinPoseBuffer();
            return reinterpret_cast<GPUSkinPoseBuffer*>(&m_PoseBufferTag);
        }
        void SkinOnGPU(const VertexStreamSource& source, VertexBuffer* sourceSkin, GPUSkinPoseBuffer* pose, VertexBuffer* dest, int vertexCount,
                       int bonesPerVertex, unsigned channelMask, bool lastThisFrame) override
        {
            // Noted before forwarding, so the flags appear in the order in which the renderers
            // were skinned.
            m_LastFlags.push_back(lastThisFrame);
            GfxDeviceRecording::SkinOnGPU(source, sourceSkin, pose, dest, vertexCount, bonesPerVertex, channelMask, lastThisFrame);
        }
        // One entry per SkinOnGPU call since the last clear; tests clear it between updates.
        std::vector<bool> m_LastFlags;

    private:
        int m_PoseBufferTag = 0;
    };

    // Compares axis by axis with a tolerance of 1e-4, which leaves room for rounding in the bone
    // matrices and the 90 degree rotation.
    void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
    {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(actual[k], expected[k], 1e-4f) << what << " axis " << k;
    }

    class SkinnedMeshRendererTest : public MeshSceneTest
    {
    protected:
        // The job system comes up after the base fixture and goes down before it, so TearDown runs
        // in the reverse order.
        void SetUp() override
        {
            MeshSceneTest::SetUp();
            CreateJobSystem();
        }
        void TearDown() override
        {
            DestroyJobSystem();
            // The capability flag is global and would otherwise carry over into later tests.
            gGraphicsCaps.hasGPUSkinning = false;
            // Set only by EnableGPUSkinning. The previous manager goes back into the context
            // before the settings object is destroyed, so the slot never points at a deleted
            // object.
            if (m_Settings != nullptr)
            {
                SetManagerPtrInContext(kPlayerSettingsSlot, m_PreviousSettings);
                DestroySingleObject(m_Settings);
            }
            MeshSceneTest::TearDown();
        }

        // Turns on both the player setting and the device capability. Call it at most once per
        // test: a second call would save the first call's settings as the previous ones, and the
        // original manager would be lost.
        void EnableGPUSkinning()
        {
            m_Settings = static_cast<PlayerSettings*>(Object::Produce(PlayerSettings::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
            m_Settings->gpuSkinning = true;
            m_PreviousSettings = GetManagerFromContext(kPlayerSettingsSlot);
            SetManagerPtrInContext(kPlayerSettingsSlot, m_Settings);
            gGraphicsCaps.hasGPUSkinning = true;
        }

        // Replaces the fixture's device. Both global pointers are cleared before the old device is
        // deleted, so neither is left dangling. Call it before creating meshes or renderers, so
        // that their buffers are made by the new device.
        void UseGPUSkinningDevice()
        {
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
            delete m_Device;
            // Two pointers to one object: the base fixture works through m_Device, while
            // m_GPUDevice gives tests access to the recorded flags.
            m_Device = m_GPUDevice = new GPUSkinningDevice();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
        }

        // The game object must have a Transform, since the result is dereferenced unchecked.
        Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.QueryComponentTransform()); }

        // A two-bone arm along x: vertices 0-3 at x = 0 and 1 follow bone 0 at the origin,
        // vertices 4-5 at x = 2 follow bone 1 at x = 1 (a child of bone 0).
        Mesh& NewArmMesh(int badBoneIndex = -1)
        {
            Mesh& mesh = NewMesh();
            const Vector3f positions[6] = {Vector3f(0, -0.1f, 0), Vector3f(0, 0.1f, 0), Vector3f(1, -0.1f, 0),
                                           Vector3f(1, 0.1f, 0), Vector3f(2, -0.1f, 0), Vector3f(2, 0.1f, 0)};
            Vector3f normals[6];
            for (Vector3f& n : normals)
                n = Vector3f(0, 0, 1);
            // Two quads of two triangles each. They share vertices 2 and 3, which follow bone 0,
            // so turning bone 1 moves only the far edge of the second quad.
            const uint16_t triangles[12] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
            mesh.SetVertices(positions, 6);
            mesh.SetNormals(normals, 6);
            mesh.SetSubMeshCount(1, false);
            mesh.SetIndices(triangles, 12, 0, kPrimitiveTriangles);
            BoneInfluence weights[6];
            // Each vertex has a single influence of weight 1, so its skinned position is just its
            // bone's matrix applied to it, and expected values need no blending.
            for (int v = 0; v < 6; ++v)
            {
                weights[v].weight[0] = 1.0f;
                weights[v].boneIndex[0] = v < 4 ? 0 : 1;
            }
            // Replaces the index of the last vertex only. With two bind poses the valid indices
            // are 0 and 1, so passing 2 is the first bad one.
            if (badBoneIndex >= 0)
                weights[5].boneIndex[0] = badBoneIndex;
            mesh.SetBoneWeights(weights, 6);
            Matrix4x4f bindPoses[2];
            // A bind pose takes a vertex from mesh space into its bone's space. Bone 1 rests at x
            // = 1, so its pose shifts by -1: the tip (2, 0.1) becomes (1, 0.1) relative to the
            // elbow.
            bindPoses[0].SetIdentity();
            bindPoses[1].SetTranslate(Vector3f(-1, 0, 0));
            mesh.SetBindposes(bindPoses, 2);
            mesh.RecalculateBounds();
            return mesh;
        }

        struct Arm
        {
            GameObject* root;
            Transform* bone0;
            Transform* bone1;
            SkinnedMeshRenderer* renderer;
        };

        // Builds root, bone 0 and bone 1 as a chain, with the renderer on the root. The rest pose
        // matches the bind poses, so an unposed arm skins to the mesh's own positions.
        Arm NewArm(Mesh& mesh)
        {
            Arm arm;
            arm.root = &NewGameObject();
            GameObject& b0 = NewGameObject();
            GameObject& b1 = NewGameObject();
            arm.bone0 = &TransformOf(b0);
            arm.bone1 = &TransformOf(b1);
            arm.bone0->SetParent(&TransformOf(*arm.root));
            arm.bone1->SetParent(arm.bone0);
            // Must agree with the -1 shift in bone 1's bind pose; otherwise vertices 4 and 5 would
            // be displaced even at rest.
            arm.bone1->SetLocalPosition(Vector3f(1, 0, 0));
            arm.renderer = &Add<SkinnedMeshRenderer>(*arm.root);
            dynamic_array<PPtr<Transform> > bones(kMemTempAlloc);
            // The order matters: bone indices in the weights and the bind poses both refer to
            // positions in this array.
            bones.push_back(PPtr<Transform>(arm.bone0));
            bones.push_back(PPtr<Transform>(arm.bone1));
            arm.renderer->Setup(&mesh, bones);
            arm.renderer->SetQuality(1);
            return arm;
        }

        // Stream 0 of the renderer's skinned buffer, read back from the recording device.
        Vector3f SkinnedPosition(SkinnedMeshRenderer& renderer, int vertex)
        {
            // The buffer must exist and hold finished data, so callers first draw or call
            // EndCurrentSkinningInstance.
            const uint8_t* data = m_Device->GetBufferData(renderer.GetSkinnedVertexBuffer());
            // The skinned buffer is read with the source mesh's stride. The position sits at the
            // start of each vertex, so vertex 4 begins at byte 4 * stride.
            const uint32_t stride = renderer.GetCachedMesh()->GetVertexData().GetStream(0).stride;
            Vector3f p;
            memcpy(&p, data + vertex * stride, sizeof(p));
            return p;
        }

        // Calls Render directly with only the position bound, so a draw happens whether or not the
        // renderer was queued or updated before.
        void DrawSubMesh0(SkinnedMeshRenderer& renderer)
        {
            ChannelAssigns channels;
            channels.Bind(kShaderChannelVertex, kVertexCompVertex);
            renderer.Render(0, channels);
        }

        // Null unless the test called UseGPUSkinningDevice.
        GPUSkinningDevice* m_GPUDevice = nullptr;
        PlayerSettings* m_Settings = nullptr;
        // The manager that EnableGPUSkinning displaced, kept so that TearDown can put it back.
        Object* m_PreviousSettings = nullptr;
    };
}

TEST_F(SkinnedMeshRendererTest, ARendererNoCameraSawIsNeverQueuedAndSkinsOnItsFirstDraw)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    EXPECT_EQ(arm.renderer->GetRendererType(), kRendererSkinnedMesh);
    EXPECT_FALSE(arm.renderer->IsInVisibleQueue());
    // The update works from the visible queue, so a renderer that was never seen gets no skinned
    // buffer at all.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_EQ(arm.renderer->GetSkinnedVertexBuffer(), nullptr) << "an unseen renderer is not skinned";

    arm.renderer->RendererBecameVisible();
    EXPECT_TRUE(arm.renderer->IsInVisibleQueue());
    // Visibility alone skins nothing. It leaves this mark, and the first draw then skins at once
    // if no frame update came in between.
    EXPECT_TRUE(arm.renderer->NeedsImmediateSkin());

    // Bend the elbow by 90 degrees about z: the tip at (2, 0.1) goes to (0.9, 1).
    arm.bone1->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    m_Device->ClearLog();
    DrawSubMesh0(*arm.renderer);
    EXPECT_FALSE(arm.renderer->NeedsImmediateSkin());
    EXPECT_EQ(arm.renderer->GetSkinJobID(), 0u) << "the draw waits for its geometry job";
    // Relative to the elbow the tip is (1, 0.1); turned by 90 degrees it is (-0.1, 1), and adding
    // the elbow at (1, 0) gives (0.9, 1).
    ExpectNear(SkinnedPosition(*arm.renderer, 5), Vector3f(0.9f, 1.0f, 0), "bent tip");
    ExpectNear(SkinnedPosition(*arm.renderer, 0), Vector3f(0, -0.1f, 0), "shoulder");
    const std::vector<std::string> draws = DeviceCalls({"DrawBuffers"});
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0].find("[vb"), std::string::npos);

    arm.renderer->RendererBecameInvisible();
    EXPECT_FALSE(arm.renderer->IsInVisibleQueue());
    arm.renderer->RendererBecameVisible();
    arm.renderer->SetEnabled(false);
    // Passing true does not put the renderer back, because being disabled outweighs it.
    arm.renderer->UpdateVisibleSkinnedMeshQueue(true);
    EXPECT_FALSE(arm.renderer->IsInVisibleQueue()) << "a disabled renderer leaves the queue";
}

TEST_F(SkinnedMeshRendererTest, TheFrameUpdateSkinsQueuedRenderersOnWorkerJobs)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    arm.renderer->RendererBecameVisible();
    // Bone 1 is a child of bone 0 and moves along, so vertex 4 goes from y = -0.1 to 4.9.
    arm.bone0->SetLocalPosition(Vector3f(0, 5, 0));
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_NE(arm.renderer->GetSkinJobID(), 0u) << "one geometry job stays open until the draw";
    // Ends the open job before the buffer is read; without this the comparison could see
    // unfinished vertices.
    arm.renderer->EndCurrentSkinningInstance();
    ExpectNear(SkinnedPosition(*arm.renderer, 4), Vector3f(2, 4.9f, 0), "moved arm");
    // The renderer's own space is the root's: moving the root moves no vertex.
    TransformOf(*arm.root).SetPosition(Vector3f(0, 5, 0));
    // Root, bones and renderer all move up by 5 together, so the offset cancels out in the
    // renderer's space.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    arm.renderer->EndCurrentSkinningInstance();
    ExpectNear(SkinnedPosition(*arm.renderer, 4), Vector3f(2, 4.9f, 0), "arm under the moved root");
}

TEST_F(SkinnedMeshRendererTest, ABoneIndexPastTheBindPosesSkipsTheRendererWithTheMessage)
{
    ExpectLogged provoked1(LogType_Error, "Bone influences do not match bones.");
    // Index 2 is one past the two bind poses.
    Mesh& mesh = NewArmMesh(2);
    Arm arm = NewArm(mesh);
    arm.renderer->RendererBecameVisible();
    TestLogCapture log;
    m_Device->ClearLog();
    DrawSubMesh0(*arm.renderer);
    // The mismatch drops the whole draw, not just the vertex with the bad index.
    EXPECT_TRUE(DeviceCalls({"DrawBuffers"}).empty());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Bone influences do not match bones.");
    // The message is tied to the renderer, not to the mesh that holds the weights.
    EXPECT_EQ(log.Entries()[0].instanceID, arm.renderer->GetInstanceID());
}

TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowOnSetAndRefuseIndicesPastTheChannels)
{
    ExpectLogged provoked1(LogType_Error, "Array index (2) is out of bounds (size=2)");
    Mesh& mesh = NewArmMesh();
    // Adds two named channels, which set the limit for weight indices: 0 and 1 are accepted, 2 is
    // not.
    AddEmptyBlendShapeChannels(mesh, {"a", "b"});
    Arm arm = NewArm(mesh);
    SkinnedMeshRenderer& r = *arm.renderer;

    // The weight array is still empty here, and reading a missing entry gives 0 instead of
    // failing.
    EXPECT_EQ(r.GetBlendShapeWeight(1), 0.0f);
    EXPECT_EQ(r.GetValidBlendShapeWeightCount(), 0);
    r.SetBlendShapeWeight(0, 30.0f);
    EXPECT_EQ(r.GetBlendShapeWeight(0), 30.0f);
    EXPECT_EQ(r.GetBlendShapeWeight(1), 0.0f) << "grown with zeros";
    EXPECT_EQ(r.GetValidBlendShapeWeightCount(), 1);
    r.SetBlendShapeWeight(1, 0.0001f);
    EXPECT_EQ(r.GetValidBlendShapeWeightCount(), 1) << "0.0001 is not active";
    // A negative weight is kept as it is, so code that reads weights cannot count on a range of 0
    // to 100.
    r.SetBlendShapeWeight(1, -5.0f);
    EXPECT_EQ(r.GetBlendShapeWeight(1), -5.0f) << "weights are not clamped";

    TestLogCapture log;
    r.SetBlendShapeWeight(2, 1.0f);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Array index (2) is out of bounds (size=2)");
    // Unlike the bone mismatch, this message names no object.
    EXPECT_EQ(log.Entries()[0].instanceID, 0);
    // The refused call must not have grown the array.
    EXPECT_EQ(r.GetBlendShapeWeight(2), 0.0f);
}

TEST_F(SkinnedMeshRendererTest, ABlendShapeCurveBindsToTheChannelOfItsNameAndAnimatesItsWeight)
{
    const BlendshapePropertyBinding binding;
    struct Case { const char* attribute; bool pptr; bool accepted; };
    // The prefix is case-sensitive, and object-reference curves are refused. An empty name after
    // the prefix is still accepted, since whether a channel exists is only checked when a value is
    // bound to a mesh.
    const Case kCases[] = { {"blendShape.a", false, true}, {"blendShape.a", true, false}, {"blendshape.a", false, false},
                            {"m_BlendShapeWeights.Array.data[0]", false, false}, {"blendShape.", false, true} };
    for (const Case& c : kCases)
    {
        GenericBinding generic;
        EXPECT_EQ(binding.GenerateBinding(c.attribute, c.pptr, generic), c.accepted) << c.attribute << " " << c.pptr;
    }
    // The key is the standard CRC-32 of the channel's name.
    GenericBinding smileKey, grinKey, aKey;
    ASSERT_TRUE(binding.GenerateBinding("blendShape.a", false, aKey));
    // The hash of "a" alone, which shows that the prefix is not part of the key.
    EXPECT_EQ(aKey.attribute, 0xE8B7BE43u);
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Smile", false, smileKey));
    ASSERT_TRUE(binding.GenerateBinding("blendShape.Grin", false, grinKey));

    Mesh& mesh = NewArmMesh();
    // "Smile" is the second channel, so its curve has to end up at weight index 1.
    AddEmptyBlendShapeChannels(mesh, {"a", "Smile"});
    Arm arm = NewArm(mesh);
    SkinnedMeshRenderer& r = *arm.renderer;
    BoundCurve smile;
    // The test fills in the target itself; the set and get calls further down reach the renderer
    // through the curve.
    smile.targetObject = &r;
    EXPECT_EQ(binding.BindValue(r, smileKey, smile), kBindValueTypeFloat);
    BoundCurve grin;
    EXPECT_EQ(binding.BindValue(r, grinKey, grin), -1) << "a channel the mesh lacks";
    binding.SetFloatValue(smile, 40.0f);
    EXPECT_EQ(r.GetBlendShapeWeight(1), 40.0f);
    // The neighbouring weight stays 0, so the curve wrote to its own channel only.
    EXPECT_EQ(r.GetBlendShapeWeight(0), 0.0f);
    EXPECT_EQ(binding.GetFloatValue(smile), 40.0f);
    EXPECT_EQ(binding.CurveAttributeToSerializedPath(smile), "m_BlendShapeWeights.Array.data[1]");

    // Serialized weight paths name their channel; anything else converts to nothing.
    struct PathCase { Object* target; const char* path; const char* attribute; };
    // With two channels, index 2 and index -1 are both out of range. The last two entries use
    // another property's path and a target that is a Transform instead of a skinned renderer.
    const PathCase kPaths[] = { {&r, "m_BlendShapeWeights.Array.data[1]", "blendShape.Smile"},
                                {&r, "m_BlendShapeWeights.Array.data[0]", "blendShape.a"},
                                {&r, "m_BlendShapeWeights.Array.data[2]", ""},
                                {&r, "m_BlendShapeWeights.Array.data[-1]", ""},
                                {&r, "m_Materials.Array.data[1]", ""},
                                {arm.bone0, "m_BlendShapeWeights.Array.data[1]", ""} };
    for (const PathCase& c : kPaths)
        EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(*c.target, c.path), c.attribute) << c.path;

    // Without a mesh nothing binds.
    Arm bare = NewArm(mesh);
    bare.renderer->SetMesh(nullptr);
    BoundCurve none;
    EXPECT_EQ(binding.BindValue(*bare.renderer, smileKey, none), -1);
    EXPECT_EQ(binding.SerializedPropertyPathToCurveAttribute(*bare.renderer, "m_BlendShapeWeights.Array.data[0]"), "");
}

TEST_F(SkinnedMeshRendererTest, BoundsComeFromTheBonesOnceOrEveryFrameWhenUpdatingOffscreen)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    SkinnedMeshRenderer& r = *arm.renderer;
    // Computed once from the bones: x from 0 to 2, y from -0.1 to 0.1.
    const AABB first = r.GetWorldAABB();
    ExpectNear(first.GetCenter(), Vector3f(1, 0, 0), "centre");
    ExpectNear(first.GetExtent(), Vector3f(1, 0.1f, 0), "extent");
    // Asking for the bounds computed them and cleared the dirty flag, which is why later calls can
    // reuse the stored box.
    EXPECT_FALSE(r.GetDirtyAABB());

    arm.bone0->SetLocalPosition(Vector3f(0, 10, 0));
    // The notification is sent by hand. With offscreen updating off it must not trigger a new
    // computation from the bones, even though the arm has moved by 10.
    r.TransformChanged(0);
    ExpectNear(r.GetWorldAABB().GetCenter(), Vector3f(1, 0, 0), "stored bounds stay");

    r.SetUpdateWhenOffscreen(true);
    r.TransformChanged(0);
    ExpectNear(r.GetWorldAABB().GetCenter(), Vector3f(1, 10, 0), "bounds follow the bones");
    AABB local;
    r.GetSkinnedMeshLocalAABB(local);
    // The root sits at the origin without scale, so local and world centres are the same here.
    ExpectNear(local.GetCenter(), Vector3f(1, 10, 0), "local bounds in the root's space");
}

TEST_F(SkinnedMeshRendererTest, AMeshWithoutBoneWeightsUnderAScaledRootIsDrawnWithTheFullMatrix)
{
    Mesh& mesh = NewQuad();
    GameObject& gameObject = NewGameObject();
    // The quad has side 1 and thus half-size 0.5 in x and y, which a scale of 2 turns into 1.
    TransformOf(gameObject).SetLocalScale(Vector3f(2, 2, 2));
    SkinnedMeshRenderer& r = Add<SkinnedMeshRenderer>(gameObject);
    r.SetMesh(&mesh);
    ExpectNear(r.GetWorldAABB().GetExtent(), Vector3f(1, 1, 0), "scaled quad");
    // No bones carry the scale into the vertices, so it has to remain in the world matrix;
    // dropping it would draw the quad at half its size.
    EXPECT_FLOAT_EQ(r.GetWorldMatrix().Get(0, 0), 2.0f);
}

TEST_F(SkinnedMeshRendererTest, MismatchedBoneNameHashesRefuseTheAnimatorBinding)
{
    ExpectLogged provoked1(LogType_Error, "Bones do not match bindpose.");
    Mesh& mesh = NewArmMesh();
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    // One hash against two bind poses: the counts disagree, so the lookup must return null.
    hashes.push_back(123);
    mesh.SetBoneNameHashes(hashes);
    SkinnedMeshRenderer& r = Add<SkinnedMeshRenderer>(NewGameObject());
    r.SetMesh(&mesh);
    TestLogCapture log;
    EXPECT_EQ(r.GetAnimator(), nullptr);
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Bones do not match bindpose.");
    // The message points at the mesh, because that is where the hashes and bind poses are stored.
    EXPECT_EQ(log.Entries()[0].instanceID, mesh.GetInstanceID());
}

TEST_F(SkinnedMeshRendererTest, GPUSkinningPassesTheLastFlagToTheLastRendererAndBlendShapesForceTheCPU)
{
    // Comes before any mesh is made, so no buffer belongs to the deleted device.
    UseGPUSkinningDevice();
    EnableGPUSkinning();
    Mesh& mesh = NewArmMesh();
    AddEmptyBlendShapeChannels(mesh, {"a"});
    Arm first = NewArm(mesh);
    Arm second = NewArm(mesh);
    first.renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    second.renderer->AwakeFromLoad(kDefaultAwakeFromLoad);
    first.renderer->RendererBecameVisible();
    second.renderer->RendererBecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    // Both renderers are skinned in one update, and only the final call carries the flag.
    EXPECT_EQ(m_GPUDevice->m_LastFlags, (std::vector<bool>{false, true}));
    EXPECT_EQ(first.renderer->GetSkinJobID(), 0u) << "no CPU job on the GPU path";

    // An active weight takes the second renderer off the GPU path. The first one is now the last
    // to be skinned there, so its flag has to change from false to true; choosing it by place in
    // the queue would leave no call flagged.
    second.renderer->SetBlendShapeWeight(0, 50.0f);
    m_GPUDevice->m_LastFlags.clear();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_EQ(m_GPUDevice->m_LastFlags, (std::vector<bool>{true})) << "only the first stays on the GPU";
    EXPECT_NE(second.renderer->GetSkinJobID(), 0u) << "blend shapes skin on the CPU";
    // The CPU path left a job open, which is closed before the weight changes and the next update
    // runs.
    second.renderer->EndCurrentSkinningInstance();

    // The path is chosen anew on each update: with the weight back at 0 the renderer returns to
    // the GPU.
    second.renderer->SetBlendShapeWeight(0, 0.0f);
    m_GPUDevice->m_LastFlags.clear();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_EQ(m_GPUDevice->m_LastFlags, (std::vector<bool>{false, true}));
}

TEST_F(SkinnedMeshRendererTest, BakeMeshWritesThePoseInTheRenderersSpaceWithoutBoneWeights)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    // Bone 1 is bent and offset, so a bake made relative to the root bone would give different
    // positions from one in the renderer's own space.
    arm.renderer->SetRootBone(PPtr<Transform>(arm.bone1));
    arm.bone1->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    TransformOf(*arm.root).SetLocalScale(Vector3f(3, 3, 3));
    Mesh& baked = NewMesh();
    arm.renderer->BakeMesh(baked);
    EXPECT_EQ(arm.renderer->GetRootBone().GetInstanceID(), arm.bone1->GetInstanceID()) << "the root bone is restored";
    ASSERT_EQ(baked.GetVertexCount(), 6u);
    // The pose is already part of the baked positions; keeping the weights would allow it to be
    // applied twice.
    EXPECT_TRUE(baked.GetBoneWeights().empty());
    EXPECT_EQ(baked.GetSubMeshCount(), 1u);
    EXPECT_EQ(baked.GetTotalIndexCount(), 12u);
    std::vector<Vector3f> positions(6);
    baked.ExtractVertexArray(positions.data());
    // The bones carry the root's scale of 3; the renderer's unscaled space keeps it.
    ExpectNear(positions[5], Vector3f(2.7f, 3.0f, 0), "bent, scaled tip");
    ExpectNear(positions[0], Vector3f(0, -0.3f, 0), "shoulder");
}

TEST_F(SkinnedMeshRendererTest, TheStoredFormRoundTripsEveryField)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    // Each value set here is checked on the copy after reading.
    arm.renderer->SetQuality(2);
    arm.renderer->SetUpdateWhenOffscreen(true);
    arm.renderer->SetLocalAABB(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    // The link to the game object is left out on writing and reading alike, so the copy stays
    // attached to its own game object.
    const MeshBytes bytes = Write(*arm.renderer, kIgnoreGameObjectComponentLinks);
    SkinnedMeshRenderer& copy = Add<SkinnedMeshRenderer>(NewGameObject());
    Read(copy, bytes, kIgnoreGameObjectComponentLinks);
    EXPECT_EQ(copy.GetQuality(), 2);
    EXPECT_TRUE(copy.GetUpdateWhenOffscreen());
    // References are stored by identity, so the copy points at the same live mesh and bones
    // instead of duplicates.
    EXPECT_EQ(copy.GetMesh(), &mesh);
    ASSERT_EQ(copy.GetBones().size(), 2u);
    EXPECT_EQ(copy.GetBones()[1].GetInstanceID(), arm.bone1->GetInstanceID());
    EXPECT_EQ(copy.GetStoredLocalAABB(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    // With the flag still clear, the box that was read is kept and not recomputed from the bones.
    EXPECT_FALSE(copy.GetDirtyAABB());
    EXPECT_EQ(copy.GetClassID(), 137);
}

TEST_F(SkinnedMeshRendererTest, DeletingTheMeshNullsTheCachedMeshAndDrawsNothing)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    arm.renderer->RendererBecameVisible();
    // The fixture keeps a list of its meshes. This one is the newest entry and is taken off,
    // because the test destroys it itself and a second destruction must not follow.
    m_Meshes.pop_back();
    // Read before the destruction, after which the reference is no longer valid.
    const int meshID = mesh.GetInstanceID();
    DestroySingleObject(&mesh);
    EXPECT_EQ(arm.renderer->GetCachedMesh(), nullptr);
    m_Device->ClearLog();
    DrawSubMesh0(*arm.renderer);
    EXPECT_TRUE(DeviceCalls({"DrawBuffers"}).empty());
    // The renderer is still in the visible queue, so the update also has to cope with an entry
    // that has no mesh.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_NE(meshID, 0);
}

namespace
{
    // The cloth side of the hand-off: records the buffers it is given and, on read-back,
    // writes a simulated vertex of its own.
    class ClothRecordingPhysics : public IPhysics
    {
    public:
        Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
        MonoObject* ConvertContactToMono(Collision*) override { return nullptr; }
        void* CreateNxMeshFromOrlimMesh(Mesh*, bool, const Matrix4x4f&, int) override { return nullptr; }
        void ReleaseNxTriangleMesh(physx::PxTriangleMesh&) override {}
        void ReleaseNxConvexMesh(physx::PxConvexMesh&) override {}
        // Records the first two vertices, then overwrites vertex 0 in the caller's memory. The
        // order matters: the recorded value must be the skinned one, while (7, 7, 7) has to show
        // up later in the uploaded buffer. The buffer must hold at least two vertices.
        void SetUpSkinnedBuffersOnSkinnedCloth(Orlim::Cloth*, void* vertices, void* normals, void*, int stride, bool readBack) override
        {
            ++handOffs;
            lastStride = stride;
            lastHadNormals = normals != nullptr;
            Vector3f first;
            memcpy(&first, vertices, sizeof(first));
            lastFirstVertex = first;
            memcpy(&lastSecondVertex, static_cast<uint8_t*>(vertices) + stride, sizeof(Vector3f));
            if (readBack)
                readBacks++;
            // The simulation moves vertex 0.
            const Vector3f simulated(7, 7, 7);
            memcpy(vertices, &simulated, sizeof(simulated));
        }
        // A fixed world-space box that differs from the arm's own bounds, so a test can tell which
        // source was used.
        void GetClothWorldBounds(Orlim::Cloth*, Vector3f& center, Vector3f& extent) override
        {
            center = Vector3f(5, 0, 0);
            extent = Vector3f(1, 1, 1);
        }
        int handOffs = 0;
        int readBacks = 0;
        int lastStride = 0;
        bool lastHadNormals = false;
        Vector3f lastFirstVertex;
        Vector3f lastSecondVertex;
    };
}

TEST_F(SkinnedMeshRendererTest, ClothRenderersAreSkinnedOnlyByThePhysicsCallAndUploadTheSimulatedVertices)
{
    ClothRecordingPhysics physics;
    // The physics object lives on the stack, so the saved pointer is put back at the end of the
    // test.
    IPhysics* saved = GetIPhysics();
    SetIPhysics(&physics);
    int clothTag = 0;
    // An opaque handle that is only passed along; the recording physics never looks into it.
    Orlim::Cloth* cloth = reinterpret_cast<Orlim::Cloth*>(&clothTag);

    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    arm.renderer->SetCloth(cloth);
    arm.renderer->UpdateCachedMesh();
    EXPECT_EQ(physics.handOffs, 0) << "the same mesh hands nothing over again";
    // The mesh is removed and set again to make it count as new, which is what triggers the
    // hand-over.
    arm.renderer->SetMesh(nullptr);
    arm.renderer->SetMesh(&mesh);
    EXPECT_EQ(physics.readBacks, 1) << "a new mesh under a cloth is handed over with read-back";

    arm.renderer->RendererBecameVisible();
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_EQ(arm.renderer->GetSkinJobID(), 0u) << "the frame loop's update leaves cloth renderers alone";

    arm.bone0->SetLocalPosition(Vector3f(0, 3, 0));
    // The cloth update fills this list, and UploadCloths later takes the same list to finish the
    // work.
    dynamic_array<SkinnedMeshRenderer*> prepared(kMemTempAlloc);
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateCloth, &prepared);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_EQ(prepared[0], arm.renderer);
    // One hand-over came from setting the mesh and one from this update.
    EXPECT_EQ(physics.handOffs, 2);
    EXPECT_TRUE(physics.lastHadNormals);
    EXPECT_EQ(physics.lastStride, int(mesh.GetVertexData().GetStream(0).stride));
    // Vertex 0 rests at y = -0.1, and bone 0 raised it by 3.
    ExpectNear(physics.lastFirstVertex, Vector3f(0, 2.9f, 0), "skinned vertex 0 handed to the cloth");

    // The second half of the cloth path: vertices changed by the simulation since the hand-over
    // are copied into the vertex buffer, and the bounds are taken from the cloth.
    SkinnedMeshRenderer::UploadCloths(prepared);
    ExpectNear(SkinnedPosition(*arm.renderer, 0), Vector3f(7, 7, 7), "the simulated vertex reaches the buffer");
    EXPECT_FALSE(arm.renderer->GetDirtyAABB());
    // The root is at the origin, so the cloth's world centre of (5, 0, 0) is unchanged in local
    // space.
    ExpectNear(arm.renderer->GetStoredLocalAABB().GetCenter(), Vector3f(5, 0, 0), "bounds from the cloth in the root's space");
    SetIPhysics(saved);
}

TEST_F(SkinnedMeshRendererTest, AnUnskinnedClothMeshIsScaledByTheRootOnlyWithoutActiveBlendShapes)
{
    ClothRecordingPhysics physics;
    IPhysics* saved = GetIPhysics();
    SetIPhysics(&physics);
    int clothTag = 0;
    Mesh& quad = NewQuad();
    AddEmptyBlendShapeChannels(quad, {"a"});
    GameObject& gameObject = NewGameObject();
    TransformOf(gameObject).SetLocalScale(Vector3f(2, 2, 2));
    SkinnedMeshRenderer& r = Add<SkinnedMeshRenderer>(gameObject);
    // The cloth is set before the mesh, so that SetMesh already makes the first hand-over.
    r.SetCloth(reinterpret_cast<Orlim::Cloth*>(&clothTag));
    r.SetMesh(&quad);
    ASSERT_EQ(physics.handOffs, 1);
    // Vertex 1 of the quad is (1, 0, 0). Without bones nothing else would apply the root's scale
    // of 2.
    ExpectNear(physics.lastSecondVertex, Vector3f(2, 0, 0), "scaled by the root's world scale");
    r.SetBlendShapeWeight(0, 50.0f);
    // Changing a weight is followed by an explicit hand-over, so the recorded vertex reflects the
    // new weight.
    r.UpdateClothData();
    ExpectNear(physics.lastSecondVertex, Vector3f(1, 0, 0), "active blend shapes are passed unscaled");
    SetIPhysics(saved);
}

namespace
{
    // The layout of files that named the mesh "m_LodMesh".
    struct StoredSkinnedWithLodMesh
    {
        SkinnedMeshRenderer& renderer;
        PPtr<Mesh> mesh;
        int quality = 4;
        // The same type name as the current layout, so the old data is taken for the same class.
        static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
        template<class T> void Transfer(T& t)
        {
            // The fields follow the stored order: the base renderer's data, then quality, the
            // flag, alignment and the mesh. The alignment after the bool keeps the reference at
            // the offset the reader expects.
            renderer.Renderer::Transfer(t);
            t.SetVersion(2);
            t.Transfer(quality, "m_Quality");
            bool offscreen = false;
            t.Transfer(offscreen, "m_UpdateWhenOffscreen");
            t.Align();
            t.Transfer(mesh, "m_LodMesh");
        }
    };

    struct StoredSkinned
    {
        // A reference, so whatever is read through the wrapper lands directly in the renderer.
        SkinnedMeshRenderer& renderer;
        static const char* GetTypeString() { return "SkinnedMeshRenderer"; }
        template<class T> void Transfer(T& t) { renderer.Transfer(t); }
    };
}

TEST_F(SkinnedMeshRendererTest, TheTypeTreeCarriesTheStoredFlagsAndTheOldMeshNameIsRead)
{
    Mesh& mesh = NewArmMesh();
    SkinnedMeshRenderer& source = Add<SkinnedMeshRenderer>(NewGameObject());
    TypeTree tree(kMemTempAlloc);
    StoredSkinned current{source};
    GenerateTree(current, tree);
    struct FlagCase { const char* path; uint32_t flags; };
    const FlagCase kFlags[] = {{"m_Quality", 0x800}, {"m_UpdateWhenOffscreen", 0x800}, {"m_Bones", 1}, {"m_DirtyAABB", 1}, {"m_Mesh", 0}};
    for (const FlagCase& c : kFlags)
    {
        // A missing field gives a null iterator, which is checked before its node is used.
        const TypeTreeIterator field = FindAttributeInTypeTreeNoArrays(tree.Root(), c.path);
        ASSERT_FALSE(field.IsNull()) << c.path;
        // Only the two bits in 0x801 are compared; a field may carry other flags without failing
        // here.
        EXPECT_EQ(field.GetNode()->m_MetaFlag & 0x801, c.flags) << c.path;
    }

    // The source renderer has no mesh of its own, so a mesh found after reading can only have come
    // from the old field.
    StoredSkinnedWithLodMesh old{source, PPtr<Mesh>(&mesh)};
    TypeTree oldTree(kMemTempAlloc);
    // Without the component's game-object link: the copy stays on its own game object.
    GenerateTree(old, oldTree, kIgnoreGameObjectComponentLinks);
    // Written with the same flag as the tree, because the tree has to describe exactly these
    // bytes.
    const Bytes data = WriteStream<false>(old, kIgnoreGameObjectComponentLinks);
    SkinnedMeshRenderer& read = Add<SkinnedMeshRenderer>(NewGameObject());
    StoredSkinned target{read};
    // The old tree guides the read, and the bones and bounds it does not contain must not make it
    // fail.
    ASSERT_TRUE(SafeRead(target, oldTree, data, kIgnoreGameObjectComponentLinks));
    EXPECT_EQ(read.GetMesh(), &mesh) << "m_LodMesh is read as m_Mesh";
    EXPECT_EQ(read.GetQuality(), 4);
}

TEST_F(SkinnedMeshRendererTest, ADeviceThatMakesNoBufferGetsNoDrawAndNoJob)
{
    Mesh& mesh = NewArmMesh();
    Arm arm = NewArm(mesh);
    arm.renderer->RendererBecameVisible();
    // Switched on only after the arm is built, so just the skinned buffer is affected.
    m_Device->SetFailCreateBuffers(true);
    m_Device->ClearLog();
    DrawSubMesh0(*arm.renderer);
    // Both routes are tried, the immediate skin on draw and the frame update; neither may schedule
    // work that has no buffer to write to.
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
    EXPECT_EQ(arm.renderer->GetSkinnedVertexBuffer(), nullptr);
    EXPECT_EQ(arm.renderer->GetSkinJobID(), 0u);
    EXPECT_TRUE(DeviceCalls({"DrawBuffers", "ScheduleGeometryJobsInternal"}).empty());
    // Buffer creation works again before the fixture is torn down.
    m_Device->SetFailCreateBuffers(false);
}
