/*
 * Sets up a humanoid rig on top of a skeleton and answers questions about it: mass centre,
 * orientation, muscle ranges, colliders, handles and limb goals. The static tables share one bone
 * order and one muscle order, and m_HumanBoneIndex turns a bone into a skeleton node, with −1 for
 * an unmapped bone. Set-up runs in stages on that mapping: HumanAdjustMass moves the shares of
 * missing bones, HumanSetupAxes uses those masses to place the root and then sets up the bone
 * axes, and HumanSetupCollider sizes its shapes from the axes' lengths. The queries afterwards
 * combine a pose with the stored axes, masses and colliders. Many of them read node positions
 * without a test, so the upper arms, upper legs and similar main bones have to be mapped first.
 */
#include "Runtime/kinetra/human/human.h"

#include <cmath>
#include "Runtime/kinetra/generic/blobtransfer.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace human
{
using math::float4;
using math::xform;

namespace
{
    // The position in this list is the bone's number, and the mass, muscle, axes and children
    // tables below follow the same order. Inserting or moving a bone means changing them together.
    const char* const boneName[kLastBone] = {
        "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine", "Chest", "Neck", "Head",
        "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm", "LeftHand", "RightHand",
        "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

    // A muscle's index here is the number used in Bone2DoF and in m_DoFArray. Index 21, "Left
    // Lower Leg Stretch", for example, is the first entry of the left lower leg's row there.
    const char* const muscleName[kLastDoF] = {
        "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right", "Chest Twist Left-Right",
        "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right", "Head Turn Left-Right",
        "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close", "Jaw Left-Right",
        "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out", "Left Lower Leg Stretch",
        "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out", "Left Toes Up-Down",
        "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out", "Right Lower Leg Stretch",
        "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out", "Right Toes Up-Down",
        "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back", "Left Arm Twist In-Out",
        "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
        "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back", "Right Arm Twist In-Out",
        "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up", "Right Hand In-Out"};

    // Relative weights that sum to 82.5; the Human constructor divides by that sum, so the hips'
    // 12 becomes a share of about 0.145. Eyes and jaw weigh nothing and therefore do not affect
    // any mass-weighted result.
    const float HumanBoneDefaultMass[kLastBone] = {12.0f, 10.0f, 10.0f, 4.0f, 4.0f, 0.8f, 0.8f, 2.5f, 24.0f, 1.0f, 4.0f, 0.5f,
                                                   0.5f, 2.0f, 2.0f, 1.5f, 1.5f, 0.5f, 0.5f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f};

    // Per bone, the muscle of its z, y and x axis (in that order), −1 for none.
    constexpr int32_t Bone2DoF[kLastBone][3] = {
        {-1, -1, -1}, {18, 19, 20}, {26, 27, 28}, {21, -1, 22}, {29, -1, 30}, {23, 24, -1}, {31, 32, -1}, {0, 1, 2},
        {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {34, 35, -1}, {43, 44, -1}, {36, 37, 38}, {45, 46, 47}, {39, -1, 40},
        {48, -1, 49}, {41, 42, -1}, {50, 51, -1}, {25, -1, -1}, {33, -1, -1}, {12, 13, -1}, {14, 15, -1}, {16, 17, -1}};

    // The reverse of Bone2DoF: per muscle its bone and axis (0 x, 1 y, 2 z).
    struct MuscleTable
    {
        // Indexed by muscle. Muscle 22 gives bone 3, the left lower leg, and axis 0, because it
        // stands in the last column of that row.
        int32_t DoF2Bone[kLastDoF];
        int32_t DoF2BoneDoFIndex[kLastDoF];
        // The arrays are zeroed first because a constexpr constructor has to initialise its
        // members. No zero is left over by accident: Bone2DoF names each muscle from 0 to 51
        // exactly once, so the loop overwrites every entry.
        constexpr MuscleTable() : DoF2Bone(), DoF2BoneDoFIndex()
        {
            for (int bone = 0; bone < kLastBone; ++bone)
                for (int stored = 0; stored < 3; ++stored)
                    if (Bone2DoF[bone][stored] >= 0)
                    {
                        DoF2Bone[Bone2DoF[bone][stored]] = bone;
                        // Bone2DoF stores z, y, x while axes are numbered x 0, y 1, z 2, so the
                        // column is mirrored: column 0 becomes axis 2 and column 2 becomes axis 0.
                        // MuscleFromBone applies the same mirroring the other way.
                        DoF2BoneDoFIndex[Bone2DoF[bone][stored]] = 2 - stored;
                    }
        }
    };
    // Built at compile time, so the reverse table is ready before any other static object is
    // constructed and follows Bone2DoF without being edited by hand.
    constexpr MuscleTable s_Muscles;

// Fills one SetupAxesInfo row: four components per group, with the fourth fixed at 1 for the p and
// s groups and at 0 for the m, min and max groups. Only the last argument is passed through as the
// final field; the 1 before it is the same for every bone.
#define BODY_AXES(px, py, pz, mx, my, mz, minX, minY, minZ, maxX, maxY, maxZ, sx, sy, sz, force) \
    {{px, py, pz, 1.0f}, {mx, my, mz, 0.0f}, {minX, minY, minZ, 0.0f}, {maxX, maxY, maxZ, 0.0f}, {sx, sy, sz, 1.0f}, 1, force}
    // Rows are in bone order. Apart from the hips, an axis with no muscle in Bone2DoF has a range
    // of 0 to 0 here, such as y of the lower legs and x of the feet, so a muscle added there needs
    // a range in this table too. Left and right rows share their ranges and differ in signs.
    const skeleton::SetupAxesInfo setupAxesInfoArray[kLastBone] = {
        BODY_AXES(0, 0, 0, -1, 0, 0, -40, -40, -40, 40, 40, 40, 1, 1, 1, 0),
        BODY_AXES(-0.268f, 0, 0, 1, 0, 0, -60, -60, -90, 60, 60, 50, 1, 1, 1, 0),
        BODY_AXES(-0.268f, 0, 0, 1, 0, 0, -60, -60, -90, 60, 60, 50, -1, -1, 1, 0),
        BODY_AXES(0.839f, 0, 0, 1, 0, 0, -90, 0, -80, 90, 0, 80, 1, 1, -1, 0),
        BODY_AXES(0.839f, 0, 0, 1, 0, 0, -90, 0, -80, 90, 0, 80, -1, 1, -1, 0),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, -30, -50, 0, 30, 50, 1, 1, 1, -2),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, -30, -50, 0, 30, 50, 1, -1, 1, -2),
        BODY_AXES(0, 0, 0, -1, 0, 0, -40, -40, -40, 40, 40, 40, 1, 1, 1, 0),
        BODY_AXES(0, 0, 0, -1, 0, 0, -40, -40, -40, 40, 40, 40, 1, 1, 1, 0),
        BODY_AXES(0, 0, 0, -1, 0, 0, -40, -40, -40, 40, 40, 40, 1, 1, 1, 0),
        BODY_AXES(0, 0, 0, -1, 0, 0, -40, -40, -40, 40, 40, 40, 1, 1, 1, 2),
        BODY_AXES(0, 0, 0, 0, 0, 1, 0, -15, -15, 0, 15, 30, 1, 1, -1, 0),
        BODY_AXES(0, 0, 0, 0, 0, 1, 0, -15, -15, 0, 15, 30, 1, 1, 1, 0),
        BODY_AXES(0, 0.268f, 0.364f, 0, 0, 1, -90, -100, -60, 90, 100, 100, 1, 1, -1, 0),
        BODY_AXES(0, -0.268f, -0.364f, 0, 0, 1, -90, -100, -60, 90, 100, 100, -1, 1, 1, 0),
        BODY_AXES(0, 0.839f, 0, 0, 1, 0, -90, 0, -80, 90, 0, 80, 1, 1, -1, 0),
        BODY_AXES(0, -0.839f, 0, 0, 1, 0, -90, 0, -80, 90, 0, 80, -1, 1, 1, 0),
        BODY_AXES(0, 0, 0, 0, 0, 1, 0, -40, -80, 0, 40, 80, 1, 1, -1, 0),
        BODY_AXES(0, 0, 0, 0, 0, 1, 0, -40, -80, 0, 40, 80, 1, 1, 1, 0),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, 0, -50, 0, 0, 50, 1, 1, 1, 3),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, 0, -50, 0, 0, 50, 1, 1, 1, 3),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, -20, -10, 0, 20, 15, 1, 1, -1, 3),
        BODY_AXES(0, 0, 0, 1, 0, 0, 0, -20, -10, 0, 20, 15, 1, -1, -1, 3),
        BODY_AXES(0.09f, 0, 0, 1, 0, 0, 0, -10, -10, 0, 10, 10, 1, 1, -1, 3),
    };
