/*
 * Fuzzes the reading of animation clips, Animation components and Animators from stored bytes, and
 * makes the starting inputs for that. FuzzAnimationClipReadOnce derives the class from the first
 * byte and passes FuzzStoredObjectOnce a callback that puts an object of that class to work. Each
 * callback wakes the object, runs its playback or evaluation code and finally serializes it again.
 * MakeAnimationClipReadSeeds builds valid objects of the same three classes and writes each in
 * three encodings, numbered so that the first byte leads back to the right class.
 */
#include "Fuzz/AnimationClipReadFuzzTarget.h"

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Fuzz/StoredFieldsFuzz.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/TestGameObjects.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"

namespace
{
    // Runs a clip through its queries, its evaluation and a second write. The return values are
    // dropped: the calls themselves are what is being exercised, with whatever data the clip
    // holds.
    void UseReadClip(AnimationClip& clip)
    {
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        clip.GetRange();
        clip.GetLength();
        clip.IsHumanMotion();
        AnimationClipStats stats;
        clip.GetStats(stats);
        // A clip may have no runtime asset, in which case evaluation is skipped and only the
        // queries and the write run.
        if (const kinetra::animation::ClipMuscleConstant* constant = clip.GetRuntimeAsset())
        {
            kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
            kinetra::animation::ClipMemory* memory = kinetra::animation::CreateClipMemory(constant->m_Clip.Get(), heap);
            kinetra::animation::ClipOutput* output = kinetra::animation::CreateClipOutput(constant->m_Clip.Get(), heap);
            // Samples at the start, middle and stop times the clip states, plus two fixed times,
            // -1 and 100, that do not depend on it. One memory object serves all five evaluations,
            // so state kept from one time is present at the next, including across the jump to
            // 100.
            for (float t : { -1.0f, constant->m_StartTime, 0.5f * (constant->m_StartTime + constant->m_StopTime), constant->m_StopTime, 100.0f })
            {
                kinetra::animation::ClipInput input;
                input.m_Time = t;
                kinetra::animation::EvaluateClip(constant->m_Clip.Get(), &input, memory, output);
            }
            // Both objects came from heap and are returned to it while it is still in scope.
            kinetra::animation::DestroyClipOutput(output, heap);
            kinetra::animation::DestroyClipMemory(memory, heap);
        }
        // Serializes what was read, using flags 0; the bytes are discarded when the function
        // returns.
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(clip, &again, 0);
    }

    // Produces a bare clip with instance ID 0. The caller owns it and ends it with
    // DestroySingleObject.
    AnimationClip* ProduceClip()
    {
        return static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }

    // One object's seeds for every reader, the reader numbers from `first` on.
    void AddReaderSeeds(std::vector<std::vector<uint8_t> >& seeds, int first, const dynamic_array<uint8_t>& streamed,
                        const dynamic_array<uint8_t>& swapped, const dynamic_array<uint8_t>& forFile)
    {
        // The sum becomes the seed's reader byte. Since first is a multiple of
        // kStoredFieldsReaderCount, dividing by that count recovers the class and the remainder
        // gives the reader.
        seeds.push_back(StoredFieldsSeed(uint8_t(first + kStreamReader), streamed));
        seeds.push_back(StoredFieldsSeed(uint8_t(first + kSwappingStreamReader), swapped));
        seeds.push_back(StoredFieldsSeed(uint8_t(first + kTypeTreeReader), forFile));
    }

    // Builds a three-key curve over times 0 to 1, with the mean as the middle value: Line(0, 1)
    // has 0.5 at time 0.5.
    AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, from));
        curve.AddKey(Keyframe(0.5f, 0.5f * (from + to), 1.0f, 1.0f));
        curve.AddKey(Keyframe(1.0f, to));
        return curve;
    }
}

