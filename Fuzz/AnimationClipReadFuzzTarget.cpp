#include "Fuzz/AnimationClipReadFuzzTarget.h"

#include <cstring>

#include "Fuzz/SerializedFileFuzzTarget.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/memory/allocator.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"

namespace
{
    enum ClipReader { kStreamReader, kSwappingStreamReader, kTypeTreeReader, kReaderCount };

    template<class Reader>
    void ReadWith(Reader& reader, CachedReader& cache, MemoryCacheReader& source, size_t size, AnimationClip& clip)
    {
        cache.InitRead(source, 0, size);
        clip.VirtualRedirectTransfer(reader);
        cache.End();
    }

    void UseReadClip(AnimationClip& clip)
    {
        clip.AwakeFromLoad(kDefaultAwakeFromLoad);
        clip.GetRange();
        clip.GetLength();
        clip.IsHumanMotion();
        AnimationClipStats stats;
        clip.GetStats(stats);
        if (const kinetra::animation::ClipMuscleConstant* constant = clip.GetRuntimeAsset())
        {
            kinetra::memory::KinetraAllocator heap(kMemTempAlloc);
            kinetra::animation::ClipMemory* memory = kinetra::animation::CreateClipMemory(constant->m_Clip.Get(), heap);
            kinetra::animation::ClipOutput* output = kinetra::animation::CreateClipOutput(constant->m_Clip.Get(), heap);
            for (float t : { -1.0f, constant->m_StartTime, 0.5f * (constant->m_StartTime + constant->m_StopTime), constant->m_StopTime, 100.0f })
            {
                kinetra::animation::ClipInput input;
                input.m_Time = t;
                kinetra::animation::EvaluateClip(constant->m_Clip.Get(), &input, memory, output);
            }
            kinetra::animation::DestroyClipOutput(output, heap);
            kinetra::animation::DestroyClipMemory(memory, heap);
        }
        dynamic_array<uint8_t> again(kMemTempAlloc);
        WriteObjectToVector(clip, &again, 0);
    }

    AnimationClip* ProduceClip()
    {
        return static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateDeferRegistration));
    }

    AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, from));
        curve.AddKey(Keyframe(0.5f, 0.5f * (from + to), 1.0f, 1.0f));
        curve.AddKey(Keyframe(1.0f, to));
        return curve;
    }
}

void FuzzAnimationClipReadOnce(const uint8_t* bytes, size_t size)
{
    StartSerializedFileFuzzEngine();
    if (size < 1)
        return;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes + 1, bytes + size);
    MemoryCacheReader source(data);
    AnimationClip* clip = ProduceClip();
    switch (bytes[0] % kReaderCount)
    {
        case kStreamReader:
        {
            StreamedBinaryRead<false> reader;
            ReadWith(reader, reader.Init(0, kMemTempAlloc), source, data.size(), *clip);
            break;
        }
        case kSwappingStreamReader:
        {
            StreamedBinaryRead<true> reader;
            ReadWith(reader, reader.Init(kSwapEndianess, kMemTempAlloc), source, data.size(), *clip);
            break;
        }
        default:
        {
            AnimationClip* layout = ProduceClip();
            TypeTree tree(kMemTypeTree);
            GenerateTypeTree(*layout, tree, kReadWriteFromSerializedFile);
            delete_object_internal_step2(layout);
            SafeBinaryRead reader;
            ReadWith(reader, reader.Init(tree.Root(), 0, int(data.size()), kReadWriteFromSerializedFile, kMemTempAlloc), source, data.size(), *clip);
            break;
        }
    }
    UseReadClip(*clip);
    delete_object_internal_step2(clip);
}

std::vector<std::vector<uint8_t> > MakeAnimationClipReadSeeds()
{
    StartSerializedFileFuzzEngine();
    std::vector<std::vector<uint8_t> > seeds;
    for (int variant = 0; variant < 2; ++variant)
    {
        AnimationClip* clip = ProduceClip();
        clip->SetName(variant == 0 ? "Legacy" : "Built");
        clip->SetLegacy(variant == 0);
        clip->SetCompressed(variant == 0);
        AnimationCurveQuat rotation;
        rotation.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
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
        if (variant == 1)
            AnimationClipWriter::BuildMuscleClip(*clip, 0.0f, 1.0f, false);
        dynamic_array<uint8_t> streamed(kMemTempAlloc);
        WriteObjectToVector(*clip, &streamed, 0);
        dynamic_array<uint8_t> forFile(kMemTempAlloc);
        WriteObjectToVector(*clip, &forFile, kReadWriteFromSerializedFile);
        DestroySingleObject(clip);
        for (uint8_t reader = 0; reader < kReaderCount; ++reader)
        {
            const dynamic_array<uint8_t>& fields = reader == kTypeTreeReader ? forFile : streamed;
            std::vector<uint8_t> seed(fields.size() + 1);
            seed[0] = reader;
            if (!fields.empty())
                memcpy(seed.data() + 1, fields.data(), fields.size());
            seeds.push_back(seed);
        }
    }
    return seeds;
}
