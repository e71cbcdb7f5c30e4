/*
 * Builds the walking character of the playing scene and the ground it may walk on. AddWalker first
 * lays the walkway and the box that stands in its hole, then makes the skeleton, the avatar over
 * it, the skinned body, the two clips with their controller, and last sets up the animator and the
 * agent. Every object is made through the one DataFolderWriter, so nothing reaches the disk until
 * the caller writes the folder. The bone order made by AddSkeleton is shared by the avatar
 * description, the box sizes and the renderer's bone list. A step that fails hands back null or
 * false, and AddWalker passes that on as null.
 */
#include "Tools/MakeSampleGame/SampleParts.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/AI/Internal/Components/NavMeshAgent.h"
#include "Runtime/AI/Internal/NavMeshData.h"
#include "Runtime/AI/Internal/NavMeshSettings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"
#include "Tools/DataFolderWriter/DataFolderWriter.h"
#include "Tools/DataFolderWriter/SkinnedCharacterWriter.h"
#include "Tools/MakeSampleGame/SampleView.h"
#include "Tools/NavMeshWriter/NavMeshTileWriter.h"

namespace
{
    // The body's bones as scene game objects under the root, laid out as the humanoid model
    // lays them out; the description names them for the avatar builder.
    std::vector<Transform*> AddSkeleton(DataFolderWriter& writer, int scene, Transform& root, HumanDescription& description)
    {
        // The model is only read for names, local positions and the description. It ends with this
        // function, so the transforms returned are the scene's own and not the model's.
        HumanoidHierarchy model(root.GetName(), false);
        std::vector<Transform*> bones(model.bones.size());
        for (size_t b = 0; b < bones.size(); ++b)
        {
            // A parent needs a lower index than its children, for bones[parent] is read while
            // later entries are still null. A bone without a parent gives a negative index and
            // hangs from the root.
            const int parent = HumanTrait::GetParent(int(b));
            Orlim::GameObject& bone = writer.CreateGameObject(scene, model.bones[b]->GetName(), parent < 0 ? &root : bones[size_t(parent)]);
            bones[b] = bone.QueryComponent<Transform>();
            bones[b]->SetLocalPosition(model.bones[b]->GetLocalPosition());
        }
        description = model.description;
        return bones;
    }

    // A looping muscle clip of a second whose curves swing the named muscles between their
    // values at the clip's start (and end) and its middle. The body stands upright at its
    // centre of mass's height, which a clip gives in units of the avatar's own.
    struct MuscleSwing
    {
        // Only the pointer is held, so the name has to outlive the clip's building; the callers
        // pass literals.
        const char* muscle;
        float start, middle;
    };

    // Appends the given swings to the upright body curves and gives each three keys. A swing of
    // 0.95 and 0.05 becomes 0.95 at 0 s, 0.05 at 0.5 s and 0.95 at 1 s; the equal ends let the
    // loop close without a jump. Null when the muscle clip cannot be built.
    AnimationClip* AddMuscleClip(DataFolderWriter& writer, int scene, const char* name, std::initializer_list<MuscleSwing> swings)
    {
        AnimationClip& clip = AnimationClipWriter(writer, scene).AddClip(name, false);
        // Start and middle are equal, so these curves are flat: no sideways or forward travel, and
        // the identity rotation (0, 0, 0, 1).
        const MuscleSwing upright[] = {{"RootT.x", 0, 0}, {"RootT.y", 1, 1}, {"RootT.z", 0, 0}, {"RootQ.x", 0, 0}, {"RootQ.y", 0, 0}, {"RootQ.z", 0, 0}, {"RootQ.w", 1, 1}};
        std::vector<MuscleSwing> all(std::begin(upright), std::end(upright));
        all.insert(all.end(), swings.begin(), swings.end());
        for (const MuscleSwing& swing : all)
        {
            AnimationCurve curve;
            curve.AddKey(KeyframeTpl<float>(0.0f, swing.start));
            curve.AddKey(KeyframeTpl<float>(0.5f, swing.middle));
            curve.AddKey(KeyframeTpl<float>(1.0f, swing.start));
            // The curve is bound to the Animator with the muscle's name as its attribute, not to a
            // bone's transform, so the clip holds no bone names.
            clip.AddFloatCurve(curve, "", Animator::GetClassIDStatic(), swing.muscle);
        }
        // The range from 0 to 1 has to match the first and last keys above.
        if (!AnimationClipWriter::BuildMuscleClip(clip, 0.0f, 1.0f, false, true))
            return nullptr;
        return &clip;
    }

