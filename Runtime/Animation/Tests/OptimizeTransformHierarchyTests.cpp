// Optimising and de-optimising a small character made in memory: which bones survive,
// where they end up, and what the skinned mesh renderers keep of their bones.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/OptimizeTransformHierarchy.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/generic/crc32.h"

namespace
{
    // Root (Animator) with "Body" (a skinned mesh renderer over Hips, Spine, Hand and Leg)
    // and the bones Hips/Spine/Hand and Hips/Leg; Leg carries a component of its own.
    // "Prop" (with a component) and "Bare" (without) are added to Hand after the avatar
    // was built, so they are no skeleton nodes.
    struct OptCharacter
    {
        Orlim::GameObject* root = &CreateGameObject("Root", "Transform", "Animator", nullptr);
        Animator* animator = root->QueryComponent<Animator>();
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        Mesh* strangerMesh = static_cast<Mesh*>(Object::Produce(Mesh::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        TestAvatar avatar;
        SkinnedMeshRenderer* body = nullptr;
        SkinnedMeshRenderer* stranger = nullptr;

        Transform* Add(const char* name, Transform* parent, const Vector3f& local)
        {
            Transform* transform = CreateGameObject(name, "Transform", nullptr).QueryComponent<Transform>();
            transform->SetParent(parent);
            transform->SetLocalPosition(local);
            return transform;
        }

        OptCharacter()
        {
            Transform* rootTransform = root->QueryComponent<Transform>();
            rootTransform->SetPosition(Vector3f(10, 0, 0));
            Transform* hips = Add("Hips", rootTransform, Vector3f(0, 1, 0));
            Transform* spine = Add("Spine", hips, Vector3f(0, 0.5f, 0));
            Transform* hand = Add("Hand", spine, Vector3f(0.5f, 0.25f, 0));
            hand->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f));
            Transform* leg = Add("Leg", hips, Vector3f(0, -0.5f, 0));
            AddComponent(leg->GetGameObject(), "Animation");
            Transform* bodyTransform = Add("Body", rootTransform, Vector3f(0, 0, 0));
            Transform* strangerTransform = Add("Stranger", rootTransform, Vector3f(0, 0, 0));

            const char* paths[4] = {"Hips", "Hips/Spine", "Hips/Spine/Hand", "Hips/Leg"};
            Transform* bones[4] = {hips, spine, hand, leg};
            SetUpMesh(*mesh, std::vector<uint32_t>{kinetra::ComputeCRC32(paths[0]), kinetra::ComputeCRC32(paths[1]), kinetra::ComputeCRC32(paths[2]),
                                                   kinetra::ComputeCRC32(paths[3])},
                      kinetra::ComputeCRC32("Hips"));
            // Hashes of another character: the second names no node, nor does the root's.
            SetUpMesh(*strangerMesh, std::vector<uint32_t>{kinetra::ComputeCRC32("Hips/Spine"), kinetra::ComputeCRC32("Tail/Tip")},
                      kinetra::ComputeCRC32("Tail"));
            body = static_cast<SkinnedMeshRenderer*>(AddComponent(bodyTransform->GetGameObject(), "SkinnedMeshRenderer"));
            dynamic_array<PPtr<Transform> > list(kMemTempAlloc);
            for (Transform* bone : bones)
                list.push_back(PPtr<Transform>(bone));
            body->Setup(mesh, list);
            body->SetRootBone(PPtr<Transform>(hips));
            stranger = static_cast<SkinnedMeshRenderer*>(AddComponent(strangerTransform->GetGameObject(), "SkinnedMeshRenderer"));
            stranger->Setup(strangerMesh, dynamic_array<PPtr<Transform> >(kMemTempAlloc));

            EXPECT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, *root, HumanDescription(), AvatarBuilder::Options()));
            AddComponent(Add("Prop", hand, Vector3f(0.1f, 0, 0))->GetGameObject(), "MeshFilter");
            Add("Bare", hand, Vector3f(0, 0.1f, 0));
            animator->SetAvatar(avatar.avatar);
        }
        ~OptCharacter()
        {
            animator->SetAvatar(nullptr);
            DestroyObjectHighLevel(root, true);
            DestroySingleObject(mesh);
            DestroySingleObject(strangerMesh);
        }

        static void SetUpMesh(Mesh& target, const std::vector<uint32_t>& hashes, uint32_t rootHash)
        {
            target.Reset();
            std::vector<Matrix4x4f> poses(hashes.size(), Matrix4x4f::identity);
            target.SetBindposes(poses.data(), poses.size());
            dynamic_array<uint32_t> list(kMemTempAlloc);
            list.assign(hashes.begin(), hashes.end());
            target.SetBoneNameHashes(list);
            target.SetRootBoneNameHash(rootHash);
        }

        Transform& Own() const { return *root->QueryComponent<Transform>(); }
        Transform* Find(const char* name) const { return FindTransformWithName(&Own(), name); }
    };

    std::vector<std::string> ChildNames(const Transform& transform)
    {
        std::vector<std::string> names;
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            names.push_back(transform.GetChild(i).GetName());
        return names;
    }
}

