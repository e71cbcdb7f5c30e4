/*
 * Moves a character by its motion delta and turns its evaluated pose into skeleton transforms,
 * with helpers that copy between value arrays and skeleton poses. For humans, EvaluateFeetPivot
 * corrects the delta, EvaluateAvatarX applies it to m_AvatarX, EvaluateAvatarRetarget builds the
 * human local pose and may set foot goals, EvaluateAvatarIK solves the goals, and
 * EvaluateAvatarEnd writes the result onto the avatar skeleton. State kept between steps is in
 * AvatarMemory. The workspace poses pass results from one human step to the next, so retarget, IK
 * and end must run in that order.
 */
#include "Runtime/kinetra/animation/avatarevaluation.h"

#include <cmath>
#include "Runtime/kinetra/animation/controllerbindingconstant.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/motionoutput.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/skeleton/skeleton.h"

namespace kinetra
{
namespace animation
{
namespace
{
    // Limit() turns a speed at or below the floor into zero, which holds the foot still, and
    // doubles a speed above the fast value. The angular pair works the same way, in radians per
    // second.
    const float kLinearSpeedFloor = 0.1f;
    const float kLinearSpeedFast = 1.0f;
    const float kAngularSpeedFloor = 0.17453292f; // 10 degrees per second
    const float kAngularSpeedFast = 1.7453293f;   // 100 degrees per second

    int32_t Parent(const skeleton::Skeleton* skeleton, int32_t node) { return skeleton->m_Node[uint32_t(node)].m_ParentId; }

    // x moved by the delta d, the way root motion moves the character. Inlined: the transforms stay in registers.
    __attribute__((always_inline)) inline math::xform ApplyDelta(const math::xform& x, math::xform d, float humanScale)
    {
        // Scaled before it is rotated, so x.s acts along the character's own axes. A delta of 1
        // along z with humanScale 0.9 and x.s of 2 moves the character 1.8 along its own z axis.
        d.t = d.t * humanScale * x.s;
        return math::xform(x.t + math::quatRotate(x.q, d.t), math::normalizeFast(math::quatMul(x.q, d.q)), x.s * d.s);
    }

    // An index of -1 means the node has no such channel in the value array, and that part comes
    // from the defaults. The parts are chosen separately, so a node can take its rotation from
    // values and its position from defaults.
    void NodeFromValues(const ValueArray* values, const SkeletonTQSMap& map, const math::xform& defaults, math::xform& x)
    {
        x.t = map.m_TIndex != -1 ? values->m_PositionValues[uint32_t(map.m_TIndex)] : defaults.t;
        x.q = map.m_QIndex != -1 ? values->m_QuaternionValues[uint32_t(map.m_QIndex)] : defaults.q;
        x.s = map.m_SIndex != -1 ? values->m_ScaleValues[uint32_t(map.m_SIndex)] : defaults.s;
    }

    // The reverse of NodeFromValues: a part whose index is -1 has no slot to go to and is dropped.
    void ValuesFromNode(const math::xform& x, const SkeletonTQSMap& map, ValueArray* values)
    {
        if (map.m_TIndex != -1)
            values->m_PositionValues[uint32_t(map.m_TIndex)] = x.t;
        if (map.m_QIndex != -1)
            values->m_QuaternionValues[uint32_t(map.m_QIndex)] = x.q;
        if (map.m_SIndex != -1)
            values->m_ScaleValues[uint32_t(map.m_SIndex)] = x.s;
    }

    // The speeds of a foot goal carried by the motion delta, relative to where the foot was.
    void FootSpeed(const math::xform& delta, const math::xform& goal, const math::xform& previous, float deltaTime, float& linear, float& angular)
    {
        // The delta is applied to the goal before comparing, so body travel and foot travel cancel
        // for a planted foot: the body goes 0.1 forward, the goal 0.1 back, and the speed is 0.
        // deltaTime must not be zero; both callers check that first.
        const math::xform carried = math::mul(delta, goal);
        const math::xform relative = math::invMul(previous, carried);
        linear = math::length3(relative.t) / deltaTime;
        angular = math::length3(AngleVector(relative.q)) / deltaTime;
    }

    // A foot moves at most as fast as the character and the clip's own foot allow.
    float Limit(float speed, float floor, float fast)
    {
        // With the linear pair 0.1 and 1, a speed of 0.05 gives 0, 0.5 stays 0.5, and 1.5 gives 3.
        // The result jumps at fast, from 1 to just over 2, which leaves a quick foot room to catch
        // up with its goal.
        if (speed <= floor)
            return 0.0f;
        return speed > fast ? 2.0f * speed : speed;
    }