    // Idle: standing, the thighs straight down (halfway up their front-back range), the knees
    // and elbows stretched, the arms down. Walk: each thigh and the opposite arm swing forward
    // and back over the second, a stride a step.
    AnimatorController* AddLocomotion(DataFolderWriter& writer, int scene)
    {
        const std::initializer_list<MuscleSwing> standing = {
            {"Left Upper Leg Front-Back", 0.5f, 0.5f}, {"Right Upper Leg Front-Back", 0.5f, 0.5f}, {"Left Lower Leg Stretch", 1, 1},
            {"Right Lower Leg Stretch", 1, 1}, {"Left Arm Down-Up", -1, -1}, {"Right Arm Down-Up", -1, -1}, {"Left Forearm Stretch", 1, 1},
            {"Right Forearm Stretch", 1, 1}};
        AnimationClip* idle = AddMuscleClip(writer, scene, "Idle", standing);
        // At 0 s the left thigh (0.95) and right arm (0.7) are at their high ends while the right
        // thigh (0.05) and left arm (-0.7) are at their low ends; at 0.5 s they have changed
        // places, and at 1 s they are back. The other muscles hold still.
        AnimationClip* walk = AddMuscleClip(writer, scene, "Walk",
                                            {{"Left Upper Leg Front-Back", 0.95f, 0.05f}, {"Right Upper Leg Front-Back", 0.05f, 0.95f},
                                             {"Left Lower Leg Stretch", 0.8f, 0.8f}, {"Right Lower Leg Stretch", 0.8f, 0.8f},
                                             {"Left Arm Down-Up", -0.8f, -0.8f}, {"Right Arm Down-Up", -0.8f, -0.8f},
                                             {"Left Arm Front-Back", -0.7f, 0.7f}, {"Right Arm Front-Back", 0.7f, -0.7f},
                                             {"Left Forearm Stretch", 1, 1}, {"Right Forearm Stretch", 1, 1}});
        if (idle == nullptr || walk == nullptr)
            return nullptr;
        // Idle's blend tree goes to the walk as "Speed" rises, and "Run" walks.
        const PPtr<AnimationClip> still(idle), stride(walk);
        // The clips are matched to the controller's motions by position, so reordering this list
        // changes which state plays which clip.
        AnimatorController& controller = AnimatorControllerWriter(writer, scene).AddController("Locomotion", {still, stride, stride, still});
        // The base layer moves the whole body; the upper layer is not used.
        controller.GetAsset()->m_LayerArray[0]->m_BodyMask = kinetra::human::FullBodyMask();
        controller.GetAsset()->m_LayerArray[1]->m_DefaultWeight = 0.0f;
        // The clips carry no foot goals for the feet to be held at.
        const kinetra::animation::ControllerConstant& constant = *controller.GetAsset();
        // The reference is const, but the states behind its pointers are not, so this changes the
        // controller itself, for every state of every state machine.
        for (uint32_t m = 0; m < constant.m_StateMachineCount; ++m)
            for (uint32_t state = 0; state < constant.m_StateMachineArray[m]->m_StateConstantCount; ++state)
                constant.m_StateMachineArray[m]->m_StateConstantArray[state]->m_IKOnFeet = false;
        return &controller;
    }