#undef BODY_AXES

    // Per goal: its own bone, then the top, middle and end of its limb.
    const int32_t s_HumanGoalInfo[kLastGoal][4] = {
        {kLeftFoot, kLeftUpperLeg, kLeftLowerLeg, kLeftFoot},
        {kRightFoot, kRightUpperLeg, kRightLowerLeg, kRightFoot},
        {kLeftHand, kLeftUpperArm, kLeftLowerArm, kLeftHand},
        {kRightHand, kRightUpperArm, kRightLowerArm, kRightHand}};

    const float kOneThird = 0.33333334f;

    // Gives −1 for an unmapped bone, so the result must be tested before it is used as an index.
    inline int32_t Node(const Human* human, int32_t bone) { return human->m_HumanBoneIndex[bone]; }
    inline bool Mapped(const Human* human, int32_t bone) { return human->m_HumanBoneIndex[bone] >= 0; }
    // The bone must be mapped: −1 cast to uint32_t would become an index far past the end of the
    // pose. The reference points into the pose and lives only as long as it does.
    inline const float4& Position(const Human* human, const skeleton::SkeletonPose* pose, int32_t bone)
    {
        return pose->m_X[uint32_t(Node(human, bone))].t;
    }

    // The axes record of a skeleton node, or null when it has none.
    inline const math::Axes* NodeAxes(const skeleton::Skeleton* skeleton, int32_t node)
    {
        const int32_t axesId = skeleton->m_Node[uint32_t(node)].m_AxesId;
        return axesId >= 0 ? &skeleton->m_AxesArray[uint32_t(axesId)] : nullptr;
    }

    // Null covers two cases, a bone that is not mapped and a mapped node without an axes record.
    // Callers that accept either can make one test.
    inline const math::Axes* BoneAxes(const Human* human, int32_t bone)
    {
        return Mapped(human, bone) ? NodeAxes(human->m_Skeleton.Get(), Node(human, bone)) : nullptr;
    }

    // Does nothing when the source bone is mapped. Clearing the source after adding keeps the
    // total unchanged and makes a repeated call harmless, since the second one adds zero.
    void MoveMass(Human* human, int32_t from, int32_t to)
    {
        if (Mapped(human, from))
            return;
        human->m_HumanBoneMass[to] += human->m_HumanBoneMass[from];
        human->m_HumanBoneMass[from] = 0.0f;
    }

    // The reciprocal estimate, one Newton step, clamped to the finite range.
    inline float ReciprocalFast(float value)
    {
        const float estimate = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(value)));
        // One Newton step for 1/value roughly squares the relative error of the 12-bit hardware
        // estimate, which brings it close to single precision without a division.
        const float refined = estimate * (2.0f - value * estimate);
        return math::clampScalar(refined, -FLT_MAX, FLT_MAX);
    }
}