    // Clears weights only. Goal transforms and hint positions keep their values.
    void ClearGoalWeights(human::HumanPose& pose)
    {
        for (int goal = 0; goal < human::kLastGoal; ++goal)
        {
            pose.m_GoalArray[goal].m_WeightT = 0.0f;
            pose.m_GoalArray[goal].m_WeightR = 0.0f;
            pose.m_GoalArray[goal].m_HintWeightT = 0.0f;
        }
        pose.m_LookAtWeight = math::float4(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

math::float4 AngleVector(const math::float4& q)
{
    // A quarter turn about y, (0, 0.7071, 0, 0.7071), gives y = 2 * atan(1) = 1.5708. q and -q
    // have the same ratios, so they give the same vector. A half turn has w = 0; the tiny value
    // keeps the division finite and the angle comes out close to pi.
    const float w = q.w == 0.0f ? 1e-06f : q.w;
    return math::float4(2.0f * std::atan(q.x / w), 2.0f * std::atan(q.y / w), 2.0f * std::atan(q.z / w), 0.0f);
}

math::float4 QuaternionFromAngleVector(const math::float4& v)
{
    // Undoes AngleVector: with w set to 1 the tangents are the ratios to w, and normalizing
    // restores unit length. For y = 1.5708 that is (0, 1, 0, 1), then (0, 0.7071, 0, 0.7071). A
    // zero vector gives the identity rotation.
    return math::normalizeFast(math::float4(std::tan(0.5f * v.x), std::tan(0.5f * v.y), std::tan(0.5f * v.z), 1.0f));
}

// --- Skeleton poses and values ------------------------------------------------------

void SkeletonPoseFromValue(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* defaultPose, const ValueArray* values,
                           const SkeletonTQSMap* map, const int32_t* indexMap, skeleton::SkeletonPose* pose, int32_t node, int32_t stopNode)
{
    // Walks up through the parents and stops before stopNode, which is not written. If node equals
    // stopNode, nothing is written.
    for (int32_t n = node; n != -1 && n != stopNode; n = Parent(skeleton, n))
    {
        // The map and the defaults are numbered by avatar node, the pose by this skeleton's own
        // nodes. A negative entry has no avatar node, and its pose transform stays as it was.
        const int32_t avatarNode = indexMap != nullptr ? indexMap[n] : n;
        if (avatarNode < 0)
            continue;
        NodeFromValues(values, map[avatarNode], defaultPose->m_X[uint32_t(avatarNode)], pose->m_X[uint32_t(n)]);
    }
}

// Fills a skeleton whose node numbers are already avatar numbers, so map, defaults and pose share
// one index. With skipRoot, node 0 keeps what the pose already holds.
void SkeletonPoseFromValue(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* defaultPose, const ValueArray* values,
                           const SkeletonTQSMap* map, skeleton::SkeletonPose* pose, const int32_t* humanReverseIndex, bool skipRoot)
{
    for (uint32_t n = skipRoot ? 1 : 0; n < skeleton->m_Count; ++n)
    {
        // Nodes of the human skeleton are written by retargeting instead.
        if (humanReverseIndex != nullptr && humanReverseIndex[n] != -1)
            continue;
        NodeFromValues(values, map[n], defaultPose->m_X[n], pose->m_X[n]);
    }
}

void ValueFromSkeletonPose(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* pose, const SkeletonTQSMap* map, const int32_t* indexMap,
                           ValueArray* values, int32_t node, int32_t stopNode)
{
    // The same walk as in the reading version, so a chain read with the same node, stopNode and
    // indexMap goes back to the same slots.
    for (int32_t n = node; n != -1 && n != stopNode; n = Parent(skeleton, n))
    {
        const int32_t avatarNode = indexMap != nullptr ? indexMap[n] : n;
        if (avatarNode >= 0)
            ValuesFromNode(pose->m_X[uint32_t(n)], map[avatarNode], values);
    }
}

void ValueFromSkeletonPose(const skeleton::Skeleton* skeleton, const skeleton::SkeletonPose* pose, const SkeletonTQSMap* map, ValueArray* values,
                           const int32_t* humanReverseIndex, bool skipRoot)
{
    for (uint32_t n = skipRoot ? 1 : 0; n < skeleton->m_Count; ++n)
        if (humanReverseIndex == nullptr || humanReverseIndex[n] == -1)
            ValuesFromNode(pose->m_X[n], map[n], values);
}

// --- Generic root motion ------------------------------------------------------------

void AdjustPoseForMotion(const ControllerBindingConstant* binding, const math::xform& motionX, ValueArray* values, skeleton::SkeletonPose* localPose,
                         skeleton::SkeletonPose* globalPose)
{
    // Rewrites the last chain node's local transform so that, with the root placed at motionX, the
    // node stays where the values put it. In a two-node chain with m_RootMotionBoneIndex above 0,
    // a node at z = 5 under a root moved to z = 2 gets local z = 3.
    const AvatarConstant* avatar = binding->avatar;
    const skeleton::Skeleton* chain = avatar->m_RootMotionSkeleton.Get();
    if (chain == nullptr || chain->m_Count == 0 || binding->skeletonTQSMap == nullptr || avatar->m_AvatarSkeletonPose.IsNull())
        return;
    const int32_t last = int32_t(chain->m_Count) - 1;
    const int32_t* indexMap = avatar->m_RootMotionSkeletonIndexArray.Get();
    SkeletonPoseFromValue(chain, avatar->m_AvatarSkeletonPose.Get(), values, binding->skeletonTQSMap, indexMap, localPose, last, 0);
    skeleton::SkeletonPoseComputeGlobal(chain, localPose, globalPose);
    localPose->m_X[0] = motionX;
    // Ends at last - 1, so the global transform of last is still the one from before the root
    // moved. Including last would carry the node along with the root, and its local transform
    // would come out unchanged.
    if (avatar->m_RootMotionBoneIndex > 0 && last > 0)
        skeleton::SkeletonPoseComputeGlobal(chain, localPose, globalPose, last - 1, 0);
    // The node keeps its place in the world: only its local transform changes.
    skeleton::SkeletonPoseComputeLocal(chain, globalPose, localPose, last, last);
    // The walk that reads the values stops before slot 0, so without this reset motionX would
    // still be the root in the next call's first global pass.
    localPose->m_X[0] = math::xform();
    ValueFromSkeletonPose(chain, localPose, binding->skeletonTQSMap, indexMap, values, last, 0);
}

void ComputeRootMotion(const ControllerBindingConstant* binding, const MotionOutput* motion, ValueArray* values, AvatarWorkspace* workspace)
{
    ControllerWorkspace* controller = workspace->m_ControllerWorkspace;
    skeleton::SkeletonPose* local = workspace->m_RootMotionLocalPose;
    skeleton::SkeletonPose* global = workspace->m_RootMotionGlobalPose;
    if (local == nullptr || global == nullptr)
        return;
    // Each value set is paired with its own motion transform. The calls can share the local and
    // global poses because each one leaves the root reset.
    AdjustPoseForMotion(binding, motion->m_MotionStartX, controller->m_StartValues, local, global);
    AdjustPoseForMotion(binding, motion->m_MotionStopX, controller->m_StopValues, local, global);
    AdjustPoseForMotion(binding, motion->m_MotionX, values, local, global);
}

// --- Foot speeds and the feet pivot -------------------------------------------------------

void RecordFootSpeeds(const MotionOutput* motion, const human::HumanPose* pose, float footSpeeds[4])
{
    // A zero step has no speed to record.
    if (motion->m_DeltaTime == 0.0f)
        return;
    const math::xform delta = MotionOutputGetDeltaTransform(motion);
    float speeds[4];
    FootSpeed(delta, pose->m_GoalArray[human::kLeftFootGoal].m_X, motion->m_PrevLeftFootX, motion->m_DeltaTime, speeds[0], speeds[1]);
    FootSpeed(delta, pose->m_GoalArray[human::kRightFootGoal].m_X, motion->m_PrevRightFootX, motion->m_DeltaTime, speeds[2], speeds[3]);
    // Keeps the highest speed so far, so the array must be cleared before a new round of
    // recording. The slots are left linear, left angular, right linear, right angular, the order
    // in which SetIKOnFeet reads m_FootSpeeds.
    for (int i = 0; i < 4; ++i)
        footSpeeds[i] = speeds[i] > footSpeeds[i] ? speeds[i] : footSpeeds[i];
}

void EvaluateFeetPivot(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace)
{
    MotionOutput* motion = output->m_MotionOutput;
    const human::HumanPose* pose = output->m_HumanPose;
    if (motion == nullptr || pose == nullptr)
        return;
    const human::Human* human = avatar->m_Human.Get();
    math::xform d = MotionOutputGetDeltaTransform(motion);
    const float h = motion->m_DeltaTime;
    const math::float4 left = pose->m_GoalArray[human::kLeftFootGoal].m_X.t;
    const math::float4 right = pose->m_GoalArray[human::kRightFootGoal].m_X.t;

    float vL = 0.0f, vR = 0.0f, unused = 0.0f;
    if (h != 0.0f)
    {
        FootSpeed(d, pose->m_GoalArray[human::kLeftFootGoal].m_X, motion->m_PrevLeftFootX, h, vL, unused);
        FootSpeed(d, pose->m_GoalArray[human::kRightFootGoal].m_X, motion->m_PrevRightFootX, h, vR, unused);
    }

    if (!memory->m_FirstEval)
    {
        const float weight = input->m_FeetPivotActive * motion->m_PivotXZWeight;
        // The stored pivot came from the last step's feet. The same weight applied to this
        // motion's previous feet gives the matching point, and the difference is added to the
        // delta to hold the pivot in place. With the stored pivot at x = 0.3, the previous one at
        // 0.1 and weight 0.5, an unrotated delta of unit scale gains 0.1 in x.
        const math::float4 previousPivot = motion->m_PrevLeftFootX.t + (motion->m_PrevRightFootX.t - motion->m_PrevLeftFootX.t) * memory->m_PivotWeight;
        math::float4 shift = memory->m_Pivot - previousPivot;
        shift.y = 0.0f;
        d.t += math::quatRotate(d.q, d.s * shift * weight);
        // Written back so that EvaluateAvatarX applies the corrected delta, which means it has to
        // run after this step.
        MotionOutputSetDeltaPosition(motion, d.t);
    }

    // A fast-moving foot hands the pivot to the other one.
    const float sum = vL + vR;
    // With speeds of 3 left and 1 right and m_PivotXZWeight of 1, the weight is 0.5 + (0.75 - 0.5)
    // = 0.75, three quarters of the way to the slower right foot. With m_PivotXZWeight of 0, a
    // zero step or two still feet, it is the midpoint.
    const float pivotWeight =
        sum > 0.0f && h != 0.0f ? 0.5f + (math::clampScalar(vL / sum, 0.0f, 1.0f) - 0.5f) * motion->m_PivotXZWeight : 0.5f;
    memory->m_PivotWeight = pivotWeight;
    memory->m_Pivot = left + (right - left) * pivotWeight;

    // Only a prediction: m_AvatarX is not advanced here. The human scale is read, so the avatar
    // must be human.
    workspace->m_PredictedAvatarX = ApplyDelta(memory->m_AvatarX, d, human->m_Scale);
}

// --- Root motion and the humanoid steps ---------------------------------------------------

void EvaluateAvatarX(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace*)
{
    if (output->m_MotionOutput == nullptr)
        return;
    const float humanScale = avatar->IsHuman() ? avatar->m_Human->m_Scale : 1.0f;
    memory->m_AvatarX = ApplyDelta(memory->m_AvatarX, MotionOutputGetDeltaTransform(output->m_MotionOutput), humanScale);
}

void EvaluateAvatarRetarget(const AvatarConstant* avatar, const AvatarInput* input, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                            const ControllerConstant* controller)
{
    if (controller == nullptr || !avatar->IsHuman() || output->m_HumanPose == nullptr || output->m_HumanPoseBase == nullptr)
        return;
    const human::Human* human = avatar->m_Human.Get();
    const human::HumanPose* limbs = nullptr;
    // HumanPoseCopy takes the destination first, unlike SkeletonPoseCopy. With the flag set, the
    // base becomes the full pose and limbs stays null. Otherwise the base is kept, and with more
    // than one layer the limbs come from the layered pose.
    if (input->m_LayersAffectMassCenter)
        human::HumanPoseCopy(*output->m_HumanPoseBase, *output->m_HumanPose);
    else if (controller->m_LayerCount > 1 && workspace->m_ScratchHumanPose != nullptr)
    {
        // The out pose is m_HumanPose itself: retarget the limbs from a copy.
        human::HumanPoseCopy(*workspace->m_ScratchHumanPose, *output->m_HumanPose);
        limbs = workspace->m_ScratchHumanPose;
    }
    human::RetargetTo(human, output->m_HumanPoseBase, limbs, memory->m_AvatarX, output->m_HumanPose, workspace->m_HumanLocalPose,
                      workspace->m_HumanGlobalPose);
    // Must come before SetIKOnFeet, which sets the foot weights to 1; clearing afterwards would
    // cancel the foot IK.
    ClearGoalWeights(*output->m_HumanPose);
    if (workspace->m_IKOnFeet)
    {
        SetIKOnFeet(true, avatar, input, memory, workspace, output);
        SetIKOnFeet(false, avatar, input, memory, workspace, output);
    }
}

void SetIKOnFeet(bool left, const AvatarConstant* avatar, const AvatarInput* input, AvatarMemory* memory, AvatarWorkspace* workspace, AvatarOutput* output)
{
    const human::Human* human = avatar->m_Human.Get();
    human::HumanGoal& goal = output->m_HumanPose->m_GoalArray[left ? human::kLeftFootGoal : human::kRightFootGoal];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;

    const float h = input->m_DeltaTime;
    // A zero step has no speed to limit by: the foot is left where the pose puts it.
    if (input->m_StabilizeFeet && !memory->m_FirstEval && h != 0.0f)
    {
        // A reference into memory: the foot starts from the goal EvaluateAvatarIK stored, and the
        // limited result is stored back.
        math::xform& foot = left ? memory->m_LeftFootX : memory->m_RightFootX;
        // The step from the current m_AvatarX to the predicted one. If the two are already equal
        // this is the identity, and the limits rest on the recorded foot speeds alone.
        const math::xform own = math::invMul(memory->m_AvatarX, workspace->m_PredictedAvatarX);
        const float ownLinear = math::length3(own.t) / h;
        const float ownAngular = math::length3(AngleVector(own.q)) / h;
        const float* footSpeeds = workspace->m_FootSpeeds + (left ? 0 : 2);

        // With an own speed of 1 and a foot speed of 0.5, the limit is 3. For a step of 0.02 the
        // foot may move 0.06, so an offset of 0.3 is scaled by 0.2. A limit of 0 scales the offset
        // to nothing and the foot stays put.
        const float linearLimit = Limit(ownLinear + footSpeeds[0], kLinearSpeedFloor, kLinearSpeedFast);
        math::float4 offset = math::quatRotate(math::quatConj(foot.q), goal.m_X.t - foot.t);
        const float distance = math::length3(offset);
        if (distance > 0.0f && distance / h > linearLimit)
            offset = offset * (linearLimit * h / distance);

        const float angularLimit = Limit(ownAngular + footSpeeds[1], kAngularSpeedFloor, kAngularSpeedFast);
        // The remaining turn in the foot's own frame, limited like the offset but as an angle
        // vector, so that its length can be compared with a speed in radians per second.
        math::float4 turn = AngleVector(math::quatMul(math::quatConj(foot.q), goal.m_X.q));
        const float angle = math::length3(turn);
        if (angle > 0.0f && angle / h > angularLimit)
            turn = turn * (angularLimit * h / angle);

        foot = math::xform(foot.t + math::quatRotate(foot.q, foot.s * offset), math::normalizeFast(math::quatMul(foot.q, QuaternionFromAngleVector(turn))),
                           foot.s);
        goal.m_X = foot;
    }

    // Moves the feet apart along each foot's own z axis: for a spacing of 0.1 and scale 1, the
    // left goal gets -0.1 and the right +0.1.
    const float spacing = human->m_FeetSpacing * human->m_Scale * (left ? -1.0f : 1.0f);
    const math::float4 side = math::quatRotate(goal.m_X.q, math::float4(0.0f, 0.0f, spacing, 0.0f));
    // Only x and z change, so a tilted foot keeps its goal height.
    goal.m_X.t.x += side.x * memory->m_AvatarX.s.x;
    goal.m_X.t.z += side.z * memory->m_AvatarX.s.z;
}

void EvaluateAvatarIK(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                      const ControllerConstant* controller, bool hintPositions)
{
    if (controller == nullptr || !avatar->IsHuman() || output->m_HumanPose == nullptr || workspace->m_HumanLocalPose == nullptr)
        return;
    const human::Human* human = avatar->m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
    human::HumanPose& pose = *output->m_HumanPose;

    bool solve = pose.m_LookAtWeight.x > 0.0f || pose.m_LookAtWeight.y > 0.0f || pose.m_LookAtWeight.z > 0.0f || pose.m_LookAtWeight.w > 0.0f;
    for (int goal = 0; goal < human::kLastGoal; ++goal)
        solve = solve || pose.m_GoalArray[goal].m_WeightT > 0.0f || pose.m_GoalArray[goal].m_WeightR > 0.0f || pose.m_GoalArray[goal].m_HintWeightT > 0.0f;

    // Set even when nothing is solved, because EvaluateAvatarEnd reads this local pose and needs
    // its root.
    workspace->m_HumanLocalPose->m_X[0] = pose.m_RootX;
    if (solve)
    {
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, workspace->m_HumanLocalPose, workspace->m_HumanGlobalPose);
        human::FullBodySolve(human, &pose, workspace->m_HumanLocalPose, workspace->m_HumanGlobalPose, workspace->m_HumanScratchPose);
    }
    // Kept whether or not a solve ran, as the starting point for the foot limits in the next
    // SetIKOnFeet.
    memory->m_LeftFootX = pose.m_GoalArray[human::kLeftFootGoal].m_X;
    memory->m_RightFootX = pose.m_GoalArray[human::kRightFootGoal].m_X;
    if (hintPositions)
    {
        // Computed again from the local pose, since without a solve the global pose was not
        // refreshed here.
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, workspace->m_HumanLocalPose, workspace->m_HumanGlobalPose);
        for (int goal = 0; goal < human::kLastGoal; ++goal)
            pose.m_GoalArray[goal].m_HintT = human::HumanGetHintPosition(human, workspace->m_HumanGlobalPose, human::Goal(goal));
    }
    // Weights last for one step: a goal must be given its weight again before the next solve.
    ClearGoalWeights(pose);
}

void EvaluateAvatarEnd(const AvatarConstant* avatar, const AvatarInput*, AvatarOutput* output, AvatarMemory* memory, AvatarWorkspace* workspace,
                       const ControllerConstant*)
{
    if (!avatar->IsHuman() || output->m_SkeletonPoseOutput == nullptr || workspace->m_HumanLocalPose == nullptr || avatar->m_AvatarSkeletonPose.IsNull())
        return;
    const human::Human* human = avatar->m_Human.Get();
    const skeleton::Skeleton* humanSkeleton = human->m_Skeleton.Get();
    const skeleton::Skeleton* avatarSkeleton = avatar->m_AvatarSkeleton.Get();
    const int32_t* humanIndex = avatar->m_HumanSkeletonIndexArray.Get();
    skeleton::SkeletonPose* twisted = workspace->m_HumanGlobalPose;
    skeleton::SkeletonPose* out = output->m_SkeletonPoseOutput;

    // The global pose buffer is reused here as a second local pose, so the twist solve leaves
    // m_HumanLocalPose untouched. Its earlier global transforms are lost.
    skeleton::SkeletonPoseCopy(workspace->m_HumanLocalPose, twisted);
    human::TwistSolve(human, twisted, workspace->m_HumanScratchPose);

    skeleton::SkeletonPoseCopy(avatar->m_AvatarSkeletonPose.Get(), out);
    out->m_X[0] = memory->m_AvatarX;

    // The human's node 1 becomes local to the avatar chain above r, where the human root sits.
    const int32_t r = humanIndex != nullptr && avatar->m_HumanSkeletonIndexCount > 0 ? humanIndex[0] : -1;
    if (r >= 0 && humanSkeleton->m_Count > 1)
    {
        // Saved while out still holds the avatar's default local transforms. It goes back into
        // slot 0 at the end of this block, so the final copy leaves node r as it was.
        const math::xform rootLocal = out->m_X[uint32_t(r)];
        skeleton::SkeletonPoseComputeGlobal(avatarSkeleton, out, out, r, 0);
        skeleton::SkeletonPoseComputeGlobal(humanSkeleton, twisted, twisted, 1, 0);
        // Node 1 already has its global transform, so swapping its parent for the avatar's node r
        // makes the local pass below keep its place in the world. This must happen before out is
        // turned back to local transforms.
        twisted->m_X[0] = out->m_X[uint32_t(r)];
        skeleton::SkeletonPoseComputeLocal(avatarSkeleton, out, out, r, 0);
        skeleton::SkeletonPoseComputeLocal(humanSkeleton, twisted, twisted, 1, 1);
        twisted->m_X[0] = rootLocal;
    }
    // Both counts bound the loop, and human nodes with a negative index are skipped. Avatar nodes
    // that no human node maps to keep their default local transform, apart from the root set
    // above.
    for (uint32_t i = 0; humanIndex != nullptr && i < avatar->m_HumanSkeletonIndexCount && i < humanSkeleton->m_Count; ++i)
        if (humanIndex[i] >= 0)
            out->m_X[uint32_t(humanIndex[i])] = twisted->m_X[i];
}
}
}
