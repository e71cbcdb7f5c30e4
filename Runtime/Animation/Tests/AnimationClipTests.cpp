/*
 * Checks animation clips from three sides: what a clip reports about itself, how curves and events
 * are put in, cut and copied, and how the whole clip is stored and read back. Small helpers build
 * the curves, events and muscle data that the tests share. The stored form tests write a clip to
 * bytes, read them into a fresh one and compare. Older layouts are read through a type tree that
 * describes the bytes, while the plain stream relies on writer and reader agreeing on field order,
 * byte order and flags.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipUtility.h"
#include "Runtime/Animation/KinetraClipBuilder.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TypeTreeOutline.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/generic/crc32.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"

namespace
{
    // Owns one clip: the constructor produces it and the destructor destroys it, even when an
    // ASSERT returns from the middle of a test. The clip is not awakened here, which
    // RangeAndLength relies on for its first check.
    struct ClipHandle
    {
        AnimationClip* clip;
        ClipHandle() : clip(static_cast<AnimationClip*>(Object::Produce(ClassID(AnimationClip), 0, kMemBaseObject, kObjectCreateRegisterLocked))) {}
        ~ClipHandle() { DestroySingleObject(clip); }
        AnimationClip* operator->() { return clip; }
        AnimationClip& operator*() { return *clip; }
    };

    AnimationCurve Curve(std::initializer_list<Keyframe> keys)
    {
        AnimationCurve curve;
        for (const Keyframe& key : keys)
            curve.AddKey(key);
        return curve;
    }

    AnimationCurveQuat Rotation(float from, float to)
    {
        AnimationCurveQuat curve;
        curve.AddKey(AnimationCurveQuat::Keyframe(from, Quaternionf(0, 0, 0, 1)));
        // 0.6 and 0.8 make a unit quaternion (0.36 + 0.64 = 1), so the value is a proper rotation
        // that packing can return within a small tolerance.
        curve.AddKey(AnimationCurveQuat::Keyframe(to, Quaternionf(0, 0.6f, 0, 0.8f)));
        return curve;
    }

    AnimationEvent Event(float time, const char* name)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        return event;
    }

    // Declares the clip's layout by running its own Transfer against a proxy that records fields
    // in the tree. The tree is reset first because callers reuse one tree for several flags.
    void GenerateClipTree(AnimationClip& clip, TypeTree& tree, int flags = 0)
    {
        tree.Reset();
        ProxyTransfer proxy(tree, flags, &clip, int(sizeof(AnimationClip)));
        proxy.BeginTransfer("Base", "AnimationClip", &clip, 0);
        clip.Transfer(proxy);
        proxy.EndTransfer();
    }

    // Reads bytes laid out as the tree describes, which may be an older layout than the clip's
    // own.
    bool SafeReadClip(AnimationClip& clip, const TypeTree& tree, const Bytes& data, int flags = 0)
    {
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), flags, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        ConversionFunction* converter;
        // When the root does not match, nothing is transferred and the result can still be true,
        // so callers have to check the fields as well.
        if (reader.BeginTransfer("Base", "AnimationClip", &converter, true) > 0)
        {
            clip.Transfer(reader);
            reader.EndTransfer();
        }
        const bool inBounds = !cache.IsOutOfBounds();
        cache.End();
        return inBounds;
    }

    // A muscle clip from the builder: one streamed position curve and a muscle curve.
    void BuildMuscleData(AnimationClip& clip)
    {
        static AnimationCurveVec3 position;
        static AnimationCurve muscle;
        // Both curves are static and keep their keys between calls, so they are replaced first;
        // otherwise a second call would add to the keys of the first.
        position = AnimationCurveVec3();
        position.AddKey(AnimationCurveVec3::Keyframe(0.5f, Vector3f(0, 0, 0)));
        position.AddKey(AnimationCurveVec3::Keyframe(2.0f, Vector3f(1, 2, 3)));
        muscle = Curve({ Keyframe(0.5f, 0.0f), Keyframe(2.0f, 1.0f) });
        KinetraClipBuilder builder;
        AddPositionCurveToClipBuilder(position, "Hips", builder, true);
        GenericBinding binding;
        binding.classID = ClassID(Animator);
        binding.customType = 8;
        // Attribute 60 is the slot a stored form test reads back: m_IndexArray[60] must be 3,
        // because the position's x, y and z take values 0 to 2.
        binding.attribute = 60;
        AddGenericCurveToClipBuilder(muscle, binding, builder, true);
        builder.startTime = 0.5f;
        builder.stopTime = 2.0f;
        // A failed ASSERT returns only from this helper, so the calling test would go on with a
        // clip that was given no muscle data.
        ASSERT_TRUE(PrepareClipBuilder(builder));
        AnimationClipSettings settings;
        settings.m_StartTime = 0.5f;
        settings.m_StopTime = 2.0f;
        // The constant is built in the clip's own allocator, so the reset has to come first; after
        // the build it would release the memory that SetMuscleClip is given.
        clip.GetClipAllocator().Reset();
        kinetra::animation::ClipMuscleConstant* constant = BuildMuscleClip(builder, settings, false, clip.GetBindingConstant(), clip.GetClipAllocator());
        clip.SetMuscleClip(constant);
    }
}

TEST(AnimationClip, RangeAndLength)
{
    ClipHandle fresh;
    EXPECT_EQ(fresh->GetRange(), std::make_pair(0.0f, 0.0f)) << "never loaded nor modified";
    fresh->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(fresh->GetRange(), std::make_pair(0.0f, 1.0f));

    ClipHandle legacy;
    legacy->SetLegacy(true);
    legacy->SetSampleRate(30.0f);
    legacy->AddFloatCurve(Curve({ Keyframe(1, 0), Keyframe(3, 1) }), "", ClassID(Transform), "m_Foo");
    // An object curve counts as lasting one frame beyond its last key. At 30 frames a second this
    // one ends at 2 + 1/30, below the float curve's 3, so the range is 0 to 3; the empty curve
    // adds nothing.
    AnimationClip::PPtrCurve sprites;
    sprites.curve.push_back(PPtrKeyframe(0.0f, PPtr<Object>()));
    sprites.curve.push_back(PPtrKeyframe(2.0f, PPtr<Object>()));
    legacy->AddPPtrCurve(sprites);
    legacy->AddPPtrCurve(AnimationClip::PPtrCurve());
    legacy->ClearCachedRange();
    EXPECT_FLOAT_EQ(legacy->GetRange().first, 0.0f);
    EXPECT_FLOAT_EQ(legacy->GetRange().second, 3.0f);
    // Changes a key through the reference the getter returns, which the clip does not notice.
    // After ClearCachedRange the end is 4 + 1/30, about 4.033, past the float curve's 3.
    legacy->GetPPtrCurves()[0].curve[1].time = 4.0f;
    EXPECT_FLOAT_EQ(legacy->GetRange().second, 3.0f) << "cached until reset";
    legacy->ClearCachedRange();
    EXPECT_FLOAT_EQ(legacy->GetRange().second, 4.0f + 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(legacy->GetLength(), 4.0f + 1.0f / 30.0f) << "the end, not end minus start";

    ClipHandle muscle;
    BuildMuscleData(*muscle);
    // With muscle data the length is stop minus start, 2.0 - 0.5.
    EXPECT_FLOAT_EQ(muscle->GetLength(), 1.5f);
    EXPECT_NE(muscle->GetRuntimeAsset(), nullptr);
    AnimationClipStats stats;
    muscle->GetStats(stats);
    EXPECT_EQ(stats.size, int(muscle->GetMuscleClipSize()));
    EXPECT_GT(stats.size, 1600);
    EXPECT_EQ(stats.positionCurves, 1);
    EXPECT_EQ(stats.muscleCurves, 1);
    // Counts single float values, three for the position and one for the muscle, while
    // positionCurves counts the position once.
    EXPECT_EQ(stats.totalCurves, 4);
    EXPECT_EQ(stats.streamCurves, 4);
}

TEST(AnimationClip, EventsStaySortedWhenAdded)
{
    ClipHandle clip;
    // Given out of order, so SetRuntimeEvents has to sort. An event added at a time already taken
    // goes in front of the one there, which puts "first at 1" before "b".
    const AnimationEvent events[] = { Event(1.0f, "b"), Event(0.5f, "a"), Event(2.0f, "c") };
    clip->SetRuntimeEvents(events, 3);
    clip->AddRuntimeEvent(Event(1.0f, "first at 1"));
    ASSERT_EQ(clip->GetEvents().size(), 4u);
    const char* const kOrder[] = { "a", "first at 1", "b", "c" };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(clip->GetEvents()[i].functionName, kOrder[i]);
    // Events alone stretch the range: the clip has no curves, and the last event at 2 sets the
    // end.
    EXPECT_FLOAT_EQ(clip->GetRange().second, 2.0f);
}

TEST(AnimationClip, HumanMotionNeedsABodyMuscleCurve)
{
    ClipHandle clip;
    // Root and motion curves belong to the Animator too but do not make the clip human; the later
    // curve named after a body muscle does.
    clip->AddFloatCurve(Curve({ Keyframe(0, 0) }), "", ClassID(Animator), "RootT.x");
    clip->AddFloatCurve(Curve({ Keyframe(0, 0) }), "", ClassID(Animator), "MotionQ.w");
    EXPECT_FALSE(clip->IsHumanMotion());
    clip->AddFloatCurve(Curve({ Keyframe(0, 0) }), "", ClassID(Animator), "Spine Front-Back");
    EXPECT_TRUE(clip->IsHumanMotion());
}

TEST(AnimationClip, SetCurveRoutesTransformPropertiesAndLogsItsRefusals)
{
    ExpectLogged provoked1(LogType_Error, "Can't assign curve because m_LocalPosition.q is not a valid Transform property.");
    ExpectLogged provoked2(LogType_Error, "Can't assign curve because the type does not inherit from Component.");
    ExpectLogged provoked3(LogType_Error, "Can't get curve because m_LocalPosition.q is not a valid Transform property.");
    ExpectLogged provoked4(LogType_Error, "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire");
    ExpectLogged provoked5(LogType_Error, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips");
    const AnimationCurve curve = Curve({ Keyframe(0, 1), Keyframe(1, 2) });
    TestLogCapture log;
    ClipHandle animator;
    animator->SetCurve("", ClassID(Transform), nullptr, "m_LocalPosition.x", &curve);
    EXPECT_TRUE(animator->GetPositionCurves().empty());

    ClipHandle clip;
    clip->SetLegacy(true);
    clip->SetCurve("", -1, nullptr, "m_Foo", &curve);
    // The record for path A is made before the component letter is checked, so the refused call
    // leaves a curve without keys. The next call, with localPosition as another spelling of
    // m_LocalPosition, finds that record and fills it.
    clip->SetCurve("A", ClassID(Transform), nullptr, "m_LocalPosition.q", &curve);
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u) << "the record made in the call stays, empty";
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKeyCount(), 0);
    clip->SetCurve("A", ClassID(Transform), nullptr, "localPosition.y", &curve);
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKeyCount(), 2);
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.GetKey(1).value, Vector3f(0, 2, 0));

    // Class 224 shares the transform's rotation list, but its position goes in as a plain float
    // curve.
    clip->SetCurve("B", 224, nullptr, "m_LocalPosition.x", &curve);
    clip->SetCurve("B", 224, nullptr, "m_LocalRotation.w", &curve);
    EXPECT_EQ(clip->GetFloatCurves().size(), 1u) << "a RectTransform position is a float curve";
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);

    // A null curve means removal. One component cannot be taken out of a quaternion curve, so this
    // call is refused and logged; the bare property name removes the whole curve.
    clip->SetCurve("B", 224, nullptr, "m_LocalRotation.x", nullptr);
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    clip->SetCurve("B", 224, nullptr, "m_LocalRotation", nullptr);
    EXPECT_TRUE(clip->GetRotationCurves().empty());

    AnimationCurve back;
    EXPECT_TRUE(clip->GetCurve("A", ClassID(Transform), nullptr, "m_LocalPosition.y", back));
    EXPECT_EQ(back.GetKey(1).value, 2.0f);
    EXPECT_FALSE(clip->GetCurve("A", ClassID(Transform), nullptr, "m_LocalPosition.q", back));

    const std::vector<std::string> expected = {
        "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips",
        "Can't assign curve because the type does not inherit from Component.",
        "Can't assign curve because m_LocalPosition.q is not a valid Transform property.",
        "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve with m_LocalRotation.",
        "Can't get curve because m_LocalPosition.q is not a valid Transform property.",
    };
    EXPECT_EQ(log.Messages(), expected);
    for (const TestLogCapture::Entry& entry : log.Entries())
        EXPECT_EQ(entry.mode, 1) << entry.message;
}

TEST(AnimationClipStoredForm, ACompressedClipStoresItsRotationsPackedAndReadsThemBack)
{
    ClipHandle clip;
    clip->SetName("Walk");
    clip->SetLegacy(true);
    clip->SetCompressed(true);
    clip->AddRotationCurve(Rotation(0.0f, 1.0f), "Hips");
    clip->AddPositionCurve(AnimationCurveVec3(), "Hips");
    const AnimationEvent events[] = { Event(0.5f, "Step") };
    clip->SetRuntimeEvents(events, 1);

    const Bytes data = WriteStream<false>(*clip);
    ClipHandle read;
    ASSERT_TRUE(ReadStream<false>(*read, data));
    ASSERT_EQ(read->GetRotationCurves().size(), 1u);
    EXPECT_EQ(read->GetRotationCurves()[0].path, "Hips");
    const AnimationCurveQuat& curve = read->GetRotationCurves()[0].curve;
    ASSERT_EQ(curve.GetKeyCount(), 2);
    // Packing loses precision, so the value is compared with a tolerance; the uncompressed form
    // further down has to match exactly.
    EXPECT_NEAR(curve.GetKey(1).value.y, 0.6f, 0.002f);
    EXPECT_EQ(read->GetEvents()[0].functionName, "Step");
    EXPECT_NE(read->GetMuscleClip(), nullptr) << "every stored clip carries a muscle clip record";
    EXPECT_EQ(read->GetRuntimeAsset(), nullptr) << "size 0 marks the default one";
    // Writing changes the clip: lacking muscle data, it is given a default constant with binding
    // records and a stop time of 1. Its size stays 0, and that 0 is why GetRuntimeAsset returns
    // null where GetMuscleClip does not.
    ASSERT_NE(clip->GetMuscleClip(), nullptr) << "the writer keeps the default it made";
    EXPECT_NE(clip->GetMuscleClip()->m_Clip->m_Binding.Get(), nullptr) << "with the records it supplied";
    EXPECT_EQ(clip->GetMuscleClip()->m_StopTime, 1.0f);
    EXPECT_EQ(clip->GetMuscleClipSize(), 0u);

    // The uncompressed form stores the rotation keys and an empty compressed list; the
    // compressed form is four bytes longer per empty list only where it stores packed data.
    clip->SetCompressed(false);
    const Bytes plain = WriteStream<false>(*clip);
    ClipHandle readPlain;
    ASSERT_TRUE(ReadStream<false>(*readPlain, plain));
    EXPECT_EQ(readPlain->GetRotationCurves()[0].curve.GetKey(1).value, Quaternionf(0, 0.6f, 0, 0.8f));

    // With the skip flag the compressed list is neither written nor declared.
    clip->SetCompressed(true);
    // Writer and reader must pass the same flag: the plain stream is read by position, so a reader
    // expecting the list would take the following bytes for it. The rotations are lost, since a
    // compressed clip stores them only in that list.
    const Bytes skipped = WriteStream<false>(*clip, 0x02000000);
    ClipHandle readSkipped;
    ASSERT_TRUE(ReadStream<false>(*readSkipped, skipped, 0x02000000));
    EXPECT_TRUE(readSkipped->GetRotationCurves().empty());
    TypeTree tree;
    GenerateClipTree(*clip, tree, 0x02000000);
    EXPECT_EQ(TypeTreeOutline(tree).find("m_CompressedRotationCurves"), std::string::npos);
    GenerateClipTree(*clip, tree, 0);
    EXPECT_NE(TypeTreeOutline(tree).find("m_CompressedRotationCurves"), std::string::npos);
    EXPECT_EQ(tree.GetNode(0).m_Version, 6);
}

TEST(AnimationClipStoredForm, AMuscleClipReadsIntoOneReservedBlockInBothByteOrders)
{
    ClipHandle clip;
    BuildMuscleData(*clip);
    for (bool swap : { false, true })
    {
        const Bytes data = swap ? WriteStream<true>(*clip) : WriteStream<false>(*clip);
        ClipHandle read;
        ASSERT_TRUE(swap ? ReadStream<true>(*read, data) : ReadStream<false>(*read, data));
        kinetra::animation::ClipMuscleConstant* constant = read->GetRuntimeAsset();
        ASSERT_NE(constant, nullptr) << swap;
        // One block means the room for the whole constant was reserved up front, instead of the
        // allocator growing while the nested parts were read.
        EXPECT_EQ(read->GetClipAllocator().GetBlockCount(), 1u) << swap;
        EXPECT_EQ(constant->m_StartTime, 0.5f);
        EXPECT_EQ(constant->m_IndexArray[60], 3);
        EXPECT_EQ(constant->m_Clip->m_StreamedClip.curveCount, 4u);
        // Bindings count curves, not values: one for the Hips position and one for the muscle,
        // though the stream holds 4 values.
        ASSERT_EQ(read->GetBindingConstant().genericBindings.size(), 2u);
        EXPECT_EQ(read->GetBindingConstant().genericBindings[0].path, kinetra::ComputeCRC32("Hips"));
    }
}

namespace
{
    // The layout of a version 5 clip: no muscle data of its own kind, the animation type stored.
    struct OldClip
    {
        std::string name = "Old";
        bool legacy = false, compressed = false, highQuality = true;
        AnimationClip::QuaternionCurves rotations{kMemTempAlloc};
        AnimationClip::Vector3Curves positions{kMemTempAlloc}, scales{kMemTempAlloc};
        AnimationClip::FloatCurves floats{kMemTempAlloc};
        AnimationClip::PPtrCurves pptrs{kMemTempAlloc};
        float sampleRate = 30.0f;
        int wrapMode = 0;
        AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
        int animationType = 2;
        uint32_t muscleClipSize = 0;
        kinetra::animation::ClipMuscleConstant muscleClip;

        static const char* GetTypeString() { return "AnimationClip"; }
        // The order of these calls is the stored layout. It has no compressed rotation list,
        // binding constant or events, so a reader of the current form has to fill those in or
        // leave them empty.
        template<class T> void Transfer(T& transfer)
        {
            transfer.SetVersion(5);
            transfer.Transfer(name, "m_Name");
            transfer.Align();
            transfer.Transfer(legacy, "m_Legacy");
            transfer.Transfer(compressed, "m_Compressed");
            transfer.Transfer(highQuality, "m_UseHighQualityCurve");
            // Three one-byte flags end off a four-byte boundary, so one byte of padding goes in
            // before the list that follows.
            transfer.Align();
            transfer.Transfer(rotations, "m_RotationCurves");
            transfer.Transfer(positions, "m_PositionCurves");
            transfer.Transfer(scales, "m_ScaleCurves");
            transfer.Transfer(floats, "m_FloatCurves");
            transfer.Transfer(pptrs, "m_PPtrCurves");
            transfer.Transfer(sampleRate, "m_SampleRate");
            transfer.Transfer(wrapMode, "m_WrapMode");
            transfer.Transfer(bounds, "m_Bounds");
            transfer.Transfer(animationType, "m_AnimationType");
            transfer.Transfer(muscleClipSize, "m_MuscleClipSize");
            transfer.Transfer(muscleClip, "m_MuscleClip");
        }
    };
}

TEST(AnimationClipStoredForm, OlderVersionsConvertTypesNamesAndBindings)
{
    // Declared outside the loop so that it outlives the old clips, whose muscle constants point at
    // records built in it.
    kinetra::memory::ChainedAllocator memory;
    struct Case { int version; int animationType; bool storeType; bool legacy; const char* attribute; };
    // Version 4 turns the attribute MotionT.y into RootT.y, version 5 keeps it. A stored animation
    // type of 2 reads as not legacy; when the field cannot be found the clip comes out legacy,
    // although m_Legacy was stored as false.
    const Case kCases[] = {
        { 5, 2, true, false, "MotionT.y" },
        { 5, 1, false, true, "MotionT.y" },
        { 4, 2, true, false, "RootT.y" },
    };
    for (const Case& c : kCases)
    {
        OldClip old;
        old.animationType = c.animationType;
        AnimationClip::FloatCurve& motion = old.floats.emplace_back();
        motion.classID = ClassID(Animator);
        motion.attribute = "MotionT.y";
        motion.curve = Curve({ Keyframe(0, 0) });
        // The value layout of old muscle data: a position of path P, then one value of id M.
        kinetra::animation::Clip* clip = kinetra::memory::Construct<kinetra::animation::Clip>(memory);
        // Three values share id 1234 and carry the x, y and z position types; the fourth has id
        // 5678 and a type outside those. Reading has to fold the first three into one Transform
        // binding with the id as its path, and turn the fourth into an Animator binding with path
        // 0 and the id as its attribute.
        kinetra::ValueArrayConstant* layout = kinetra::CreateValueArrayConstant(kinetra::kValueTypeFloat, 4, memory);
        const uint32_t types[4] = { kinetra::CRCKey(kinetra::ePositionX), kinetra::CRCKey(kinetra::ePositionY), kinetra::CRCKey(kinetra::ePositionZ), 77 };
        for (uint32_t i = 0; i < 4; ++i)
        {
            layout->m_ValueArray[i].m_ID = i < 3 ? 1234u : 5678u;
            layout->m_ValueArray[i].m_TypeID = types[i];
        }
        clip->m_Binding.Set(layout);
        old.muscleClip.m_Clip.Set(clip);

        TypeTree tree;
        GenerateTree(old, tree);
        // The bytes are laid out alike for both versions, so changing the number in the tree is
        // enough to select the older conversion.
        tree.GetNode(0).m_Version = int16_t(c.version);
        // Renaming hides the field from a lookup by name but keeps its node and its bytes, so the
        // fields after it are still found at the right offset.
        if (!c.storeType)
            tree.AssignNameString(FindAttributeInTypeTreeNoArrays(tree.Root(), "m_AnimationType"), "m_Unused");
        const Bytes data = WriteStream<false>(old);

        ClipHandle read;
        ASSERT_TRUE(SafeReadClip(*read, tree, data));
        EXPECT_EQ(read->IsLegacy(), c.legacy) << c.version;
        ASSERT_EQ(read->GetFloatCurves().size(), 1u);
        EXPECT_EQ(read->GetFloatCurves()[0].attribute, c.attribute) << c.version;
        const auto& bindings = read->GetBindingConstant().genericBindings;
        ASSERT_EQ(bindings.size(), 2u) << c.version;
        EXPECT_EQ(bindings[0].path, 1234u);
        EXPECT_EQ(bindings[0].attribute, 1u);
        EXPECT_EQ(bindings[0].classID, ClassID(Transform));
        EXPECT_EQ(bindings[1].path, 0u);
        EXPECT_EQ(bindings[1].attribute, 5678u);
        EXPECT_EQ(bindings[1].classID, ClassID(Animator));
    }
}

TEST(AnimationClipUtility, CutsIntervalsAppendingAndCopiesReplacing)
{
    ClipHandle source;
    source->SetSampleRate(10.0f);
    source->AddRotationCurve(Rotation(0.0f, 2.0f), "Hips");
    source->AddFloatCurve(Curve({ Keyframe(0, 0), Keyframe(2, 2) }), "A", ClassID(VezeVezozazuv), "speed");
    // Lasts 0.0005 seconds and is dropped by the cut as too short; the copy further down keeps it,
    // along with the empty curve.
    source->AddFloatCurve(Curve({ Keyframe(0, 0), Keyframe(0.0005f, 1) }), "B", ClassID(Transform), "m_Tiny");
    source->AddFloatCurve(AnimationCurve(), "C", ClassID(Transform), "m_Empty");
    AnimationClip::PPtrCurve sprites;
    sprites.curve.push_back(PPtrKeyframe(0.0f, PPtr<Object>()));
    source->AddPPtrCurve(sprites);

    for (bool swapped : { false, true })
    {
        ClipHandle destination;
        destination->AddPPtrCurve(sprites);
        // The bounds are accepted in either order, so both rounds cut 0.5 to 1.5.
        ClipAnimation(*source, *destination, swapped ? 1.5f : 0.5f, swapped ? 0.5f : 1.5f, true);
        ASSERT_EQ(destination->GetFloatCurves().size(), 1u) << "empty and too short curves are dropped";
        const AnimationClip::FloatCurve& cut = destination->GetFloatCurves()[0];
        EXPECT_EQ(cut.classID, ClassID(VezeVezozazuv));
        EXPECT_EQ(cut.path, "A");
        // The interval is moved to run from 0 to 1. The third key comes one frame later, at 1 +
        // 1/10 for the source's rate of 10, and repeats the first key's value.
        ASSERT_EQ(cut.curve.GetKeyCount(), 3) << "the cut and its closing key";
        EXPECT_FLOAT_EQ(cut.curve.GetKey(2).time, 1.0f + 0.1f);
        EXPECT_FLOAT_EQ(cut.curve.GetKey(2).value, cut.curve.GetKey(0).value);
        ASSERT_EQ(destination->GetRotationCurves().size(), 1u);
        EXPECT_EQ(destination->GetPPtrCurves().size(), 1u) << "object curves are never touched";
    }

    ClipHandle copy;
    // Copying replaces the old curves, so this one has to vanish. The source's object curve does
    // not arrive, as the last check shows.
    copy->AddPositionCurve(AnimationCurveVec3(), "Gone");
    CopyAnimation(*source, *copy);
    EXPECT_TRUE(copy->GetPositionCurves().empty());
    EXPECT_EQ(copy->GetFloatCurves().size(), 3u);
    EXPECT_TRUE(copy->GetPPtrCurves().empty());
}

TEST(AnimationClipStoredForm, TheTypeTreeDeclaresTheFieldsInStoredOrder)
{
    ClipHandle clip;
    TypeTree tree;
    GenerateClipTree(*clip, tree);
    struct Field { const char* name; const char* type; uint32_t meta; };
    const Field kFields[] = {
        { "m_Name", "string", 1 }, { "m_Legacy", "bool", 0 }, { "m_Compressed", "bool", 0x10 }, { "m_UseHighQualityCurve", "bool", 0x10 },
        { "m_RotationCurves", "vector", 1 }, { "m_CompressedRotationCurves", "vector", 1 }, { "m_PositionCurves", "vector", 1 },
        { "m_ScaleCurves", "vector", 1 }, { "m_FloatCurves", "vector", 1 }, { "m_PPtrCurves", "vector", 1 }, { "m_SampleRate", "float", 0 },
        { "m_WrapMode", "int", 0 }, { "m_Bounds", "AABB", 0 }, { "m_MuscleClipSize", "unsigned int", 0 },
        { "m_MuscleClip", "ClipMuscleConstant", 0 }, { "m_ClipBindingConstant", "AnimationClipBindingConstant", 0 }, { "m_Events", "vector", 1 },
    };
    TypeTreeIterator child = tree.Root().Children();
    for (const Field& field : kFields)
    {
        ASSERT_FALSE(child.IsNull()) << field.name;
        EXPECT_STREQ(child.Name(), field.name);
        EXPECT_STREQ(child.Type(), field.type) << field.name;
        EXPECT_EQ(child.GetNode()->m_MetaFlag & ~0xC000u, field.meta) << field.name;
        child = child.Next();
    }
    EXPECT_TRUE(child.IsNull()) << "no field after m_Events";
    EXPECT_EQ(FindAttributeInTypeTreeNoArrays(tree.Root(), "m_MuscleClip").GetNode()->m_Version, 2);
    // The clip has no events, yet the tree describes an event's fields: it is built from the
    // types, not from stored elements.
    EXPECT_NE(TypeTreeOutline(tree).find("objectReferenceParameter PPtr<Object>"), std::string::npos);
}

TEST(AnimationEventStoredForm, StringsAlignAndTheFieldsFollowInOrder)
{
    AnimationEvent event = Event(0.5f, "ab");
    event.stringParameter = "xyz12";
    event.floatParameter = 2.0f;
    event.intParameter = 7;
    event.messageOptions = 1;
    const Bytes data = WriteStream<false>(event);
    // time, "ab" and 2 bytes of padding, "xyz12" and 3, the object reference, float, int, options.
    ASSERT_EQ(data.size(), 4u + 4 + 4 + 4 + 8 + 12 + 4 + 4 + 4);
    int32_t length;
    std::memcpy(&length, data.data() + 4, 4);
    EXPECT_EQ(length, 2);
    std::memcpy(&length, data.data() + 12, 4);
    EXPECT_EQ(length, 5);
    int32_t intParameter;
    std::memcpy(&intParameter, data.data() + 40, 4);
    EXPECT_EQ(intParameter, 7);
    AnimationEvent read;
    ASSERT_TRUE(ReadStream<false>(read, data));
    EXPECT_EQ(read.functionName, "ab");
    EXPECT_EQ(read.stringParameter, "xyz12");
    EXPECT_EQ(read.floatParameter, 2.0f);
    EXPECT_EQ(read.messageOptions, 1);
}
