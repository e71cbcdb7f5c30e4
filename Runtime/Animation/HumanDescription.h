#pragma once

// What a humanoid avatar is built from: which transform plays each human bone, with
// optional joint limits, the reference pose of the named transforms, the muscle
// settings and, for generic avatars, the root-motion bone.

#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct SkeletonBoneLimit
{
    Vector3f m_Min = Vector3f(0, 0, 0);    // degrees
    Vector3f m_Max = Vector3f(0, 0, 0);    // degrees
    Vector3f m_Value = Vector3f(0, 0, 0);  // centre
    float m_Length = 0.0f;
    bool m_Modified = false;
};

struct HumanBone
{
    std::string m_BoneName;  // the transform that plays the bone
    std::string m_HumanName; // one of the human bone names
    SkeletonBoneLimit m_Limit;

    HumanBone() = default;
    explicit HumanBone(const std::string& humanName) : m_HumanName(humanName) {}
};

struct SkeletonBone
{
    std::string m_Name;
    Vector3f m_Position = Vector3f(0, 0, 0);
    Quaternionf m_Rotation = Quaternionf(0, 0, 0, 1);
    Vector3f m_Scale = Vector3f(1, 1, 1);
    bool m_TransformModified = false;
};

struct HumanDescription
{
    std::vector<HumanBone> m_Human;
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    std::string m_RootMotionBoneName; // generic avatars only
};

// The limit as scripts pass it: use-default-values is the inverse of the modified flag.
struct MonoHumanLimit
{
    Vector3f m_Min;
    Vector3f m_Max;
    Vector3f m_Center;
    float m_AxisLength;
    int32_t m_UseDefaultValues;
};

typedef struct _MonoArray MonoArray;
typedef struct _MonoString MonoString;

// The script structures' layouts: "OrlimEngine.HumanBone", "OrlimEngine.SkeletonBone"
// and "OrlimEngine.HumanDescription" (arrays of the first two, then the tuning values).
struct MonoHumanBone
{
    MonoString* m_BoneName;
    MonoString* m_HumanName;
    MonoHumanLimit m_Limit;
};

struct MonoSkeletonBone
{
    MonoString* m_Name;
    Vector3f m_Position;
    Quaternionf m_Rotation;
    Vector3f m_Scale;
    int32_t m_TransformModified;
};

struct MonoHumanDescription
{
    MonoArray* m_Human;
    MonoArray* m_Skeleton;
    float m_ArmTwist;
    float m_ForeArmTwist;
    float m_UpperLegTwist;
    float m_LegTwist;
    float m_ArmStretch;
    float m_LegStretch;
    float m_FeetSpacing;
};

// Copies a script description into the engine's; null arrays give empty lists. The
// avatar builder's script calls own it.
void HumanDescriptionFromMono(const MonoHumanDescription& source, HumanDescription& destination);

void HumanLimitToMono(const SkeletonBoneLimit& source, MonoHumanLimit& destination);
void HumanLimitFromMono(const MonoHumanLimit& source, SkeletonBoneLimit& destination);