// --- Tables ------------------------------------------------------------------

bool RequiredBone(uint32_t index) { return index < uint32_t(kLastBone) && ((kRequiredBonesMask >> index) & 1u) != 0; }
// The index is used as it comes, so it must be below kLastBone; MuscleName likewise needs one
// below kLastDoF.
const char* BoneName(uint32_t index) { return boneName[index]; }
const char* MuscleName(uint32_t index) { return muscleName[index]; }

// Gives −1 both for arguments out of range and for an axis that has no muscle, such as any axis of
// the hips. Bone 3 with axis 0 reads column 2 and gives muscle 22.
int32_t MuscleFromBone(int32_t bone, int32_t axis)
{
    // The casts turn negative numbers into very large ones, so one comparison per argument covers
    // both ends of the range.
    if (uint32_t(bone) >= uint32_t(kLastBone) || uint32_t(axis) >= 3u)
        return -1;
    return Bone2DoF[bone][2 - axis];
}

// Numbers from kLastDoF up give −1; the muscle is expected to be zero or more.
int32_t BoneFromMuscle(int32_t muscle)
{
    return muscle < kLastDoF ? s_Muscles.DoF2Bone[muscle] : -1;
}

// Returns a reference into the static table, valid for the whole run. The index must be below
// kLastBone.
const skeleton::SetupAxesInfo& GetAxeInfo(uint32_t index) { return setupAxesInfoArray[index]; }
// The column is 0 for the goal's own bone and 1, 2 or 3 for the top, middle and end of the limb.
// Neither argument is tested.
int32_t GoalBone(Goal goal, int32_t which) { return s_HumanGoalInfo[goal][which]; }

// --- Pose quality ------------------------------------------------------------