    // The walkable rectangle cut into a grid of three by three around the hole in its middle,
    // whose cell is left out: neighbouring cells share whole edges.
    NavMeshData* AddWalkway(DataFolderWriter& writer, int scene)
    {
        using namespace SampleView;
        // The hole is wider than the box by the walker's radius, because the agent's path is that
        // of its centre. With a half size of 0.5 and a radius of 0.3, say, the centre would stay
        // 0.8 from the middle of the box.
        const float grow = kObstacleHalfSize + kWalkerRadius;
        // The four values must ascend, so the widened hole has to lie inside the walkable
        // rectangle; otherwise cells would turn inside out.
        const float xs[4] = {kWalkableMin[0], kObstacleCentre[0] - grow, kObstacleCentre[0] + grow, kWalkableMax[0]};
        // The walkable corners are pairs of x and z, while the obstacle's centre is x, y, z: hence
        // index 1 beside index 2.
        const float zs[4] = {kWalkableMin[1], kObstacleCentre[2] - grow, kObstacleCentre[2] + grow, kWalkableMax[1]};
        const float y = kWalkerStart[1];
        NavTileDescription tile;
        // Rounds down and not towards zero, so negative coordinates find their tile: with a tile
        // size of 10, a minimum of -3 gives tile -1, spanning -10 to 0. Only this one tile is
        // written, so the whole rectangle has to fit in it.
        tile.x = int(std::floor(kWalkableMin[0] / kNavTileSize));
        tile.y = int(std::floor(kWalkableMin[1] / kNavTileSize));
        tile.bmin[0] = tile.x * kNavTileSize;
        tile.bmin[1] = y - 1.0f;
        tile.bmin[2] = tile.y * kNavTileSize;
        tile.bmax[0] = tile.bmin[0] + kNavTileSize;
        tile.bmax[1] = y + 1.0f;
        tile.bmax[2] = tile.bmin[2] + kNavTileSize;
        tile.cellSize = 0.05f;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
            {
                if (i == 1 && j == 1)
                    continue;
                NavTilePolygon cell;
                // The corners run (x0, z0), (x0, z1), (x1, z1), (x1, z0), the same turn as the
                // visible ground's square. Neighbours take their corners from the same array
                // entries, so shared edges match exactly.
                cell.corners = {xs[i], y, zs[j], xs[i], y, zs[j + 1], xs[i + 1], y, zs[j + 1], xs[i + 1], y, zs[j]};
                tile.polygons.push_back(cell);
            }
        NavMeshData* navigation = static_cast<NavMeshData*>(writer.Create(NavMeshData::GetClassIDStatic()));
        navigation->SetName("Walkway");
        // The tile size has to be the one the tile's index and bounds were worked out with, and
        // the radius the one the hole was widened by.
        navigation->SetNavMeshParams(NavMeshParams{kNavTileSize, 2.0f, kWalkerRadius, 0.5f, 0.25f});
        const std::vector<uint8_t> block = WriteNavMeshTile(tile);
        NavMeshTileData data;
        data.m_MeshData.assign(block.begin(), block.end());
        navigation->GetNavMeshTiles().push_back(data);
        writer.AddSharedAsset(scene, *navigation);
        // The navigation data is a shared asset; this settings object in the scene is what refers
        // to it.
        NavMeshSettings* settings = static_cast<NavMeshSettings*>(writer.Create(NavMeshSettings::GetClassIDStatic()));
        settings->SetNavMeshData(navigation);
        writer.AddSceneObject(scene, *settings);
        return navigation;
    }

    // Adds only something to see, with no collider. The walker keeps clear of it because
    // AddWalkway leaves the hole out, so both must use the same centre and half size. False when a
    // component cannot be added.
    bool AddObstacle(DataFolderWriter& writer, int scene, Shader& lit)
    {
        using namespace SampleView;
        Orlim::GameObject& box = writer.CreateGameObject(scene, "Obstacle");
        box.QueryComponent<Transform>()->SetLocalPosition(Vector3f(kObstacleCentre[0], kObstacleCentre[1], kObstacleCentre[2]));
        MeshFilter* filter = static_cast<MeshFilter*>(writer.AddComponent(scene, box, MeshFilter::GetClassIDStatic()));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(writer.AddComponent(scene, box, MeshRenderer::GetClassIDStatic()));
        if (filter == nullptr || renderer == nullptr)
            return false;
        filter->SetSharedMesh(&MeshWriter(writer, scene).AddMesh(SampleBox("Obstacle", kObstacleHalfSize)));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(&AddColoredMaterial(writer, scene, lit, "Obstacle", kObstacleColor), 0);
        return true;
    }
}