TEST(OptimizeTransformHierarchy, BonesWithComponentsAndExposedOnesStayUnderTheRootTheRestGoesAndPropsKeepTheirBone)
{
    OptCharacter character;
    const Vector3f handWorld = character.Find("Hand")->GetPosition();
    const Vector3f hipsWorld = character.Find("Hips")->GetPosition();
    const std::string exposed[1] = {"Hips/Spine/Hand"};
    TestLogCapture log;
    OptimizeTransformHierarchy(*character.root, exposed, 1);

    EXPECT_FALSE(character.animator->GetHasTransformHierarchy());
    EXPECT_EQ(nullptr, character.Find("Hips")) << "no component, not exposed";
    EXPECT_EQ(nullptr, character.Find("Spine"));
    Transform* hand = character.Find("Hand");
    Transform* leg = character.Find("Leg");
    Transform* prop = character.Find("Prop");
    ASSERT_TRUE(hand != nullptr && leg != nullptr && prop != nullptr);
    EXPECT_EQ(&character.Own(), hand->GetParent()) << "the exposed bone, by its last path component, directly under the root";
    EXPECT_EQ(&character.Own(), leg->GetParent()) << "a bone with a component survives";
    EXPECT_EQ(hand, prop->GetParent()) << "a prop keeps its bone";
    EXPECT_EQ(nullptr, character.Find("Bare")) << "a non-skeleton transform with nothing on it is not kept either";
    EXPECT_NEAR(0.0f, Magnitude(handWorld - hand->GetPosition()), 1e-5f) << "flattening keeps the world pose";

    const std::vector<std::string> children = ChildNames(character.Own());
    EXPECT_EQ((std::vector<std::string>{"Body", "Stranger", "Hand", "Leg"}), children);
    EXPECT_NEAR(0.0f, Magnitude(hipsWorld - character.body->GetTransform().GetPosition()), 1e-5f) << "the renderer stands where its root bone stood";
    EXPECT_EQ(0, character.body->GetRootBone().GetInstanceID());
    EXPECT_TRUE(character.body->GetBones().empty());
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    // Already optimised: nothing changes, not even with another exposed path.
    const std::string other[1] = {"Leg"};
    OptimizeTransformHierarchy(*character.root, other, 1);
    EXPECT_EQ(children, ChildNames(character.Own()));
}

TEST(OptimizeTransformHierarchy, WithoutExposedPathsOnlyBonesWithComponentsAndTheirPropsBonesSurviveAndAPathThatNamesNothingKeepsNothing)
{
    struct Case { std::vector<std::string> exposed; std::vector<std::string> children; };
    const Case kCases[] = {
        // Hand stays as the parent of the prop that carries a component.
        {{}, {"Body", "Stranger", "Hand", "Leg"}},
        {{"Hips/Spine/Nowhere"}, {"Body", "Stranger", "Hand", "Leg"}},
        {{"Spine", "Hand"}, {"Body", "Stranger", "Spine", "Hand", "Leg"}},
    };
    for (const Case& c : kCases)
    {
        OptCharacter character;
        OptimizeTransformHierarchy(*character.root, c.exposed.empty() ? nullptr : c.exposed.data(), unsigned(c.exposed.size()));
        EXPECT_EQ(c.children, ChildNames(character.Own())) << c.exposed.size();
        EXPECT_EQ(nullptr, character.Find("Hips"));
    }
}