namespace
{
    // Per bone its child bones, −1 after the last.
    const int32_t BoneChildren[kLastBone][3] = {
        {kLeftUpperLeg, kRightUpperLeg, kSpine}, {kLeftLowerLeg, -1, -1}, {kRightLowerLeg, -1, -1}, {kLeftFoot, -1, -1},
        {kRightFoot, -1, -1}, {kLeftToes, -1, -1}, {kRightToes, -1, -1}, {kChest, -1, -1}, {kNeck, kLeftShoulder, kRightShoulder},
        {kHead, -1, -1}, {kLeftEye, kRightEye, kJaw}, {kLeftUpperArm, -1, -1}, {kRightUpperArm, -1, -1}, {kLeftLowerArm, -1, -1},
        {kRightLowerArm, -1, -1}, {kLeftHand, -1, -1}, {kRightHand, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
        {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
}

// Stores in masses, for this bone and each one below it, the default mass of the bone plus
// everything hanging from it. The left upper arm gives 2 + 1.5 + 0.5 = 4, and the hips collect the
// full 82.5. Entries outside the starting bone's branch are not written, so a caller that needs
// the whole array starts at the hips.
float ComputeHierarchicMass(int32_t bone, float* masses)
{
    masses[bone] = HumanBoneDefaultMass[bone];
    // Bones numbered after the right lower arm are leaves with rows of −1, so the test merely
    // saves the walk over them. A child given to one of those bones would be ignored until this
    // bound is raised.
    if (bone <= kRightLowerArm)
        for (int32_t child : BoneChildren[bone])
            if (child >= 0)
                masses[bone] += ComputeHierarchicMass(child, masses);
    return masses[bone];
}

// Scores how close a difference pose is to zero, from 0 to 1. Each muscle counts with the mass its
// bone carries, so a spine muscle (40.5) outweighs a hand muscle (0.5), and eye and jaw muscles
// have no say. The tolerance must be above zero because it is a divisor.
float DeltaPoseQuality(const HumanPose& pose, float tolerance)
{
    float masses[kLastBone];
    // Starting at the hips reaches all the bones, so no entry of the uninitialised array is read
    // before it is written.
    ComputeHierarchicMass(kHips, masses);
    float total = 0.0f, score = 0.0f;
    for (int32_t i = 0; i < kLastDoF; ++i)
    {
        const float m = masses[BoneFromMuscle(i)];
        total += m;
        // A muscle at zero earns its full mass and one at or past the tolerance earns nothing,
        // with a straight line between. With a tolerance of 0.5, a value of 0.1 or −0.1 earns 0.8
        // of its mass.
        score += m * math::clampScalar((tolerance - std::fabs(pose.m_DoFArray[i])) / tolerance, 0.0f, 1.0f);
    }
    return score / total;
}

// --- Creation ----------------------------------------------------------------

Human::Human()
    : m_HandlesCount(0), m_ColliderCount(0), m_Scale(1.0f), m_ArmTwist(0.5f), m_ForeArmTwist(0.5f), m_UpperLegTwist(0.5f), m_LegTwist(0.5f)
    , m_ArmStretch(0.05f), m_LegStretch(0.05f), m_FeetSpacing(0.0f), m_HasLeftHand(false), m_HasRightHand(false)
{
    // Summed in bone order in single precision, so the shares add up as stored data expects.
    float sum = 0.0f;
    for (float mass : HumanBoneDefaultMass)
        sum += mass;
    for (int i = 0; i < kLastBone; ++i)
    {
        // Unmapped until the caller fills in the skeleton nodes; the functions below treat any
        // negative value this way.
        m_HumanBoneIndex[i] = -1;
        m_HumanBoneMass[i] = HumanBoneDefaultMass[i] / sum;
        m_ColliderIndex[i] = -1;
    }
}

// Builds the human with default shares and no mapped bones. The skeleton and its pose are only
// attached, and DestroyHuman does not free them, so they remain the caller's to release. The
// handle and collider arrays belong to the human and need the same allocator at the end.
Human* CreateHuman(skeleton::Skeleton* skeleton, skeleton::SkeletonPose* skeletonPose, uint32_t handlesCount, uint32_t colliderCount,
                   memory::Allocator& allocator)
{
    Human* human = memory::Construct<Human>(allocator, 16);
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(skeletonPose);
    Handle* handles = memory::ConstructArray<Handle>(allocator, handlesCount, 16);
    human->m_Handles.Set(handles);
    // The count follows the pointer, so an array that could not be made reads as empty instead of
    // leaving a count for a null array. The colliders below are handled the same way.
    human->m_HandlesCount = handles != nullptr ? handlesCount : 0;
    math::Collider* colliders = memory::ConstructArray<math::Collider>(allocator, colliderCount, 16);
    human->m_ColliderArray.Set(colliders);
    human->m_ColliderCount = colliders != nullptr ? colliderCount : 0;
    return human;
}

// Accepts null. The arrays are released before the human because the pointers to them are stored
// inside it.
void DestroyHuman(Human* human, memory::Allocator& allocator)
{
    if (human == nullptr)
        return;
    if (!human->m_Handles.IsNull())
        allocator.Deallocate(human->m_Handles.Get());
    if (!human->m_ColliderArray.IsNull())
        allocator.Deallocate(human->m_ColliderArray.Get());
    allocator.Deallocate(human);
}

// The mass of an unmapped optional bone moves to the bone that carries its motion;
// the chest goes last so that the neck's and shoulders' shares reach the spine too.
void HumanAdjustMass(Human* human)
{
    // Example with neck, shoulders and chest all unmapped: the chest's 24 grows to 26 of 82.5 in
    // the first three calls, and the spine's 2.5 then becomes 28.5. If the chest is mapped, it
    // keeps the 26.
    MoveMass(human, kNeck, kChest);
    MoveMass(human, kLeftShoulder, kChest);
    MoveMass(human, kRightShoulder, kChest);
    MoveMass(human, kChest, kSpine);
    // Toes go to the foot on their own side. Eyes and jaw need no such move because their mass is
    // zero.
    MoveMass(human, kLeftToes, kLeftFoot);
    MoveMass(human, kRightToes, kRightFoot);
}

// Derives the root, the scale, the local pose and the axes of each mapped bone from one global
// pose. Masses should be adjusted beforehand, since the mass centre found here becomes the root
// position and the scale. The height is measured from y = 0, so the pose should stand on that
// plane.
void HumanSetupAxes(Human* human, const skeleton::SkeletonPose* globalPose)
{
    // HumanComputeOrientation takes m_RootX.q out of its result, so the root is reset first.
    // Otherwise a rotation left by an earlier call would leak into the new one.
    human->m_RootX = xform();
    const float4 massCenter = HumanComputeMassCenter(human, globalPose);
    const float4 orientation = HumanComputeOrientation(human, globalPose);
    // From here on HumanComputeOrientation measures relative to this pose: for the set-up pose
    // itself the two rotations cancel.
    human->m_RootX = xform(massCenter, orientation, float4(1, 1, 1, 1));
    // The scale is the height of the mass centre, so a centre 1 unit above y = 0 gives a scale of
    // 1.
    human->m_Scale = massCenter.y;

    skeleton::Skeleton* skeleton = human->m_Skeleton.Get();
    skeleton::SkeletonPoseComputeLocal(skeleton, globalPose, human->m_SkeletonPose.Get());

    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        // Stays −1 for bones that have no node to aim at, which are the feet, the eyes and the
        // jaw; these are described by the factor alone.
        int32_t child = -1;
        float factor = 1.0f;
        switch (bone)
        {
            case kHips: child = Node(human, kSpine); break;
            case kLeftUpperLeg: child = Node(human, kLeftLowerLeg); break;
            case kRightUpperLeg: child = Node(human, kRightLowerLeg); break;
            case kLeftLowerLeg: child = Node(human, kLeftFoot); break;
            case kRightLowerLeg: child = Node(human, kRightFoot); break;
            case kLeftFoot:
            // A foot has no child to aim at here, even when toes are mapped. It passes minus its
            // own height instead, so a foot at y = 0.1 gives −0.1.
            case kRightFoot: factor = -Position(human, globalPose, bone).y; break;
            // Aims at the next mapped bone up the trunk: chest, then neck, then head. The last
            // choice is taken without a test, so a human without chest and neck needs its head
            // mapped.
            case kSpine: child = Mapped(human, kChest) ? Node(human, kChest) : (Mapped(human, kNeck) ? Node(human, kNeck) : Node(human, kHead)); break;
            case kChest: child = Mapped(human, kNeck) ? Node(human, kNeck) : Node(human, kHead); break;
            case kNeck: child = Node(human, kHead); break;
            case kHead:
                // The head is aimed by the nearest mapped bone below it, with a negative factor
                // because that bone lies behind it. The factor shrinks from 1 to 0.5 to 0.25 in
                // size as the bone used lies further down.
                if (Mapped(human, kNeck))
                    child = Node(human, kNeck), factor = -1.0f;
                else if (Mapped(human, kChest))
                    child = Node(human, kChest), factor = -0.5f;
                else
                    child = Node(human, kSpine), factor = -0.25f;
                break;
            case kLeftShoulder: child = Node(human, kLeftUpperArm); break;
            case kRightShoulder: child = Node(human, kRightUpperArm); break;
            case kLeftUpperArm: child = Node(human, kLeftLowerArm); break;
            case kRightUpperArm: child = Node(human, kRightLowerArm); break;
            case kLeftLowerArm: child = Node(human, kLeftHand); break;
            case kRightLowerArm: child = Node(human, kRightHand); break;
            // The hand takes its direction from the lower arm, again with a negative factor, so it
            // does not depend on any finger being mapped.
            case kLeftHand: child = Node(human, kLeftLowerArm), factor = -0.5f; break;
            case kRightHand: child = Node(human, kRightLowerArm), factor = -0.5f; break;
            case kLeftToes: child = Node(human, kLeftFoot), factor = 0.5f; break;
            case kRightToes: child = Node(human, kRightFoot), factor = 0.5f; break;
            default: factor = 0.1f; break; // eyes and jaw
        }
        skeleton::SetupAxes(skeleton, globalPose, setupAxesInfoArray[bone], Node(human, bone), child, true, factor);
    }
}

// Gives each mapped bone the next free collider and fills in its shape, motion types and limits.
// Axes must already be set up because the lengths come from them, and both upper arms and both
// upper legs must be mapped for the two widths.
void HumanSetupCollider(Human* human, const skeleton::SkeletonPose* globalPose)
{
    // The widths across the upper arms and upper legs set the size of parts whose own bone length
    // says little about their thickness, such as the trunk, head, feet and toes.
    const float wa = math::length(Position(human, globalPose, kLeftUpperArm) - Position(human, globalPose, kRightUpperArm));
    const float wl = math::length(Position(human, globalPose, kLeftUpperLeg) - Position(human, globalPose, kRightUpperLeg));
    uint32_t c = 0;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        // The builder makes at least one collider per mapped bone; should a human have
        // fewer, the bones past the last one keep no collider rather than an index past it.
        if (c >= human->m_ColliderCount)
            break;
        human->m_ColliderIndex[bone] = int32_t(c);
        const math::Axes* axes = NodeAxes(human->m_Skeleton.Get(), Node(human, bone));
        // A node without axes still gets a collider, sized as if the bone were 1 unit long.
        const float length = axes != nullptr ? axes->m_Length : 1.0f;
        math::Collider& collider = human->m_ColliderArray[c];
        xform& x = collider.m_X;
        x.s.x = length;
        // Shifts the centre half a length along x, so the collider covers the bone instead of
        // being centred on its joint: a length of 0.4 gives a size of 0.4 and an offset of 0.2.
        // Cases below that need another placement overwrite these values.
        x.t.x = 0.5f * length;
        auto motion = [&](uint32_t mx, uint32_t my, uint32_t mz) {
            collider.m_XMotionType = mx;
            collider.m_YMotionType = my;
            collider.m_ZMotionType = mz;
        };
        // Only x takes a lower limit; y and z get a single maximum. Bones whose case does not call
        // this, such as hips, shoulders, toes, eyes and jaw, keep the limits the collider already
        // had.
        auto limits = [&](float minX, float maxX, float maxY, float maxZ) {
            collider.m_MinLimitX = minX;
            collider.m_MaxLimitX = maxX;
            collider.m_MaxLimitY = maxY;
            collider.m_MaxLimitZ = maxZ;
        };
        switch (bone)
        {
            case kHips:
                // The x offset is put back to zero, so this shape is centred on the hips joint and
                // not halfway towards the spine.
                collider.m_Type = 1; x.t.x = 0.0f; x.s.y = wl; x.s.z = 1.5f * wl; motion(0, 0, 0);
                break;
            case kLeftUpperLeg:
            case kRightUpperLeg:
                collider.m_Type = 4; x.s.y = 0.175f * length; x.s.z = 0.175f * length; motion(2, 2, 2); limits(-70, 10, 45, 60);
                break;
            case kLeftLowerLeg:
            case kRightLowerLeg:
                collider.m_Type = 4; x.s.y = 0.175f * length; x.s.z = 0.175f * length; motion(2, 1, 2); limits(0, 130, 0, 10);
                break;
            case kLeftFoot:
            case kRightFoot:
                // The y offset is a quarter of the y size, so s.y has to be set before it. With wa
                // = 0.4, s.y is 0.34 and t.y is −0.085.
                collider.m_Type = 1; x.s.y = 0.85f * wa; x.s.z = 0.4f * wa; x.t.y = -0.25f * x.s.y; motion(2, 2, 2); limits(-45, 20, 30, 50);
                break;
            case kSpine:
                collider.m_Type = 2; x.s.y = 0.8f * wl; x.s.z = 1.2f * wl; motion(2, 2, 2); limits(-7, 7, 7, 7);
                break;
            case kChest:
                collider.m_Type = 1; x.s.y = 0.6f * wa; x.s.z = wa; motion(2, 2, 2); limits(-11, 11, 11, 11);
                break;
            case kNeck:
                collider.m_Type = 2; x.t.y = 0.1f * length; x.s.y = 0.33f * length; x.s.z = 0.33f * length; motion(2, 2, 2); limits(-10, 10, 20, 5);
                break;
            case kHead:
                // The x size comes from the arm width, not from the bone length, and t.y uses that
                // new size, so the order of the assignments matters. With wa = 0.4, s.x is 0.24
                // and t.y is 0.048. The x offset still comes from the bone length.
                collider.m_Type = 2; x.s.x = 0.6f * wa; x.t.y = 0.2f * x.s.x; x.s.y = 0.45f * wa; x.s.z = 0.4f * wa; motion(2, 2, 2); limits(-5, 8, 20, 10);
                break;
            case kLeftShoulder:
            case kRightShoulder:
                collider.m_Type = 0; x.s.y = 0.2f * wa; x.s.z = 0.1f * wa; motion(0, 0, 0);
                break;
            case kLeftUpperArm:
            case kRightUpperArm:
                collider.m_Type = 4; x.s.y = 0.25f * length; x.s.z = 0.25f * length; motion(2, 2, 2); limits(-100, 100, 20, 45);
                break;
            case kLeftLowerArm:
                // The x range is mirrored between the arms, −130 to 0 here and 0 to 130 on the
                // right, which is why the lower arms have separate cases while the lower legs
                // share one.
                collider.m_Type = 4; x.s.y = 0.25f * length; x.s.z = 0.25f * length; motion(2, 1, 2); limits(-130, 0, 5, 20);
                break;
            case kRightLowerArm:
                collider.m_Type = 4; x.s.y = 0.25f * length; x.s.z = 0.25f * length; motion(2, 1, 2); limits(0, 130, 5, 20);
                break;
            case kLeftHand:
            case kRightHand:
                collider.m_Type = 1; x.s.y = 0.2f * length; x.s.z = 0.5f * length; motion(2, 2, 2); limits(-30, 30, 40, 25);
                break;
            case kLeftToes:
            case kRightToes:
                collider.m_Type = 0; x.s.y = 0.2f * wa; x.s.z = 0.4f * wa; x.t.y = -0.5f * x.s.y; motion(0, 0, 0);
                break;
            default: // eyes and jaw
                collider.m_Type = 0; motion(0, 0, 0);
                break;
        }
        // Counts mapped bones only, so collider numbers run without gaps and usually differ from
        // bone numbers. Always go through m_ColliderIndex to find a bone's collider.
        ++c;
    }
}

// --- Queries -----------------------------------------------------------------

// The left lower arm pairs the hand with the upper arm's node, not its own: stored
// humanoid clips were made with this centre, so it is kept.
float4 HumanComputeBoneMassCenter(const Human* human, const skeleton::SkeletonPose* pose, int32_t bone)
{
    // Every position read here needs its bone mapped, including the neighbours: the centre of a
    // lower leg also reads the foot.
    auto p = [&](int32_t b) -> const float4& { return Position(human, pose, b); };
    switch (bone)
    {
        case kHips: return (p(kLeftUpperLeg) + p(kRightUpperLeg) + p(kSpine)) * kOneThird;
        case kLeftUpperLeg: return (p(kLeftUpperLeg) + p(kLeftLowerLeg)) * 0.5f;
        case kRightUpperLeg: return (p(kRightUpperLeg) + p(kRightLowerLeg)) * 0.5f;
        case kLeftLowerLeg: return (p(kLeftLowerLeg) + p(kLeftFoot)) * 0.5f;
        case kRightLowerLeg: return (p(kRightLowerLeg) + p(kRightFoot)) * 0.5f;
        case kSpine:
            if (Mapped(human, kChest))
                return (p(kSpine) + p(kChest)) * 0.5f;
            // Without a chest the spine stands for the whole upper trunk, so its centre moves up
            // towards the upper arms. The weights 0.1 + 0.45 + 0.45 add up to 1, which keeps the
            // result a true average.
            return p(kSpine) * 0.1f + (p(kLeftUpperArm) + p(kRightUpperArm)) * 0.45f;
        case kChest:
            // The four-point average needs neck and both shoulders; if any one is missing, the
            // centre falls back to the chest and the upper arms.
            if (Mapped(human, kNeck) && Mapped(human, kLeftShoulder) && Mapped(human, kRightShoulder))
                return (p(kChest) + p(kNeck) + p(kLeftShoulder) + p(kRightShoulder)) * 0.25f;
            return (p(kChest) + p(kLeftUpperArm) + p(kRightUpperArm)) * kOneThird;
        case kNeck: return (p(kNeck) + p(kHead)) * 0.5f;
        case kLeftShoulder: return (p(kLeftShoulder) + p(kLeftUpperArm)) * 0.5f;
        case kRightShoulder: return (p(kRightShoulder) + p(kRightUpperArm)) * 0.5f;
        case kLeftUpperArm: return (p(kLeftUpperArm) + p(kLeftLowerArm)) * 0.5f;
        case kRightUpperArm: return (p(kRightUpperArm) + p(kRightLowerArm)) * 0.5f;
        case kLeftLowerArm: return (p(kLeftUpperArm) + p(kLeftHand)) * 0.5f;
        case kRightLowerArm: return (p(kRightLowerArm) + p(kRightHand)) * 0.5f;
        // Feet, head, hands, toes, eyes and jaw use their own joint as the centre.
        default: return p(bone);
    }
}

float4 HumanComputeMassCenter(const Human* human, const skeleton::SkeletonPose* pose)
{
    float4 sum(0, 0, 0, 0);
    float massSum = 0.0f;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        sum += HumanComputeBoneMassCenter(human, pose, bone) * human->m_HumanBoneMass[bone];
        massSum += human->m_HumanBoneMass[bone];
    }
    // Divides by the mass actually summed, so the result is a proper average even if shares of
    // unmapped bones were never moved. At least one mapped bone must have mass.
    return sum * (1.0f / massSum);
}