// Returns the walker's root object, or null after any failure. Objects made before the failure
// stay with the writer, but WriteScenes then returns before it writes.
Orlim::GameObject* AddWalker(DataFolderWriter& writer, int scene, Shader& lit, Shader& unlit)
{
    using namespace SampleView;
    if (AddWalkway(writer, scene) == nullptr || !AddObstacle(writer, scene, lit))
        return nullptr;
    Orlim::GameObject& walker = writer.CreateGameObject(scene, "Walker");
    Transform& root = *walker.QueryComponent<Transform>();
    HumanDescription description;
    const std::vector<Transform*> bones = AddSkeleton(writer, scene, root, description);
    Avatar* avatar = static_cast<Avatar*>(writer.Create(Avatar::GetClassIDStatic()));
    AvatarBuilder::Options options;
    options.avatarType = AvatarBuilder::kHumanoid;
    options.useSkeletonFilter = true;
    // The bones must already hang under the walker, for the description refers to them by name. An
    // empty result means success; otherwise it is the error text.
    const std::string built = AvatarBuilder::BuildAvatar(*avatar, walker, description, options);
    if (!built.empty())
    {
        fprintf(stderr, "the walker's avatar: %s\n", built.c_str());
        return nullptr;
    }
    avatar->SetName("Walker");
    writer.AddSharedAsset(scene, *avatar);

    // Broader boxes on the hips, chest and head than on the limbs.
    std::vector<float> sizes(bones.size(), 0.07f);
    // The indices are the humanoid's bone numbers, as in the bones list, which therefore needs at
    // least eleven entries.
    sizes[0] = 0.14f;
    sizes[8] = 0.15f;
    sizes[10] = 0.11f;
    Orlim::GameObject& body = writer.CreateGameObject(scene, "Body", &root);
    Mesh* mesh = CreateSkinnedCharacterMesh(root, bones, bones[0], *body.QueryComponent<Transform>(), 0.07f, sizes);
    SkinnedMeshRenderer* skin = static_cast<SkinnedMeshRenderer*>(writer.AddComponent(scene, body, SkinnedMeshRenderer::GetClassIDStatic()));
    AnimatorController* controller = AddLocomotion(writer, scene);
    Animator* animator = static_cast<Animator*>(writer.AddComponent(scene, walker, Animator::GetClassIDStatic()));
    NavMeshAgent* agent = static_cast<NavMeshAgent*>(writer.AddComponent(scene, walker, NavMeshAgent::GetClassIDStatic()));
    // The results are checked together, before the first of them is used.
    if (mesh == nullptr || skin == nullptr || controller == nullptr || animator == nullptr || agent == nullptr)
        return nullptr;
    mesh->SetName("Walker Body");
    writer.AddSharedAsset(scene, *mesh);
    dynamic_array<PPtr<Transform> > list(kMemTempAlloc);
    for (Transform* bone : bones)
        list.push_back(PPtr<Transform>(bone));
    // The mesh refers to bones by their place in this list, so it must keep the order given to
    // CreateSkinnedCharacterMesh.
    skin->Setup(mesh, list);
    skin->SetRootBone(PPtr<Transform>(bones[0]));
    skin->SetMaterialCount(1);
    skin->SetMaterial(&AddColoredMaterial(writer, scene, unlit, "Walker", kWalkerColor), 0);

    // The avatar is what turns the clips' muscle values into rotations of these bones.
    animator->SetAvatar(avatar);
    animator->SetController(controller);
    // The agent moves the walker; the clips walk on the spot.
    animator->SetApplyRootMotion(false);
    agent->SetRadius(kWalkerRadius);
    agent->SetSpeed(kWalkerSpeed);
    agent->SetAcceleration(8.0f);
    // In degrees a second: a half turn takes a quarter of a second.
    agent->SetAngularSpeed(720.0f);
    agent->SetStoppingDistance(0.1f);
    // The bones and the body are children of the root and move with it. The start's height is also
    // the walkway's, which puts the agent on its surface.
    root.SetLocalPosition(Vector3f(kWalkerStart[0], kWalkerStart[1], kWalkerStart[2]));
    return &walker;
}
