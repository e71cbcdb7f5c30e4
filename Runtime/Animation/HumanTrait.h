#pragma once

// The humanoid as scripts and the avatar builder number it: 54 bones (24 body bones,
// then 15 finger bones per hand) and 92 muscles (52 body muscles, then 20 per hand),
// with their names, parents and the bones every humanoid must map.

#include <string>
#include <vector>

class Avatar;

class HumanTrait
{
public:
    enum { kBoneCount = 54, kMuscleCount = 92, kFirstLeftFingerBone = 24, kFirstRightFingerBone = 39, kFirstLeftFingerMuscle = 52,
           kFirstRightFingerMuscle = 72 };

    // Builds the muscle and then the bone name list; CleanupClass drops both.
    static void InitializeClass();
    static void CleanupClass();

    // Copies of the lists; only between InitializeClass and CleanupClass.
    static std::vector<std::string> GetMuscleName();
    static std::vector<std::string> GetBoneName();

    static std::string GetFingerMuscleName(int i, bool left);
    static std::string GetFingerName(int i, bool left);

    static int BoneFromMuscle(int muscle);
    static int MuscleFromBone(int bone, int dof);
    static int GetParent(int bone);
    static bool RequiredBone(int bone);
    static int RequiredBoneCount();
    // The default range of a muscle's degree of freedom, in degrees; 0 outside 0 to 91.
    static float GetMuscleDefaultMin(int muscle);
    static float GetMuscleDefaultMax(int muscle);

    // The human skeleton node that plays a bone on this avatar, or −1.
    static int GetBoneId(const Avatar& avatar, int bone);
    static bool HasCollider(const Avatar& avatar, int bone);
    static int GetColliderId(const Avatar& avatar, int bone);

    struct Body
    {
        static int GetBoneCount() { return 24; }
        static std::string GetBoneName(int i);
        static int GetMuscleCount() { return 52; }
        static std::string GetMuscleName(int i);
    };
    struct LeftFinger
    {
        static int GetBoneCount() { return 15; }
        static std::string GetBoneName(int i) { return GetFingerName(i, true); }
        static bool IsLeftHand() { return true; }
        static int GetMuscleCount() { return 20; }
        static std::string GetMuscleName(int i) { return GetFingerMuscleName(i, true); }
    };
    struct RightFinger
    {
        static int GetBoneCount() { return 15; }
        static std::string GetBoneName(int i) { return GetFingerName(i, false); }
        static bool IsLeftHand() { return false; }
        static int GetMuscleCount() { return 20; }
        static std::string GetMuscleName(int i) { return GetFingerMuscleName(i, false); }
    };

private:
    static std::vector<std::string>* m_BoneName;
    static std::vector<std::string>* m_MuscleName;
};
