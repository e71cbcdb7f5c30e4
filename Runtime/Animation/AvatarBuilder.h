#pragma once

// Builds an avatar from a game object's transform hierarchy and a human description:
// collects the named transforms (the avatar map), checks the description against
// itself and the hierarchy, and makes the avatar constant the asset takes.

#include <string>
#include <vector>

class Avatar;
class Transform;
struct HumanDescription;
namespace Orlim { class GameObject; }
namespace kinetra
{
namespace animation { struct AvatarConstant; }
namespace skeleton { struct SkeletonPose; }
}

class AvatarBuilder
{
public:
    enum AvatarType { kGeneric = 2, kHumanoid = 3 };

    struct Options
    {
        AvatarType avatarType = kGeneric;
        bool readLocalPose = false;    // the avatar pose from the transforms' local values
        bool useSkeletonFilter = false; // only transforms that the skeleton bones name
    };

    struct NamedTransform
    {
        std::string name;
        std::string path; // from the topmost ancestor, whose own name is not part of it
        Transform* transform;
    };
    typedef std::vector<NamedTransform> NamedTransforms;
    typedef std::vector<std::string> NameFilter;

    // An empty message means the avatar took the built constant; otherwise it is left as it was.
    static std::string BuildAvatar(Avatar& avatar, Orlim::GameObject& gameObject, const HumanDescription& description, const Options& options);

    static std::string GenerateAvatarMap(Orlim::GameObject& gameObject, NamedTransforms& list, const HumanDescription& description,
                                         AvatarType avatarType, bool useSkeletonFilter);
    static bool IsValidHumanDescription(const HumanDescription& description, std::string& message);
    static bool IsValidHuman(const HumanDescription& description, const NamedTransforms& list, std::string& message);

    static void GetAllChildren(Transform& transform, NamedTransforms& list, const NameFilter& filter);
    static void GetAllParent(Transform& transform, NamedTransforms& list, const NameFilter& filter, bool includeSelf);
    static bool RemoveAllNoneHumanLeaf(NamedTransforms& list, const HumanDescription& description);
    // Index within [first, end) of the list, or −1.
    static int GetIndexFromBoneName(const NamedTransforms& list, size_t first, const std::string& name);
    static Transform* GetTransform(int humanBone, const HumanDescription& description, const NamedTransforms& list,
                                   const std::vector<std::string>& boneNames);
    static Transform* GetHipsNode(const HumanDescription& description, const NamedTransforms& list);
    static Transform* GetRootMotionNode(const HumanDescription& description, const NamedTransforms& list);

    static void ReadFromLocalTransformToSkeletonPose(kinetra::skeleton::SkeletonPose* pose, const NamedTransforms& list);
    // True when every human node after the hips is within 1 mm (in human scale) of the
    // reference pose; message gets a line per node that is not.
    static bool TPoseMatch(const kinetra::animation::AvatarConstant& constant, const NamedTransforms& list, std::string& message);
};