// Treats each bone as a point mass and sums mass times squared distance to the body's mass centre.
// A bone with a share of 0.1 at a distance of 0.5 adds 0.025. The value is about a point, not
// about a chosen axis.
float HumanComputeMomentumOfInertia(const Human* human, const skeleton::SkeletonPose* pose)
{
    const float4 center = HumanComputeMassCenter(human, pose);
    float inertia = 0.0f;
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(human, bone))
            continue;
        const float4 d = HumanComputeBoneMassCenter(human, pose, bone) - center;
        inertia += human->m_HumanBoneMass[bone] * math::dot(d, d);
    }
    return inertia;
}

// Builds a body frame from the upper arms and upper legs alone, so bending a knee, an elbow or the
// head does not turn it. The four bones must be mapped.
float4 HumanComputeOrientation(const Human* human, const skeleton::SkeletonPose* pose)
{
    auto p = [&](int32_t b) -> const float4& { return Position(human, pose, b); };
    const float4 up = math::normalize3Fast((p(kLeftUpperArm) + p(kRightUpperArm)) * 0.5f - (p(kLeftUpperLeg) + p(kRightUpperLeg)) * 0.5f);
    // Adds the left-to-right vectors of hips and shoulders, so when the two are twisted against
    // each other the body faces somewhere between them.
    const float4 right = math::normalize3Fast((p(kRightUpperLeg) - p(kLeftUpperLeg)) + (p(kRightUpperArm) - p(kLeftUpperArm)));
    const float4 forward = math::cross(right, up);
    // The measured right need not be square to up, so the side axis is rebuilt from up and
    // forward. With right along x and up along y, forward is z and side is x again.
    const float4 side = math::cross(up, forward);
    const float4 q = math::quatFromAxes(side, up, forward);
    // Removes the root rotation found by HumanSetupAxes, so the result is the turn since the
    // set-up pose.
    return math::normalizeFast(math::quatMul(q, math::quatConj(human->m_RootX.q)));
}

