/*
 * Reads an avatar from arbitrary bytes and then calls the queries, conversions and copies that
 * index with what was read. The reading is done by the shared stored-fields routine, which is
 * given the class, the layout flags and the function to run on the object. Seeds are avatars built
 * from one test hierarchy and written in the form each reader expects. Both paths first start the
 * engine and the human trait tables.
 */
#include "Fuzz/AvatarReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBuilder.h"
#include "Runtime/Animation/HumanTrait.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/HumanoidHierarchy.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/human/human.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/memory/allocator.h"

namespace
{
    // The two shared start functions are called on every run, while the trait tables have their
    // own flag so that they are set up once per process.
    void StartAvatarFuzzEngine()
    {
        StartSerializedFileFuzzEngine();
        StartFuzzBatchDelete();
        static bool traits = false;
        if (!traits)
            HumanTrait::InitializeClass();
        traits = true;
    }

    // The cast holds because FuzzAvatarReadOnce asks for the Avatar class. Repair comes first,
    // then awakening, then the queries, so the queries see the avatar as those steps leave it.
    void UseReadAvatar(Object& object)
    {
        Avatar& avatar = static_cast<Avatar&>(object);
        avatar.CheckConsistency();
        avatar.AwakeFromLoad(kDefaultAwakeFromLoad);
        avatar.IsHuman();
        avatar.HasRootMotion();
        avatar.GetHumanScale();
        avatar.GetLeftFeetBottomHeight();
        avatar.GetRightFeetBottomHeight();
        // Goes one step outside the range at both ends: -1 and kBoneCount are not bones, and the
        // queries have to cope with them.
        for (int bone = -1; bone <= HumanTrait::kBoneCount; ++bone)
        {
            HumanTrait::GetBoneId(avatar, bone);
            HumanTrait::HasCollider(avatar, bone);
            avatar.GetAxisLength(bone);
            avatar.GetPreRotation(bone);
            avatar.GetPostRotation(bone);
            avatar.GetLimitSign(bone);
            // Both quaternions have unit length, as 0.36 + 0.64 = 1, so odd results come from the
            // avatar's data and not from these arguments.
            avatar.GetZYPostQ(bone, Quaternionf(0, 0.6f, 0, 0.8f), Quaternionf(0.6f, 0, 0, 0.8f));
            avatar.GetZYRoll(bone, Vector3f(0.3f, -0.2f, 0.1f));
        }
        // Every seventh muscle is enough to reach different parts of the table: 0, 7, 14 and so on
        // below the count.
        for (int muscle = 0; muscle < HumanTrait::kMuscleCount; muscle += 7)
            avatar.SetMuscleMinMax(muscle, -30.0f, 30.0f);
        avatar.SetParameter(2, 0.25f);
        // An avatar stored without a constant is valid input, and has nothing to build the records
        // from.
        if (const kinetra::animation::AvatarConstant* constant = avatar.GetAsset())
        {
            kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
            // The three records are sized from the constant, and making them is the test: nothing
            // is evaluated. They are destroyed in reverse order through the heap that made them.
            kinetra::animation::AvatarMemory* memory = kinetra::animation::CreateAvatarMemory(constant, heap);
            kinetra::animation::AvatarWorkspace* workspace = kinetra::animation::CreateAvatarWorkspace(constant, heap);
            kinetra::animation::AvatarOutput* output = kinetra::animation::CreateAvatarOutput(constant, false, heap);
            kinetra::animation::DestroyAvatarOutput(output, heap);
            kinetra::animation::DestroyAvatarWorkspace(workspace, heap);
            kinetra::animation::DestroyAvatarMemory(memory, heap);
            // The copy takes the constant and its name table from the avatar just read, and goes
            // away at the end of this block while that avatar still exists.
            TestAvatar copy;
            copy->SetAsset(constant, avatar.GetTOS());
        }
        // Writing walks all stored fields once more, after the changes to muscles and parameters
        // above.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(avatar, &again, 0);
    }

    // The hierarchy is only the source here, so the same hero can serve several avatars.
    void BuildHumanoid(TestAvatar& avatar, HumanoidHierarchy& hero, const char* name)
    {
        avatar->SetName(name);
        AvatarBuilder::Options options;
        options.avatarType = AvatarBuilder::kHumanoid;
        options.useSkeletonFilter = true;
        AvatarBuilder::BuildAvatar(*avatar.avatar, *hero.root, hero.description, options);
    }

    // Adds three seeds for one avatar, one per reader. The type-tree form is written with the
    // serialized-file flag because FuzzAvatarReadOnce sets that flag in its layout; the two must
    // agree or the seed's fields would not line up with the tree.
    void AddSeeds(Avatar& avatar, std::vector<std::vector<uint8_t> >& seeds)
    {
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(avatar, &streamed, 0);
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(avatar, &forFile, kReadWriteFromSerializedFile);
        seeds.push_back(StoredFieldsSeed(kStreamReader, streamed));
        seeds.push_back(StoredFieldsSeed(kSwappingStreamReader, WriteSwappedFields(avatar)));
        seeds.push_back(StoredFieldsSeed(kTypeTreeReader, forFile));
    }
}

void FuzzAvatarReadOnce(const uint8_t* bytes, size_t size)
{
    StartAvatarFuzzEngine();
    StoredFieldsLayout layout;
    // Only the general flags are set. The stream flags keep their default, which matches the
    // stream seeds written with no flags.
    layout.flags = kReadWriteFromSerializedFile;
    FuzzStoredObjectOnce(bytes, size, ClassID(Avatar), layout, &UseReadAvatar);
}

// Gives three seeds each for the humanoid, the generic and the empty avatar, nine in all, and
// three more when the damaged humanoid could be made.
std::vector<std::vector<uint8_t> > MakeAvatarReadSeeds(bool fingers)
{
    StartAvatarFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    HumanoidHierarchy hero("Hero", fingers);
    {
        TestAvatar human;
        BuildHumanoid(human, hero, "Human");
        AddSeeds(*human.avatar, seeds);
    }
    {
        TestAvatar generic;
        generic->SetName("Generic");
        HumanDescription description;
        // Naming a root motion bone is the only thing that sets this description apart from a
        // default one.
        description.m_RootMotionBoneName = "B_Spine";
        AvatarBuilder::BuildAvatar(*generic.avatar, *hero.root, description, AvatarBuilder::Options());
        AddSeeds(*generic.avatar, seeds);
    }
    {
        // Nothing is built into this one, so its seeds cover the case of a missing constant.
        TestAvatar empty;
        AddSeeds(*empty.avatar, seeds);
    }
    {
        // A humanoid whose left lower arm has lost its axes record, which the twist solve reads:
        // refused on reading; a byte away from a playable one.
        TestAvatar damaged;
        BuildHumanoid(damaged, hero, "NoForearmAxes");
        // The built constant is handed out as const, and the cast allows one field of it to be
        // changed. An avatar without a constant or human part adds no seeds.
        if (kinetra::animation::AvatarConstant* constant = const_cast<kinetra::animation::AvatarConstant*>(damaged->GetAsset()); constant != nullptr && !constant->m_Human.IsNull())
        {
            kinetra::human::Human& human = *constant->m_Human;
            // Goes from the human bone to its skeleton node, then cuts that node's link to its
            // axes. The bone must be mapped: an index of -1 would become a huge unsigned one here.
            // The rest of the avatar stays intact.
            human.m_Skeleton->m_Node[uint32_t(human.m_HumanBoneIndex[kinetra::human::kLeftLowerArm])].m_AxesId = -1;
            AddSeeds(*damaged.avatar, seeds);
        }
    }
    return seeds;
}
