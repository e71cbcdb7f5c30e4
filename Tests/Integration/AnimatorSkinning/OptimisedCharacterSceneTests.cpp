// A skinned humanoid played by its Animator and drawn by a real camera on the headless
// legacy device: one box per bone, the left arm raised and lowered by a muscle clip.
// The optimised character (no bone game objects, matrices from the skin jobs) must draw
// what the character with its bones draws, frame by frame, and so must it once its
// bones are rebuilt. The same frames are drawn again under Xvfb, through the window
// system's context, by a child run of this program.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/OptimizeTransformHierarchy.h"
#include "Runtime/Camera/RenderLoops/Tests/RenderLoopTestScene.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Modules/ModuleRegistration.h"
#include "Runtime/Testing/ObjectModelStartup.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/Testing/XvfbServer.h"
#include "Runtime/Testing/XvfbTestRun.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/SkinnedCharacterWriter.h"

using namespace RenderLoopTesting;

namespace
{
    // Set in the child run that draws on the Xvfb display; the parent draws headless.
    const char* const kSkinningTestDisplayVariable = "ORLIM_SKINNING_TEST_DISPLAY";
    // After the headless fixture forgot the window system: the child takes its display back.
    const bool s_SkinningTestDisplayChosen = TakeTestDisplayFrom(kSkinningTestDisplayVariable);