TEST(OptimizeTransformHierarchy, DeoptimisingRebuildsMissingBonesAtTheirDefaultPoseAndRestoresTheRenderersBones)
{
    OptCharacter character;
    const Vector3f handLocal = character.Find("Hand")->GetLocalPosition();
    const Quaternionf handRotation = character.Find("Hand")->GetLocalRotation();
    const std::string exposed[1] = {"Hand"};
    DeoptimizeTransformHierarchy(*character.root);
    EXPECT_TRUE(character.animator->GetHasTransformHierarchy()) << "not optimised: nothing to do";
    EXPECT_EQ(4u, character.body->GetBones().size());
    OptimizeTransformHierarchy(*character.root, exposed, 1);
    Transform* keptHand = character.Find("Hand");
    Transform* keptLeg = character.Find("Leg");
    keptHand->SetLocalPosition(Vector3f(3, 3, 3));
    character.stranger->SetRootBone(PPtr<Transform>(keptLeg));

    TestLogCapture log;
    DeoptimizeTransformHierarchy(*character.root);
    EXPECT_TRUE(character.animator->GetHasTransformHierarchy());
    Transform* hips = character.Find("Hips");
    Transform* spine = character.Find("Spine");
    ASSERT_TRUE(hips != nullptr && spine != nullptr) << "made again";
    EXPECT_EQ(&character.Own(), hips->GetParent());
    EXPECT_EQ(hips, spine->GetParent());
    EXPECT_EQ(keptHand, character.Find("Hand")) << "a bone that survived is reused";
    EXPECT_EQ(spine, keptHand->GetParent());
    EXPECT_EQ(keptLeg, character.Find("Leg"));
    EXPECT_EQ(hips, keptLeg->GetParent());
    EXPECT_EQ(keptHand, character.Find("Prop")->GetParent());
    EXPECT_NEAR(0.0f, Magnitude(hips->GetLocalPosition() - Vector3f(0, 1, 0)), 1e-5f) << "default pose";
    EXPECT_NEAR(0.0f, Magnitude(spine->GetLocalPosition() - Vector3f(0, 0.5f, 0)), 1e-5f);
    EXPECT_NEAR(0.0f, Magnitude(keptHand->GetLocalPosition() - handLocal), 1e-5f) << "back at its default local place";
    EXPECT_TRUE(CompareApproximately(handRotation, keptHand->GetLocalRotation(), 1e-5f));
    EXPECT_EQ(1, hips->GetGameObject().GetComponentCount()) << "a new bone is a game object with a transform only";

    const dynamic_array<PPtr<Transform> >& bones = character.body->GetBones();
    ASSERT_EQ(4u, bones.size());
    EXPECT_EQ(hips->GetInstanceID(), bones[0].GetInstanceID());
    EXPECT_EQ(spine->GetInstanceID(), bones[1].GetInstanceID());
    EXPECT_EQ(keptHand->GetInstanceID(), bones[2].GetInstanceID());
    EXPECT_EQ(keptLeg->GetInstanceID(), bones[3].GetInstanceID());
    EXPECT_EQ(hips->GetInstanceID(), character.body->GetRootBone().GetInstanceID());
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front();

    // Hashes of another skeleton: null entries and a null root bone, never another bone.
    const dynamic_array<PPtr<Transform> >& strange = character.stranger->GetBones();
    ASSERT_EQ(2u, strange.size());
    EXPECT_EQ(spine->GetInstanceID(), strange[0].GetInstanceID());
    EXPECT_EQ(0, strange[1].GetInstanceID());
    EXPECT_EQ(0, character.stranger->GetRootBone().GetInstanceID());

    const std::vector<std::string> children = ChildNames(character.Own());
    DeoptimizeTransformHierarchy(*character.root);
    EXPECT_EQ(children, ChildNames(character.Own())) << "already de-optimised";
}

TEST(OptimizeTransformHierarchy, BelowADeeperAvatarRootAnExposedNameIsLookedUpFromTheAnimatorAndKeepsNothing)
{
    Orlim::GameObject& top = CreateGameObject("Top", "Transform", "Animator", nullptr);
    Transform* rig = CreateGameObject("Rig", "Transform", nullptr).QueryComponent<Transform>();
    Transform* hips = CreateGameObject("Hips", "Transform", nullptr).QueryComponent<Transform>();
    hips->SetParent(rig);
    CreateGameObject("Hand", "Transform", nullptr).QueryComponent<Transform>()->SetParent(hips);
    // Built while the rig stands alone, so its paths start below the rig.
    TestAvatar avatar;
    ASSERT_EQ("", AvatarBuilder::BuildAvatar(*avatar.avatar, rig->GetGameObject(), HumanDescription(), AvatarBuilder::Options()));
    rig->SetParent(top.QueryComponent<Transform>());
    Animator* animator = top.QueryComponent<Animator>();
    animator->SetAvatar(avatar.avatar);
    ASSERT_EQ(rig, &animator->GetAvatarRoot());

    const std::string exposed[1] = {"Hips/Hand"};
    OptimizeTransformHierarchy(top, exposed, 1);
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(nullptr, FindTransformWithName(top.QueryComponent<Transform>(), "Hand")) << "\"Hand\" is no child of Top";
    EXPECT_EQ(nullptr, FindTransformWithName(top.QueryComponent<Transform>(), "Rig")) << "nothing kept the avatar root either";
    animator->SetAvatar(nullptr);
    DestroyObjectHighLevel(&top, true);
}