// The position is absolute, while the rotation is relative to m_RootX as in
// HumanComputeOrientation; the scale is always 1.
xform HumanComputeRootXform(const Human* human, const skeleton::SkeletonPose* pose)
{
    return xform(HumanComputeMassCenter(human, pose), HumanComputeOrientation(human, pose), float4(1, 1, 1, 1));
}

// Returns a copy, so changing it does not change the skeleton. A bone without axes gives a default
// record, which the caller cannot tell from a real one by this call alone.
math::Axes GetAxes(const Human* human, int32_t bone)
{
    const math::Axes* axes = BoneAxes(human, bone);
    return axes != nullptr ? *axes : math::Axes();
}

// Matches by human bone, so the two skeletons may number their nodes differently. The whole record
// is overwritten, length and limits included; bones that lack a mapping or axes on either side are
// left as they are.
void HumanCopyAxes(const Human* source, Human* destination)
{
    for (int32_t bone = 0; bone < kLastBone; ++bone)
    {
        if (!Mapped(source, bone) || !Mapped(destination, bone))
            continue;
        const int32_t from = source->m_Skeleton->m_Node[uint32_t(Node(source, bone))].m_AxesId;
        skeleton::Skeleton* target = destination->m_Skeleton.Get();
        const int32_t to = target->m_Node[uint32_t(Node(destination, bone))].m_AxesId;
        if (from >= 0 && to >= 0)
            target->m_AxesArray[uint32_t(to)] = source->m_Skeleton->m_AxesArray[uint32_t(from)];
    }
}