    // The object model, the job workers and the animation module, as the player starts them.
    class AnimatorSkinningEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            StartObjectModel();
            InitializeBatchDelete();
            kinetra::animation::InitializeMuscleClipTables();
            HumanTrait::InitializeClass();
            InitializeModule_Animation();
            CreateJobSystem();
        }
        // Undoes SetUp in the opposite order: the job workers stop first, so no job can still be
        // running when the animation module and the class tables go.
        void TearDown() override
        {
            DestroyJobSystem();
            CleanupModule_Animation();
            HumanTrait::CleanupClass();
            CleanupBatchDelete();
            Object::CleanupAllClasses();
        }
    };
    ::testing::Environment* const gAnimatorSkinningEnvironment = ::testing::AddGlobalTestEnvironment(new AnimatorSkinningEnvironment);

    // The orthographic size of 1 is half the frame's height, so 96 pixels span two world units, 48
    // pixels a unit; with the camera at y = 0.9 the frame shows y from -0.1 to 1.9.
    const int kCharacterSize = 96;
    // Thirty steps of 1/30 s make one second, the length of the clip SetUp builds, so one run
    // covers the whole swing.
    const int kFrames = 30;
    const float kFrameTime = 1.0f / 30.0f;
    const ColorRGBAf kCharacterSky(0, 0, 1, 1), kCharacterSkin(1, 0, 0, 1);
    typedef std::vector<std::vector<Pixel> > Frames;

    class OptimisedCharacterScene : public SceneTest<kCharacterSize, kCharacterSize>
    {
    protected:
        typedef SceneTest<kCharacterSize, kCharacterSize> Base;

        // Builds the character in the order its parts depend on: bones, the avatar from the bones,
        // the clip and its controller, the skinned body, and last the Animator that ties them
        // together. A failed ASSERT returns from here at once and leaves the later members null,
        // which TearDown has to cope with.
        void SetUp() override
        {
            Base::SetUp();
            if (m_Device == nullptr)
                return;
            m_Camera = &AddCamera(Vector3f(0, 0.9f, -5), kCharacterSky);
            m_Camera->SetOrthographic(true);
            m_Camera->SetOrthographicSize(1.0f);
            m_Material = &NewMaterial(NewShader(SolidShader("Test/Skin")), kCharacterSkin);

            m_Hero = new HumanoidHierarchy("Hero", false);
            // Off the centre on purpose of the comparison: matrices that lost the root's position
            // would shift the drawing by 0.1 * 48, about 5 pixels, and the runs would differ.
            m_Hero->Root().SetPosition(Vector3f(0.1f, 0, 0));
            m_Avatar = Produce<Avatar>();
            m_Avatar->Reset();
            m_Assets.push_back(m_Avatar);
            AvatarBuilder::Options options;
            options.avatarType = AvatarBuilder::kHumanoid;
            options.useSkeletonFilter = true;
            ASSERT_EQ("", AvatarBuilder::BuildAvatar(*m_Avatar, *m_Hero->root, m_Hero->description, options));

            // The left arm swings from down to up and back over the clip's second.
            AnimationClip* clip = Produce<AnimationClip>();
            clip->Reset();
            clip->SetName("Wave");
            m_Assets.push_back(clip);
            AnimationCurve swing;
            swing.AddKey(KeyframeTpl<float>(0.0f, -1.0f));
            swing.AddKey(KeyframeTpl<float>(0.5f, 1.0f));
            // The last key repeats the first, so the pose at 1 s is the pose at 0 s; the arm is
            // farthest from both at 0.5 s.
            swing.AddKey(KeyframeTpl<float>(1.0f, -1.0f));
            clip->AddFloatCurve(swing, "", ClassID(Animator), "Left Arm Down-Up");
            // The range 0 to 1 s takes in all three keys. The muscle clip is built from the curve,
            // so the curve has to be added before this call.
            ASSERT_TRUE(AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f));
            clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
            AnimatorController* controller = Produce<AnimatorController>();
            controller->SetName("Wave");
            m_Assets.push_back(controller);
            AnimatorControllerShape shape;
            shape.singleState = true;
            AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(clip)}, shape);
            // The one layer moves the whole body, as a stored base layer does.
            controller->GetAsset()->m_LayerArray[0]->m_BodyMask = kinetra::human::FullBodyMask();
            // Comes after the mask has been written straight into the controller's asset, and
            // before the Animator is given the controller.
            controller->AwakeFromLoad(kDefaultAwakeFromLoad);

            // Larger boxes on the left forearm and hand: the pixels that move.
            std::vector<float> sizes(24, 0.05f);
            sizes[15] = 0.08f;
            sizes[17] = 0.1f;
            m_Body = &AddSkinnedCharacter(m_Hero->Root(), m_Hero->bones, m_Hero->bones[0], 0.05f, sizes);
            m_Assets.push_back(m_Body->GetMesh());
            m_Body->SetMaterialCount(1);
            m_Body->SetMaterial(m_Material, 0);
            m_Body->SetUpdateWhenOffscreen(true);

            m_Animator = static_cast<Animator*>(AddComponent(*m_Hero->root, "Animator"));
            m_Animator->SetAvatar(m_Avatar);
            m_Animator->SetController(controller);
            ASSERT_TRUE(m_Animator->IsInitialize());
            ASSERT_TRUE(m_Animator->IsHuman());
        }

        void TearDown() override
        {
            if (m_Device != nullptr)
            {
                // The Animator lets go of the avatar while both still exist; the pointer is null
                // when SetUp stopped at an earlier ASSERT.
                if (m_Animator != nullptr)
                    m_Animator->SetAvatar(nullptr);
                // The fixture owns the hierarchy through a plain pointer, so it is deleted here,
                // before the base class tears down the rest of the scene.
                delete m_Hero;
                Renderer::UpdateAllRenderersInternal();
            }
            Base::TearDown();
        }

        // What the frame loop does: animate, skin what the cameras saw, draw.
        Frames PlayFrames()
        {
            Frames frames;
            Animator* batch[] = {m_Animator};
            for (int frame = 0; frame < kFrames; ++frame)
            {
                // Both calls belong to one step of the animation, with the two flags swapped. They
                // come before the skinning, which needs this step's pose, and the skinning before
                // the draw; another order would show a pose from an earlier step.
                Animator::UpdateAvatars(batch, 1, kFrameTime, true, false, kFrameTime);
                Animator::UpdateAvatars(batch, 1, kFrameTime, false, true, kFrameTime);
                SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNonCloth, nullptr);
                RenderFrame(*m_Camera);
                frames.push_back(ReadBack());
            }
            return frames;
        }

        // Counts the pixels nearer the red skin than the blue sky: (255, 0, 0) counts, (0, 0, 255)
        // does not, and an even mix such as (127, 0, 127) does not either.
        static int Skin(const std::vector<Pixel>& pixels)
        {
            int count = 0;
            for (const Pixel& p : pixels)
                count += p.r > 128 && p.b < 128;
            return count;
        }

        // The largest channel difference between two runs, and where it is.
        static std::string Compare(const Frames& a, const Frames& b, int& worst)
        {
            // Reset here, so a caller can pass the same variable for one comparison after another.
            // When the runs are identical it stays 0 and the returned place is empty.
            worst = 0;
            std::string where;
            // Stops at the shorter run, so frames only one run has are not compared. The inner
            // loop takes its length from the first run's frame and relies on both frames having
            // the same size.
            for (size_t f = 0; f < a.size() && f < b.size(); ++f)
                for (size_t i = 0; i < a[f].size(); ++i)
                {
                    // The largest of the three colour differences, alpha left out: (255, 0, 0)
                    // against (254, 0, 3) gives 3.
                    const int d = std::max(std::max(std::abs(a[f][i].r - b[f][i].r), std::abs(a[f][i].g - b[f][i].g)), std::abs(a[f][i].b - b[f][i].b));
                    if (d > worst)
                    {
                        // Only a strictly larger difference gets here, so the place reported is
                        // the first pixel with the worst value. An index of 200 reads as pixel
                        // 8,2, since 200 = 2 * 96 + 8.
                        worst = d;
                        where = "frame " + std::to_string(f) + " pixel " + std::to_string(i % kCharacterSize) + "," + std::to_string(i / kCharacterSize);
                    }
                }
            return where;
        }

        // Null until SetUp reaches them, and null throughout when there is no device.
        Camera* m_Camera = nullptr;
        Orlim::Material* m_Material = nullptr;
        HumanoidHierarchy* m_Hero = nullptr;
        Avatar* m_Avatar = nullptr;
        Animator* m_Animator = nullptr;
        SkinnedMeshRenderer* m_Body = nullptr;
    };
}
namespace
{
class OptimisedCharacterSceneOnEachDevice : public OnEachHeadlessDevice<OptimisedCharacterScene>
{
};
INSTANTIATE_HEADLESS_DEVICES(OptimisedCharacterSceneOnEachDevice);
}