namespace
{
    // A read component works with what it holds: its clip references, whatever they name,
    // its wrap mode and culling type, and its stored form again.
    void UseReadAnimation(Animation& animation)
    {
        animation.AwakeFromLoad(kDefaultAwakeFromLoad);
        // Each setter receives the value just read from the object, so its code runs on stored
        // values, not on chosen ones.
        animation.SetCullingType(animation.GetCullingType());
        animation.SetWrapMode(animation.GetWrapMode());
        animation.SetAnimatePhysics(animation.GetAnimatePhysics());
        animation.BuildAnimationStates();
        animation.Play();
        // By the names of the states it built: queueing clones states, so the names are
        // taken first.
        std::vector<std::string> names;
        for (const AnimationState* state : animation.GetAnimationStates())
            names.push_back(state->GetName());
        for (const std::string& name : names)
        {
            animation.CrossFade(name, 0.3f);
            animation.QueueCrossFade(name, 0.3f, Animation::kCompleteOthers, Animation::kStopAll);
        }
        // Comes after the fades and queue entries are requested, so that the update and the sample
        // have them to process before Stop.
        animation.UpdateAnimation(0.5);
        animation.Sample();
        animation.Stop();
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(animation, &again, 0);
    }

    Object* ProduceAnimation()
    {
        return Object::Produce(ClassID(Animation), 0, kMemBaseObject, kObjectCreateDeferRegistration);
    }

    // A read Animator binds whatever its references name on a game object of its own,
    // plays two frames and leaves the object again.
    void UseReadAnimator(Animator& animator)
    {
        animator.AwakeFromLoad(kDefaultAwakeFromLoad);
        animator.IsInCorrectManagerList();
        // The host supplies the game object and transform that a lone Animator lacks. It is
        // activated only once the component is attached, and Rebind follows that.
        Orlim::GameObject& host = NewGameObjectWithTransform();
        host.AddComponentInternal(&animator);
        host.Activate();
        animator.Rebind();
        Animator* batch[] = {&animator};
        // Each frame takes two calls with opposite flags, in this order. The second frame starts
        // from the state the first one left behind.
        for (int frame = 0; frame < 2; ++frame)
        {
            Animator::UpdateAvatars(batch, 1, 0.1f, true, false, 0.1f);
            Animator::UpdateAvatars(batch, 1, 0.1f, false, true, 0.1f);
        }
        host.Deactivate(Orlim::kNormalDeactivate);
        // The animator must leave the host before the host is destroyed with its components;
        // otherwise it would be destroyed too, and the write below would use a dead object.
        Orlim::GameObject::RemoveComponentFromGameObjectInternal(animator);
        DestroyGameObjectAndComponents(host);
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(animator, &again, 0);
    }
}

// Runs one input. An empty input counts as kind 0 and is still passed on, with its size of zero.
void FuzzAnimationClipReadOnce(const uint8_t* bytes, size_t size)
{
    StoredFieldsLayout layout;
    // The forFile seeds are written with this same flag, so the layout and those seeds describe
    // the same set of fields.
    layout.flags = kReadWriteFromSerializedFile;
    // The reader byte also picks the class: a clip, a legacy component, an Animator.
    const int kind = size >= 1 ? (bytes[0] / kStoredFieldsReaderCount) % 3 : 0;
    if (kind == 1)
    {
        // The cast in the callback relies on the ClassID passed beside it; the two must be changed
        // together, here and in the two calls below.
        FuzzStoredObjectOnce(bytes, size, ClassID(Animation), layout, [](Object& animation) { UseReadAnimation(static_cast<Animation&>(animation)); });
        return;
    }
    if (kind == 2)
    {
        FuzzStoredObjectOnce(bytes, size, ClassID(Animator), layout, [](Object& animator) { UseReadAnimator(static_cast<Animator&>(animator)); });
        return;
    }
    FuzzStoredObjectOnce(bytes, size, ClassID(AnimationClip), layout, [](Object& clip) { UseReadClip(static_cast<AnimationClip&>(clip)); });
}