// The muscle indexes the tables directly and must lie from 0 to kLastDoF − 1.
void GetMuscleRange(const Human* human, int32_t muscle, float& minimum, float& maximum)
{
    const math::Axes* axes = BoneAxes(human, s_Muscles.DoF2Bone[muscle]);
    if (axes == nullptr)
    {
        // A minimum above the maximum marks a muscle with no range, because its bone is unmapped
        // or has no axes. Callers should test for this before using the values.
        minimum = 1.0f;
        maximum = -1.0f;
        return;
    }
    const int32_t axis = s_Muscles.DoF2BoneDoFIndex[muscle];
    minimum = axes->m_Limit.m_Min[axis];
    maximum = axes->m_Limit.m_Max[axis];
}

// Takes a skeleton node, not a human bone, and the node must have axes. The post-rotation is
// multiplied on the right, so it is applied in the node's own frame.
float4 AddAxis(const Human* human, int32_t node, const float4& q)
{
    return math::normalizeFast(math::quatMul(q, NodeAxes(human->m_Skeleton.Get(), node)->m_PostQ));
}

// Undoes AddAxis for the same node up to rounding, since it multiplies on the same side by the
// conjugate.
float4 RemoveAxis(const Human* human, int32_t node, const float4& q)
{
    return math::normalizeFast(math::quatMul(q, math::quatConj(NodeAxes(human->m_Skeleton.Get(), node)->m_PostQ)));
}

xform NormalizedHandleX(const Human* human, int32_t handle)
{
    const Handle& h = human->m_Handles[uint32_t(handle)];
    // The handle stores a human bone number, which must go through the mapping before it can index
    // the pose or the skeleton.
    const int32_t node = Node(human, int32_t(h.m_ParentHumanIndex));
    const xform& x = human->m_SkeletonPose->m_X[uint32_t(node)];
    const float4 a = math::normalizeFast(math::quatMul(x.q, NodeAxes(human->m_Skeleton.Get(), node)->m_PostQ));
    const float4 inverse = math::quatConj(a);
    // Expresses the handle in the frame of the bone's axes, relative to the joint. The pose
    // rotation x.q is part of both factors and cancels apart from rounding, so the result depends
    // on the post-rotation, the node's scale and the handle itself. x.t is left out on purpose of
    // that: adding it would make the result depend on where the bone stands.
    return xform(math::quatRotate(inverse, math::quatRotate(x.q, x.s * h.m_X.t)),
                 math::normalizeFast(math::quatMul(inverse, math::normalizeFast(math::quatMul(x.q, h.m_X.q)))),
                 x.s * h.m_X.s);
}

namespace
{
    // The bone's collider and the post-rotation of its axes, or null when it has none.
    const math::Collider* BoneCollider(const Human* human, int32_t bone, const math::Axes*& axes)
    {
        // Filled in before the test, so the caller's pointer has a value even when null is
        // returned.
        axes = BoneAxes(human, bone);
        const int32_t index = human->m_ColliderIndex[bone];
        // Covers bones without axes, the −1 of a bone that got no collider, and an index beyond
        // the current array.
        if (axes == nullptr || index < 0 || uint32_t(index) >= human->m_ColliderCount)
            return nullptr;
        return &human->m_ColliderArray[uint32_t(index)];
    }
}

// Places the bone's collider for a given bone transform. Colliders are stored in the frame of the
// bone's axes, with x along the bone, so the post-rotation is applied before the collider's own
// offset and rotation. Without a collider it returns a default xform, not boneX.
xform HumanGetColliderXform(const Human* human, const xform& boneX, int32_t bone)
{
    const math::Axes* axes;
    const math::Collider* collider = BoneCollider(human, bone, axes);
    if (collider == nullptr)
        return xform();
    const xform& c = collider->m_X;
    const float4 a = math::normalizeFast(math::quatMul(boneX.q, axes->m_PostQ));
    return xform(boneX.t + math::quatRotate(a, boneX.s * c.t), math::normalizeFast(math::quatMul(a, c.q)), boneX.s * c.s);
}

