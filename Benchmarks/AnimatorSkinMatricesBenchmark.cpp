// Skin matrices for 10^3 optimised characters of 50 bones, as a renderer asks for them:
// one skin-matrix task per character (made, run on the calling thread, freed), each bone's
// matrix from the Animator's global pose, the root inverse and the bind pose applied. In
// µs per character, beside a plain loop of the same matrix products over the same poses
// in the same run (floor), and their ratio (time).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>
#include "Benchmarks/BenchmarkSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanDescription.h"
#include "Runtime/Animation/KinetraAnimation.h"
#include "Runtime/Animation/OptimizeTransformHierarchy.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/BatchDeleteObjects.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

namespace
{
    const int kCharacters = 1000, kBones = 50, kRepeats = 11;

    // The caller owns the object; main destroys the clip, the controller and the avatar itself at
    // the end.
    template<class T> T* Make()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    // Characters are all named by this one function, so the paths found for one of them hold for
    // the others.
    std::string BoneName(int b) { return "Bone" + std::to_string(b); }

    // Bones in a binary tree below the root, each one unit from its parent.
    Orlim::GameObject& MakeCharacter(std::vector<std::string>& paths)
    {
        Orlim::GameObject& root = CreateGameObject("Character", "Transform", "Animator", nullptr);
        std::vector<Transform*> bones;
        // The list starts afresh for each character, so after many calls it still holds kBones
        // paths, in bone order. The clip and the node lookup in main depend on that order and
        // number.
        paths.clear();
        for (int b = 0; b < kBones; ++b)
        {
            Transform* bone = CreateGameObject(BoneName(b).c_str(), "Transform", nullptr).QueryComponent<Transform>();
            // Integer division finds the parent: bones 1 and 2 hang under bone 0, bone 4 under
            // bone 1, and bone 49 under bone 24. A parent's index is always lower, so it is
            // already in the vector.
            bone->SetParent(b == 0 ? root.QueryComponent<Transform>() : bones[size_t((b - 1) / 2)]);
            bone->SetLocalPosition(Vector3f(0.1f * float(b % 3), 1.0f, 0.0f));
            bones.push_back(bone);
            // The path is taken after SetParent, since it runs from the character's root down
            // through all the parents.
            paths.push_back(CalculateTransformPath(*bone, root.QueryComponent<Transform>()));
        }
        return root;
    }

    AnimationClip& MakeClip(const std::vector<std::string>& paths)
    {
        AnimationClip* clip = Make<AnimationClip>();
        clip->Reset();
        clip->SetName("Turn");
        // Every bone gets a rotation curve and nothing else, so no node of the tree keeps its rest
        // rotation once time has passed, and the turns add up from parent to child.
        for (const std::string& path : paths)
        {
            AnimationCurveQuat turn;
            turn.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
            // Half the angle goes into a quaternion, and 0.3827 and 0.9239 are the sine and cosine
            // of 22.5 degrees, so each bone turns by 45 degrees about y against its parent.
            turn.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0.38268343f, 0, 0.92387953f)));
            AnimationClip::QuaternionCurve rotation;
            rotation.path = path;
            rotation.curve = turn;
            clip->GetRotationCurves().push_back(rotation);
        }
        AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f);
        clip->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return *clip;
    }

    // Turns a pose node into a matrix for the plain loop. The rotation is normalized first,
    // because SetTRS expects a unit quaternion and would otherwise mix a scale into the matrix.
    Matrix4x4f NodeTRS(const ::math::xform& x)
    {
        const ::math::float4 q = ::math::normalizeFast(x.q);
        Matrix4x4f m;
        m.SetTRS(Vector3f(x.t.x, x.t.y, x.t.z), Quaternionf(q.x, q.y, q.z, q.w), Vector3f(x.s.x, x.s.y, x.s.z));
        return m;
    }

    // Runs the work once untimed, so that first touches of memory fall outside the figures, then
    // returns the best of kRepeats runs.
    template<class Work>
    double BestMicrosecondsPerCharacter(Work work)
    {
        work();
        double best = 1e30;
        for (int r = 0; r < kRepeats; ++r)
        {
            const BenchmarkClock::time_point start = BenchmarkClock::now();
            work();
            // Work covers all the characters, so the divisor holds both their number and the step
            // to microseconds: 20 ms are 2e7 ns, and divided by 1e3 * 1000 they give 20 per
            // character.
            best = std::min(best, NanosecondsPer(start, BenchmarkClock::now(), 1e3 * kCharacters));
        }
        return best;
    }
}