// Plays the same character three times: with its bones, optimised, and with the bones rebuilt. The
// first run is the reference for the other two, so the checks on it come first: two empty or
// motionless runs would match without proving anything.
TEST_P(OptimisedCharacterSceneOnEachDevice, DrawsTheSameFramesOptimisedAsWithItsBonesAndAgainOnceTheBonesAreRebuilt)
{
    ASSERT_TRUE(s_SkinningTestDisplayChosen);
    if (getenv(kSkinningTestDisplayVariable) != nullptr)
    {
        // Only the child run gets here. Without this check it could fall back to the surfaceless
        // context and merely repeat what the parent draws.
        EXPECT_STRNE(platform::GetGLContextBackendName(), "EGL surfaceless") << "drawn through the window system";
    }
    const Frames withBones = PlayFrames();
    ASSERT_EQ(size_t(kFrames), withBones.size());
    EXPECT_GT(Skin(withBones[0]), 200) << "the character is on screen";
    int moved = 0;
    // Compares the start of the swing with a frame about half a second in, where the arm is near
    // its highest.
    for (size_t i = 0; i < withBones[0].size(); ++i)
        moved += withBones[0][i] != withBones[15][i];
    EXPECT_GT(moved, 20) << "the arm's pixels moved between frames 0 and 15";

    OptimizeTransformHierarchy(*m_Hero->root, nullptr, 0);
    ASSERT_FALSE(m_Animator->GetHasTransformHierarchy());
    ASSERT_EQ(nullptr, FindTransformWithName(&m_Hero->Root(), "B_LeftHand")) << "the bones are gone";
    const Frames optimised = PlayFrames();
    // These two counts show that the second run really took the other path, with no bone
    // transforms and 24 matrices, one for each box. Otherwise the pixel comparison might set the
    // same path against itself.
    EXPECT_TRUE(m_Body->GetBones().empty());
    EXPECT_EQ(24u, m_Body->GetOptBones().size()) << "the matrices came from the Animator's skeleton";
    int worst = 0;
    std::string where = Compare(withBones, optimised, worst);
    // One step of a colour channel is allowed, because the two paths reach their matrices by
    // different calculations and may round differently.
    EXPECT_LE(worst, 1) << where;

    DeoptimizeTransformHierarchy(*m_Hero->root);
    ASSERT_TRUE(m_Animator->GetHasTransformHierarchy());
    ASSERT_NE(nullptr, FindTransformWithName(&m_Hero->Root(), "B_LeftHand"));
    const Frames rebuilt = PlayFrames();
    EXPECT_EQ(24u, m_Body->GetBones().size());
    // The old bones went when the hierarchy was optimised, so the root bone is checked against the
    // hips found by name now, not against a pointer kept from before.
    EXPECT_EQ(FindTransformWithName(&m_Hero->Root(), "B_Hips")->GetInstanceID(), m_Body->GetRootBone().GetInstanceID());
    where = Compare(withBones, rebuilt, worst);
    EXPECT_LE(worst, 1) << where;
}

// Starts a virtual display and runs this same program on it as a child, limited by a filter to the
// per-device test above. The server is a local object, so it outlives the child's run.
TEST(OptimisedCharacterOnAWindowSystem, UnderXvfbTheOptimisedCharacterDrawsTheSameFramesAsWithItsBones)
{
    // The variable marks a child run; a child that got this far would start a server and a child
    // of its own.
    ASSERT_EQ(getenv(kSkinningTestDisplayVariable), nullptr) << "only the parent run starts the server";
    XvfbServer server;
    ASSERT_EQ(server.Start(320, 240), "");
    // Starts as a failure, so a status that is never filled in cannot pass for success.
    int status = -1;
    const std::string output = RunTestsOnDisplay(kSkinningTestDisplayVariable, server.Display(), "Devices/OptimisedCharacterSceneOnEachDevice.*", status);
    EXPECT_EQ(status, 0) << output;
    // The exit status is not enough: a run whose filter matches no test, or whose tests are all
    // skipped, also ends with 0. The count is the number of devices the test is instantiated for
    // and has to change with it.
    EXPECT_NE(output.find("[  PASSED  ] 4 tests."), std::string::npos) << "one run on each device: " << output;
}
