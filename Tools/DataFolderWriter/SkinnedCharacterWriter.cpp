/*
 * Builds a mesh of boxes around a set of bones and hangs a renderer for it below the avatar root.
 * One list order ties everything together: bone i gives box i, vertices 8i to 8i + 7, bind pose i
 * and name hash i, and the renderer gets the same list. The bones must stand in their rest pose
 * during the call, because positions and bind poses are read from their transforms at that moment.
 */
#include "Tools/DataFolderWriter/SkinnedCharacterWriter.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Tools/DataFolderWriter/MeshWriter.h"

namespace
{
    // Adds exactly eight vertices, which the bone weights rely on. The bits of the corner number
    // pick the signs of x, y and z: corner 5 is +x, -y, +z.
    void AddBox(MeshDescription& mesh, const Vector3f& centre, float half)
    {
        // Taken before the corners are added, so that the indices point at this box's own
        // vertices.
        const uint32_t base = uint32_t(mesh.positions.size());
        for (int corner = 0; corner < 8; ++corner)
            mesh.positions.push_back(centre + Vector3f(corner & 1 ? half : -half, corner & 2 ? half : -half, corner & 4 ? half : -half));
        // Corners run around each face, and each face is cut along its first diagonal: {0, 1, 3,
        // 2} gives the triangles 0 1 3 and 0 3 2.
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const uint32_t* f : faces)
            for (uint32_t k : {f[0], f[1], f[2], f[0], f[2], f[3]})
                mesh.subMeshes[0].push_back(base + k);
    }
}

Mesh* CreateSkinnedCharacterMesh(const Transform& avatarRoot, const std::vector<Transform*>& bones, const Transform* rootBone,
                                 const Transform& meshSpace, float defaultHalfSize, const std::vector<float>& halfSizes)
{
    MeshDescription description;
    description.name = "SkinnedCharacter";
    description.subMeshes.resize(1);
    const Matrix4x4f worldToMesh = meshSpace.GetWorldToLocalMatrix();
    for (size_t i = 0; i < bones.size(); ++i)
        AddBox(description, worldToMesh.MultiplyPoint3(bones[i]->GetPosition()), i < halfSizes.size() ? halfSizes[i] : defaultHalfSize);
    Mesh* mesh = CreateMeshFromDescription(description);
    if (mesh == nullptr)
        return nullptr;

    std::vector<BoneInfluence> weights(description.positions.size());
    for (size_t v = 0; v < weights.size(); ++v)
    {
        weights[v].weight[0] = 1.0f;
        // Boxes were added in bone order with eight vertices each, so vertex 17 belongs to bone 2.
        weights[v].boneIndex[0] = int32_t(v / 8);
    }
    mesh->SetBoneWeights(weights.data(), weights.size());
    // A bind pose takes mesh space into its bone's space at rest.
    std::vector<Matrix4x4f> bindPoses(bones.size());
    const Matrix4x4f meshToWorld = meshSpace.GetLocalToWorldMatrix();
    dynamic_array<uint32_t> hashes(kMemTempAlloc);
    for (size_t i = 0; i < bones.size(); ++i)
    {
        const Matrix4x4f worldToBone = bones[i]->GetWorldToLocalMatrix();
        // The right-hand matrix applies first: a mesh point goes to world space and from there
        // into the bone's space.
        MultiplyMatrices4x4REF(&worldToBone, &meshToWorld, &bindPoses[i]);
        hashes.push_back(kinetra::ComputeCRC32(CalculateTransformPath(*bones[i], &avatarRoot).c_str()));
    }
    mesh->SetBindposes(bindPoses.data(), bindPoses.size());
    mesh->SetBoneNameHashes(hashes);
    // A hash of 0 stands for no root bone.
    mesh->SetRootBoneNameHash(rootBone != nullptr ? kinetra::ComputeCRC32(CalculateTransformPath(*rootBone, &avatarRoot).c_str()) : 0);
    return mesh;
}

SkinnedMeshRenderer& AddSkinnedCharacter(Transform& avatarRoot, const std::vector<Transform*>& bones, Transform* rootBone, float defaultHalfSize,
                                         const std::vector<float>& halfSizes)
{
    Orlim::GameObject& body = CreateGameObject("Body", "Transform", nullptr);
    Transform& bodyTransform = *body.QueryComponent<Transform>();
    // The body must be in place before the mesh is made, since its matrix defines mesh space;
    // moving it in between would shift vertices and bind poses.
    bodyTransform.SetParent(&avatarRoot, Transform::kNoSetParentOption);
    bodyTransform.SetLocalPosition(Vector3f(0, 0, 0));
    Mesh* mesh = CreateSkinnedCharacterMesh(avatarRoot, bones, rootBone, bodyTransform, defaultHalfSize, halfSizes);
    SkinnedMeshRenderer& renderer = *static_cast<SkinnedMeshRenderer*>(AddComponent(body, "SkinnedMeshRenderer"));
    dynamic_array<PPtr<Transform> > list(kMemTempAlloc);
    for (Transform* bone : bones)
        list.push_back(PPtr<Transform>(bone));
    // Must be in the order of the bind poses, as vertices name their bones by index.
    renderer.Setup(mesh, list);
    renderer.SetRootBone(PPtr<Transform>(rootBone));
    return renderer;
}