int main()
{
    RuntimeInitialize();
    StartObjectModel();
    InitializeBatchDelete();
    CreateJobSystem();
    {
        std::vector<std::string> paths;
        std::vector<Orlim::GameObject*> roots;
        for (int i = 0; i < kCharacters; ++i)
            roots.push_back(&MakeCharacter(paths));
        // The paths left by the last character serve here for all of them, as every character has
        // the same tree.
        AnimationClip& clip = MakeClip(paths);
        AnimatorController* controller = Make<AnimatorController>();
        AnimatorControllerShape shape;
        shape.singleState = true;
        AnimatorControllerWriter::BuildController(*controller, {PPtr<AnimationClip>(&clip)}, shape);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        Avatar* avatar = Make<Avatar>();
        avatar->Reset();
        // The avatar has to be built while the first character still has its bones, so this comes
        // before the loop that optimises the hierarchies. One avatar then serves all the
        // characters.
        AvatarBuilder::BuildAvatar(*avatar, *roots[0], HumanDescription(), AvatarBuilder::Options());

        std::vector<Animator*> animators;
        for (Orlim::GameObject* root : roots)
        {
            Animator* animator = root->QueryComponent<Animator>();
            animator->SetAvatar(avatar);
            animator->SetController(controller);
            // Avatar and controller are set before the bone objects are optimised away; from then
            // on the bones exist as nodes of the avatar's skeleton.
            OptimizeTransformHierarchy(*root, nullptr, 0);
            animators.push_back(animator);
        }
        // One step of a quarter second, split into its two phases, gives every Animator a pose
        // away from the clip's start. Both measures below then read this pose, and no further
        // update changes it.
        Animator::UpdateAvatars(animators.data(), animators.size(), 0.25f, true, false, 0.25f);
        Animator::UpdateAvatars(animators.data(), animators.size(), 0.25f, false, true, 0.25f);

        const kinetra::skeleton::Skeleton* skeleton = avatar->GetAsset()->m_AvatarSkeleton.Get();
        std::vector<uint16_t> nodes;
        // Skeleton nodes are found by the CRC32 of their path. The result maps each bone index to
        // its node index, and the two need not be the same.
        for (const std::string& path : paths)
            nodes.push_back(uint16_t(kinetra::skeleton::SkeletonFindNode(skeleton, kinetra::ComputeCRC32(path.c_str()))));
        // The root for the skin matrices is Bone0, not the character's own root object.
        const int rootNode = nodes[0];
        SharedMeshData* shared = ORLIM_NEW(SharedMeshData, kMemVertexData)();
        shared->m_Skinning.m_BindPose.resize_uninitialized(kBones);
        // The bind poses differ from bone to bone, so a matrix that took another bone's bind pose
        // would show up in the comparison.
        for (int b = 0; b < kBones; ++b)
            shared->m_Skinning.m_BindPose[size_t(b)].SetTranslate(Vector3f(0, -float(b), 0));
        // One flat array holds all the results: character c has the kBones matrices from c *
        // kBones on, so the last character fills 49950 to 49999.
        std::vector<Matrix4x4f> out(size_t(kCharacters) * kBones);

        const double engine = BestMicrosecondsPerCharacter([&]() {
            for (int c = 0; c < kCharacters; ++c)
            {
                // The task is allocated anew for every character, as that cost belongs to the
                // figure. It is not freed here, because running it also frees it.
                CalculateSkinMatricesTask* task =
                    static_cast<CalculateSkinMatricesTask*>(ORLIM_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(CalculateSkinMatricesTask), 16));
                task->animator = animators[size_t(c)];
                task->boneIndices = nodes.data();
                task->rootIndex = rootNode;
                task->boneCount = kBones;
                // Each task is given a reference of its own to the mesh data. The reference from
                // the creation stays with main, which drops it at the end.
                shared->AddRef();
                task->sharedMeshData = shared;
                task->outMatrices = &out[size_t(c) * kBones];
                DoCalculateAnimatorSkinMatrices(task, 0);
            }
        });
        const Matrix4x4f engineSample = out[size_t(kCharacters - 1) * kBones + kBones - 1];
        // Copied so that the same output array can serve the plain loop too.
        const std::vector<Matrix4x4f> engineOut = out;
        Matrix4x4f zero;
        zero.SetZero();
        // With the array cleared, matrices left over from the tasks cannot make the plain loop
        // look right.
        std::fill(out.begin(), out.end(), zero);

        std::vector<const kinetra::skeleton::SkeletonPose*> poses;
        int stepPoses = 0, optimised = 0;
        for (Animator* animator : animators)
        {
            kinetra::skeleton::SkeletonPose* temporary = nullptr;
            poses.push_back(animator->GetGlobalSpaceSkeletonPose(temporary));
            // A temporary that stays null means that the Animator handed out a pose it already
            // had, and the bool adds 1 for each such case.
            stepPoses += temporary == nullptr && poses.back() != nullptr;
            optimised += !animator->GetHasTransformHierarchy() && roots[0]->QueryComponent<Transform>()->GetChildrenCount() == 0;
            Animator::FreeGlobalSpaceSkeletonPose(temporary);
        }
        const Matrix4x4f* bind = shared->m_Skinning.m_BindPose.data();
        const double plain = BestMicrosecondsPerCharacter([&]() {
            for (int c = 0; c < kCharacters; ++c)
            {
                const ::math::xform* x = poses[size_t(c)]->m_X.Get();
                const ::math::xform& root = x[rootNode];
                // The conjugate of a unit quaternion is its inverse; normalizing keeps that true
                // when the pose has drifted a little from unit length.
                const ::math::float4 q = ::math::normalizeFast(::math::quatConj(root.q));
                const Quaternionf inverse(q.x, q.y, q.z, q.w);
                Matrix4x4f rootInverse;
                // Undoing a turn and then a move means rotating the negated position by the
                // inverse turn. A root at (0, 1, 0) without rotation gives a translation of (0,
                // -1, 0). The scale is fixed at 1, so the root's own scale is not divided out.
                rootInverse.SetTRS(RotateVectorByQuat(inverse, Vector3f(-root.t.x, -root.t.y, -root.t.z)), inverse, Vector3f(1, 1, 1));
                Matrix4x4f* matrices = &out[size_t(c) * kBones];
                for (int b = 0; b < kBones; ++b)
                    matrices[b] = NodeTRS(x[nodes[size_t(b)]]);
                // The node matrices serve as input and are overwritten by the result, so the loop
                // needs no second array.
                MultiplyMatrixArrayWithBase4x4REF(&rootInverse, matrices, bind, matrices, kBones);
            }
        });
        const Matrix4x4f plainSample = out[size_t(kCharacters - 1) * kBones + kBones - 1];
        // Both sides made every character's matrices, and the same ones.
        int differing = 0, empty = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            // Comparisons yield a bool that adds 0 or 1, and the tolerance allows for the rounding
            // of two different orders of calculation.
            differing += !CompareApproximately(engineOut[i], out[i], 1e-4f);
            // Only the plain loop's array is tested for zero. When no matrix differs, the engine's
            // matrices are covered by the same test.
            empty += CompareApproximately(out[i], zero, 1e-6f);
        }
        RequireWork(differing == 0 && empty == 0, "%d of %zu skin matrices differ from the plain loop's, %d of them zero", differing, out.size(), empty);

        std::printf("%d optimised generic characters, %d bones each, skin matrices with root inverse and bind poses, one thread\n", kCharacters, kBones);
        std::printf("  skin-matrix task per character (made, run, freed):       %8.3f us per character\n", engine);
        std::printf("  anchor: plain loop of the same matrix products:          %8.3f us per character\n", plain);
        std::printf("  ratio (time) engine / plain loop: %.2f\n", engine / plain);
        std::printf("  (last matrix agrees: %s; %d of %d characters optimised, %d with this step's pose)\n",
                    CompareApproximately(engineSample, plainSample, 1e-4f) ? "yes" : "NO", optimised, kCharacters, stepPoses);
        shared->Release();
        // The Animators let go of the shared avatar before it is destroyed further down.
        for (Animator* animator : animators)
            animator->SetAvatar(nullptr);
        for (Orlim::GameObject* root : roots)
            DestroyObjectHighLevel(root, true);
        DestroySingleObject(controller);
        DestroySingleObject(&clip);
        DestroySingleObject(avatar);
    }
    DestroyJobSystem();
    CleanupBatchDelete();
    return BenchmarkExitStatus();
}
