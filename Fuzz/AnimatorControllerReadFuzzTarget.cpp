#include "Fuzz/AnimatorControllerReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/ControllerEvaluation.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

namespace
{
    template<class T>
    T* ProduceForControllerFuzz()
    {
        return static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }

    AnimationCurve ControllerFuzzLine(float from, float to)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, from));
        curve.AddKey(Keyframe(1.0f, to));
        return curve;
    }

    // Clips and a controller that live for the whole run, made first in every process
    // so their instance IDs, which the seeds name, are the same in each.
    struct FuzzAssets
    {
        std::vector<PPtr<AnimationClip> > clips;
        AnimatorController* controller = nullptr;
        AnimationClip* spare = nullptr;
    };

    FuzzAssets& Assets()
    {
        static FuzzAssets assets;
        if (assets.controller != nullptr)
            return assets;
        const char* names[] = {"Idle", "Walk", "Run", "Wave"};
        for (int i = 0; i < 4; ++i)
        {
            AnimationClip* clip = ProduceForControllerFuzz<AnimationClip>();
            clip->SetName(names[i]);
            AnimationCurveVec3 position;
            position.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 0, 0)));
            position.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(float(i), 1, 0)));
            clip->AddPositionCurve(position, "Hips");
            clip->AddFloatCurve(ControllerFuzzLine(0.0f, float(i + 1)), "", ClassID(Animator), "Lean");
            AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f, false);
            assets.clips.push_back(PPtr<AnimationClip>(clip));
        }
        assets.spare = ProduceForControllerFuzz<AnimationClip>();
        assets.spare->SetName("Spare");
        assets.controller = ProduceForControllerFuzz<AnimatorController>();
        assets.controller->SetName("Base");
        AnimatorControllerWriter::BuildController(*assets.controller, assets.clips);
        assets.controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        return assets;
    }

    void UseReadController(Object& object)
    {
        AnimatorController& controller = static_cast<AnimatorController&>(object);
        controller.AwakeFromLoad(kDefaultAwakeFromLoad);
        controller.GetAnimationClips();
        if (const kinetra::animation::ControllerConstant* constant = controller.GetAsset())
        {
            for (uint32_t i = 0; i < constant->m_LayerCount; ++i)
                controller.StringFromID(constant->m_LayerArray[i]->m_Binding);
            if (OrlimEngine::Animation::AnimationSetBindings* bindings = controller.GetAnimationSetBindings())
                EvaluateControllerFrames(*constant, *bindings->animationSet, 3);
        }
        const StateMachineBehaviourVectorDescription& description = *controller.GetStateMachineBehaviourVectorDescription();
        for (const std::pair<StateKey, StateRange>& range : description.m_StateMachineBehaviourRanges)
            description.GetBehaviourIndices(range.first);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(controller, &again, 0);
        controller.MainThreadCleanup();
    }

    void UseReadOverride(Object& object)
    {
        AnimatorOverrideController& override = static_cast<AnimatorOverrideController&>(object);
        override.AwakeFromLoad(kDefaultAwakeFromLoad);
        override.GetAnimationClips();
        override.GetOverrideClips();
        if (OrlimEngine::Animation::AnimationSetBindings* bindings = override.GetAnimationSetBindings())
            if (const kinetra::animation::ControllerConstant* constant = override.GetAsset())
                EvaluateControllerFrames(*constant, *bindings->animationSet, 3);
        override.GetClip("Walk", true);
        override.SetClip("Run", PPtr<AnimationClip>(Assets().spare));
        override.PerformOverrideClipListCleanup();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(override, &again, 0);
        override.MainThreadCleanup();
    }

    void AddSeeds(Object& object, uint8_t kind, std::vector<std::vector<uint8_t> >& seeds)
    {
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(object, &streamed, 0);
        const dynamic_array<uint8_t> swapped = WriteSwappedFields(object);
        for (uint8_t reader = 0; reader < kStoredFieldsReaderCount; ++reader)
        {
            std::vector<uint8_t> seed = StoredFieldsSeed(reader, reader == kSwappingStreamReader ? swapped : streamed);
            seed.insert(seed.begin(), kind);
            seeds.push_back(seed);
        }
    }
}

void FuzzAnimatorControllerReadOnce(const uint8_t* bytes, size_t size)
{
    if (size < 2)
        return;
    StartSerializedFileFuzzEngine();
    Assets();
    StoredFieldsLayout layout;
    if (bytes[0] % 2 == 0)
        FuzzStoredObjectOnce(bytes + 1, size - 1, ClassID(AnimatorController), layout, &UseReadController);
    else
        FuzzStoredObjectOnce(bytes + 1, size - 1, ClassID(AnimatorOverrideController), layout, &UseReadOverride);
}

std::vector<std::vector<uint8_t> > MakeAnimatorControllerReadSeeds()
{
    StartSerializedFileFuzzEngine();
    FuzzAssets& assets = Assets();
    std::vector<std::vector<uint8_t> > seeds;
    AddSeeds(*assets.controller, 0, seeds);

    AnimatorController* chained = ProduceForControllerFuzz<AnimatorController>();
    AnimatorControllerShape shape;
    shape.chainStates = 3;
    shape.extraBools = 5;
    AnimatorControllerWriter::BuildController(*chained, assets.clips, shape);
    chained->GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(std::make_pair(StateKey(7, 0), StateRange(0, 2)));
    chained->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0u);
    chained->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(1u);
    AddSeeds(*chained, 0, seeds);
    DestroySingleObject(chained);

    // Two selectors leading to each other without conditions, entered from the any state's
    // transition: refused on reading, where evaluating them would never end.
    AnimatorController* ring = ProduceForControllerFuzz<AnimatorController>();
    AnimatorControllerWriter::BuildController(*ring, assets.clips);
    if (kinetra::animation::ControllerConstant* constant = ring->GetAsset(); constant != nullptr && constant->m_StateMachineCount > 0)
    {
        using namespace kinetra::statemachine;
        kinetra::memory::ChainedAllocator& allocator = ring->GetAllocator();
        StateMachineConstant& machine = *constant->m_StateMachineArray[0];
        OffsetPtr<SelectorStateConstant>* selectors = kinetra::memory::ConstructArray<OffsetPtr<SelectorStateConstant> >(allocator, 2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            SelectorTransitionConstant* other = CreateSelectorTransitionConstant(nullptr, 0, kSelectorStateEncoding + 1 - i, allocator);
            selectors[i].Set(CreateSelectorStateConstant(&other, 1, 9000 + i, i == 0, allocator));
        }
        machine.m_SelectorStateConstantCount = 2;
        machine.m_SelectorStateConstantArray.Set(selectors);
        if (machine.m_AnyStateTransitionConstantCount > 0)
            machine.m_AnyStateTransitionConstantArray[0]->m_DestinationState = kSelectorStateEncoding;
        AddSeeds(*ring, 0, seeds);
    }
    DestroySingleObject(ring);

    AnimatorOverrideController* override = ProduceForControllerFuzz<AnimatorOverrideController>();
    override->SetAnimatorController(PPtr<RuntimeAnimatorController>(assets.controller));
    override->SetClip("Walk", PPtr<AnimationClip>(assets.spare));
    AddSeeds(*override, 1, seeds);
    DestroySingleObject(override);
    return seeds;
}