// Goes back from a collider's transform to the bone's, undoing HumanGetColliderXform apart from
// rounding when the bone is scaled evenly. It applies the inverse of the collider's stored offset
// and then removes the post-rotation.
xform HumanSubColliderXform(const Human* human, const xform& colliderX, int32_t bone)
{
    const math::Axes* axes;
    const math::Collider* collider = BoneCollider(human, bone, axes);
    if (collider == nullptr)
        return xform();
    const xform& c = collider->m_X;
    // The inverse scale is needed twice, to bring the offset into the collider's scaled space and
    // to recover the bone's scale. A size of 0.4 gives a factor of about 2.5.
    const float4 inverseScale(ReciprocalFast(c.s.x), ReciprocalFast(c.s.y), ReciprocalFast(c.s.z), ReciprocalFast(c.s.w));
    const float4 inverseQ = math::quatConj(c.q);
    const float4 inverseT = math::quatRotate(inverseQ, -c.t) * inverseScale;
    // Rotations are undone in the reverse of the order in which they were applied: the collider's
    // own first, then the post-rotation.
    return xform(colliderX.t + math::quatRotate(colliderX.q, colliderX.s * inverseT),
                 math::normalizeFast(math::quatMul(math::normalizeFast(math::quatMul(colliderX.q, inverseQ)), math::quatConj(axes->m_PostQ))),
                 colliderX.s * inverseScale);
}

float HumanGetFootHeight(const Human* human, bool left)
{
    // The foot must be mapped and have axes, because the record is read without a test.
    return BoneAxes(human, left ? kLeftFoot : kRightFoot)->m_Length;
}

float HumanGetFootBottom(const Human* human, bool left)
{
    return HumanGetFootHeight(human, left);
}

// 0.707107 is the decimal literal, not the float nearest √½.
float4 HumanGetGoalOrientationOffset(Goal goal)
{
    const float h = math::floatFromBits(0x3F3504F7);
    switch (goal)
    {
        // The squares of the four components add up to 1 here, up to rounding, and exactly in the
        // shared foot value, so the result can be multiplied into a rotation as it is.
        case kLeftHandGoal: return float4(h, 0.0f, h, 0.0f);
        case kRightHandGoal: return float4(0.0f, h, 0.0f, h);
        default: return float4(0.5f, -0.5f, 0.5f, 0.5f);
    }
}

float4 HumanGetHintPosition(const Human* human, const skeleton::SkeletonPose* globalPose, Goal goal)
{
    // Column 2 is the middle of the limb, so a foot goal gives the position of the lower leg's
    // node and a hand goal that of the lower arm. That bone must be mapped.
    return Position(human, globalPose, s_HumanGoalInfo[goal][2]);
}

// Hands the muscles of missing optional bones to a neighbour, so the motion is kept when the bone
// is absent. Values are added without clamping, so a receiving muscle may leave its usual range.
// The sources are cleared, which makes a second call on the same pose change nothing.
void HumanPoseAdjustForMissingBones(const Human* human, HumanPose* pose)
{
    float* dof = pose->m_DoFArray;
    auto move = [&](int from, int to, float scale) { dof[to] += scale * dof[from]; };
    if (!Mapped(human, kNeck))
    {
        // Muscles 6 to 8 and 9 to 11 list the same three motions in the same order, so an offset
        // of 3 pairs each neck muscle with the head's.
        for (int i = 0; i < 3; ++i)
            move(6 + i, 9 + i, 1.0f);
        dof[6] = dof[7] = dof[8] = 0.0f;
    }
    if (!Mapped(human, kChest))
    {
        for (int i = 0; i < 3; ++i)
            move(3 + i, 0 + i, 1.0f);
        dof[3] = dof[4] = dof[5] = 0.0f;
    }
    if (!Mapped(human, kLeftShoulder))
    {
        // The shoulder's value is scaled down before it reaches the upper arm: with both shoulder
        // muscles at 1, the arm gains 0.15 on muscle 36 and 0.28125 on muscle 37.
        move(34, 36, 0.15f);
        move(35, 37, 0.28125f);
        dof[34] = dof[35] = 0.0f;
    }
    if (!Mapped(human, kRightShoulder))
    {
        move(43, 45, 0.15f);
        move(44, 46, 0.28125f);
        dof[43] = dof[44] = 0.0f;
    }
}

// --- Persisted forms ---------------------------------------------------------

template<class TransferFunction>
void Handle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
    transfer.Transfer(m_ID, "m_ID");
}
KINETRA_INSTANTIATE_TRANSFER(Handle)

template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the stored stream, so moving, adding or removing
    // one changes the persisted form.
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_Skeleton, "m_Skeleton");
    transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
    transfer.Transfer(m_LeftHand, "m_LeftHand");
    transfer.Transfer(m_RightHand, "m_RightHand");
    // Count and array are passed together so that the two stay matched when the data is read back.
    TransferBlobCountedArray(transfer, m_HandlesCount, "m_HandlesCount", m_Handles, "m_Handles");
    TransferBlobCountedArray(transfer, m_ColliderCount, "m_ColliderCount", m_ColliderArray, "m_ColliderArray");
    TransferBlobStaticArray(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferBlobStaticArray(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TransferBlobStaticArray(transfer, m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    AlignBlobStream(transfer);
}
// The template body is defined in a .cpp, so it has to be instantiated here for other source files
// to link against it.
KINETRA_INSTANTIATE_TRANSFER(Human)
}
}