// Returns twelve seeds: three encodings each for two clips, one Animation component and one
// Animator. Every object is destroyed once its bytes have been written.
std::vector<std::vector<uint8_t> > MakeAnimationClipReadSeeds()
{
    // The engine has to be running before the first Object::Produce call below.
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    // Variant 0 is a legacy, compressed clip; variant 1 is neither and gets muscle data as well.
    // Both carry the same curves and events, so their seeds differ in how the clip is stored
    // rather than in its motion.
    for (int variant = 0; variant < 2; ++variant)
    {
        AnimationClip* clip = ProduceClip();
        clip->SetName(variant == 0 ? "Legacy" : "Built");
        clip->SetLegacy(variant == 0);
        clip->SetCompressed(variant == 0);
        AnimationCurveQuat rotation;
        rotation.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
        // The components form a unit quaternion: 0.6 squared plus 0.8 squared is 1.
        rotation.AddKey(AnimationCurveQuat::Keyframe(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
        clip->AddRotationCurve(rotation, "Hips");
        AnimationCurveVec3 position;
        position.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(0, 1, 0)));
        position.AddKey(AnimationCurveVec3::Keyframe(1.0f, Vector3f(1, 1, 2)));
        clip->AddPositionCurve(position, "Hips/Spine");
        clip->AddFloatCurve(Line(0.0f, 1.0f), "", ClassID(Animator), "Spine Front-Back");
        AnimationEvent events[2];
        events[0].time = 0.25f;
        events[0].functionName = "Step";
        events[1].time = 0.75f;
        events[1].functionName = "Land";
        events[1].stringParameter = "left";
        clip->SetRuntimeEvents(events, 2);
        // Runs after the curves and events are set, so the builder sees the complete clip. Its
        // range of 0 to 1 matches the first and last keys above.
        if (variant == 1)
            AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f, false);
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(*clip, &streamed, 0);
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(*clip, &forFile, kReadWriteFromSerializedFile);
        // Offset 0 selects the clip class. The three buffers hold the same clip: plain,
        // byte-swapped and with the serialized-file flag.
        AddReaderSeeds(seeds, 0, streamed, WriteSwappedFields(*clip), forFile);
        DestroySingleObject(clip);
    }
    // The component with references to clips, for every reader.
    AnimationClip* clip = ProduceClip();
    Animation* animation = static_cast<Animation*>(ProduceAnimation());
    animation->SetClip(clip);
    // The same clip is listed twice and is also the default clip, so the seeds contain repeated
    // references.
    animation->SetClips({ PPtr<AnimationClip>(clip), PPtr<AnimationClip>(clip) });
    animation->SetWrapMode(2);
    animation->SetAnimatePhysics(true);
    animation->SetCullingType(Animation::kCulling_BasedOnRenderers);
    dynamic_array<uint8_t> streamed(kMemTempAlloc);
    WriteObjectToVector(*animation, &streamed, 0);
    dynamic_array<uint8_t> forFile(kMemTempAlloc);
    WriteObjectToVector(*animation, &forFile, kReadWriteFromSerializedFile);
    // An offset of one reader count makes the quotient 1, which selects the Animation branch.
    AddReaderSeeds(seeds, kStoredFieldsReaderCount, streamed, WriteSwappedFields(*animation), forFile);
    // The component goes first because it still refers to the clip, which had to exist while the
    // references were written.
    DestroySingleObject(animation);
    DestroySingleObject(clip);

    // An Animator with every setting away from its default, for every reader.
    Animator* animator = static_cast<Animator*>(Object::Produce(ClassID(Animator), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    animator->SetUpdateMode(Animator::kUpdateModeUnscaledTime);
    animator->SetCullingMode(Animator::kCullingPose);
    animator->SetApplyRootMotion(true);
    animator->SetAllowConstantClipSamplingOptimization(false);
    dynamic_array<uint8_t> animatorStreamed(kMemTempAlloc);
    WriteObjectToVector(*animator, &animatorStreamed, 0);
    dynamic_array<uint8_t> animatorForFile(kMemTempAlloc);
    WriteObjectToVector(*animator, &animatorForFile, kReadWriteFromSerializedFile);
    // Twice the reader count makes the quotient 2, which selects the Animator branch.
    AddReaderSeeds(seeds, 2 * kStoredFieldsReaderCount, animatorStreamed, WriteSwappedFields(*animator), animatorForFile);
    DestroySingleObject(animator);
    return seeds;
}
