/*
 * Builds valid avatar, value layout, clip and state machine data, damages it and checks that the
 * matching validation function refuses it with a message naming the damaged part. The human and
 * clip helpers make a new object per call and hand it to a damage function, so their cases cannot
 * affect each other. The state machine test edits one shared constant instead and has to put each
 * value back before the next check. All three helpers demand exactly one message for a refusal and
 * none for a pass.
 */
#include <gtest/gtest.h>

#include <functional>
#include "Runtime/Testing/KinetraClip.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"
#include "Runtime/kinetra/animation/muscleclip.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/statemachine/statemachine.h"

using namespace kinetra;
using namespace kinetratest;

namespace
{
    // Reads a fresh copy of the humanoid through the stream, damages it and validates it.
    bool ValidateDamaged(const std::function<void(human::Human&)>& damage, std::string& message)
    {
        CountingAllocator allocator;
        TPoseHumanoid humanoid(allocator);
        ArenaAllocator arena;
        human::Human read;
        // The source humanoid is written to bytes and read back into `read`, so the damage lands
        // in the copy alone. `arena` is handed to the read and is declared before `read`, so it
        // outlives it.
        const Bytes data = WriteStream<false>(*humanoid.human);
        EXPECT_TRUE(ReadStream<false>(read, data, arena));
        damage(read);
        // The capture starts after the read and the damage, so that the count below covers what
        // `IsValidHuman` logs and not the steps before it.
        TestLogCapture capture;
        const bool valid = IsValidHuman(&read, "Avatar 'Test'");
        const std::vector<std::string> messages = capture.Messages();
        message = messages.empty() ? std::string() : messages[0];
        // A refusal has to log one message, no more: a validator that carried on after the first
        // fault and logged a second one would fail here. On a pass `message` has been set to
        // empty, so a string reused across calls keeps no old text.
        EXPECT_EQ(messages.size(), valid ? 0u : 1u);
        return valid;
    }
}

// The control case for the next test: the damage function does nothing, so only the write and read
// stand between the built humanoid and the validator. If this fails, the refusals below say
// nothing about their damage.
TEST(BlobValidationTest, AHumanAsTheBuilderMakesItPasses)
{
    std::string message;
    EXPECT_TRUE(ValidateDamaged([](human::Human&) {}, message)) << message;
}

TEST(BlobValidationTest, DamagedHumansAreRefusedWithTheirReason)
{
    // The texts are sorted alphabetically, not in the order in which the cases run. Some are only
    // the start of the message, as in `provoked2`, which stops before the node number; the full
    // number is checked against the case's `reason` instead.
    ExpectLogged provoked1(LogType_Error, "Avatar 'Test': a skeleton array is missing for its count; the data is refused");
    ExpectLogged provoked2(LogType_Error, "Avatar 'Test': finger bone 4 is node");
    ExpectLogged provoked3(LogType_Error, "Avatar 'Test': finger bone 5 (node 30) has no axes; the data is refused");
    ExpectLogged provoked4(LogType_Error, "Avatar 'Test': human bone Head has collider 54 of 54; the data is refused");
    ExpectLogged provoked5(LogType_Error, "Avatar 'Test': human bone Jaw is node 55 of 55; the data is refused");
    ExpectLogged provoked6(LogType_Error, "Avatar 'Test': skeleton node 0 has parent 0: node 0 is the root and every parent comes before its");
    ExpectLogged provoked7(LogType_Error, "Avatar 'Test': skeleton node 3 has parent -5: node 0 is the root and every parent comes before its");
    ExpectLogged provoked8(LogType_Error, "Avatar 'Test': skeleton node 3 has parent 7: node 0 is the root and every parent comes before its");
    ExpectLogged provoked9(LogType_Error, "Avatar 'Test': skeleton node 4 has axes 54 of 54; the data is refused");
    ExpectLogged provoked10(LogType_Error, "Avatar 'Test': skeleton node 9 has parent -1: node 0 is the root and every parent comes before its");
    ExpectLogged provoked11(LogType_Error, "Avatar 'Test': the human bone Head has no axes; the data is refused");
    ExpectLogged provoked12(LogType_Error, "Avatar 'Test': the human bone LeftEye has no axes; the data is refused");
    ExpectLogged provoked13(LogType_Error, "Avatar 'Test': the human bone LeftFoot has no axes; the data is refused");
    ExpectLogged provoked14(LogType_Error, "Avatar 'Test': the human bone LeftHand has no axes; the data is refused");
    ExpectLogged provoked15(LogType_Error, "Avatar 'Test': the human bone LeftLowerArm has no axes; the data is refused");
    ExpectLogged provoked16(LogType_Error, "Avatar 'Test': the human bone LeftLowerLeg has no axes; the data is refused");
    ExpectLogged provoked17(LogType_Error, "Avatar 'Test': the human bone LeftUpperArm has no axes; the data is refused");
    ExpectLogged provoked18(LogType_Error, "Avatar 'Test': the human bone LeftUpperLeg has no axes; the data is refused");
    ExpectLogged provoked19(LogType_Error, "Avatar 'Test': the human bone RightEye has no axes; the data is refused");
    ExpectLogged provoked20(LogType_Error, "Avatar 'Test': the human bone RightFoot has no axes; the data is refused");
    ExpectLogged provoked21(LogType_Error, "Avatar 'Test': the human bone RightHand has no axes; the data is refused");
    ExpectLogged provoked22(LogType_Error, "Avatar 'Test': the human bone RightLowerArm has no axes; the data is refused");
    ExpectLogged provoked23(LogType_Error, "Avatar 'Test': the human bone RightLowerLeg has no axes; the data is refused");
    ExpectLogged provoked24(LogType_Error, "Avatar 'Test': the human bone RightUpperArm has no axes; the data is refused");
    ExpectLogged provoked25(LogType_Error, "Avatar 'Test': the human bone RightUpperLeg has no axes; the data is refused");
    ExpectLogged provoked26(LogType_Error, "Avatar 'Test': the required human bone LeftHand is not mapped; the data is refused");
    ExpectLogged provoked27(LogType_Error, "Avatar 'Test': the skeleton is missing; the data is refused");
    ExpectLogged provoked28(LogType_Error, "Avatar 'Test': the skeleton pose holds 10 transforms for 55 nodes; the data is refused");
    using namespace kinetra::human;
    // `what` labels a failing expectation, `damage` is applied to the fresh copy, and `reason` is
    // the part of the message that has to appear.
    struct Case { const char* what; std::function<void(Human&)> damage; const char* reason; };
    // The humanoid has 55 nodes, 54 axes and 54 colliders, and the limits are exclusive: 54 and 55
    // are the first indices past the end. A parent must have a lower index than its child, so node
    // 3 fails with parent 7, and also with -5. Only node 0 may have parent -1, which is why node 9
    // with -1 counts as a second root and node 0 with parent 0 fails too. An axes id of -1 means
    // no axes and is refused for the nodes of LeftFoot and of a finger.
    const Case kCases[] = {
        {"parent after child", [](Human& h) { h.m_Skeleton->m_Node[3].m_ParentId = 7; }, "skeleton node 3 has parent 7"},
        {"parent out of range", [](Human& h) { h.m_Skeleton->m_Node[3].m_ParentId = -5; }, "skeleton node 3 has parent -5"},
        {"a second root", [](Human& h) { h.m_Skeleton->m_Node[9].m_ParentId = -1; }, "skeleton node 9 has parent -1"},
        {"root with a parent", [](Human& h) { h.m_Skeleton->m_Node[0].m_ParentId = 0; }, "skeleton node 0 has parent 0"},
        {"axes id past the axes", [](Human& h) { h.m_Skeleton->m_Node[4].m_AxesId = 54; }, "skeleton node 4 has axes 54 of 54"},
        {"bone past the skeleton", [](Human& h) { h.m_HumanBoneIndex[kJaw] = 55; }, "human bone Jaw is node 55 of 55"},
        {"required bone unmapped", [](Human& h) { h.m_HumanBoneIndex[kLeftHand] = -1; }, "required human bone LeftHand is not mapped"},
        {"collider past the colliders", [](Human& h) { h.m_ColliderIndex[kHead] = 54; }, "human bone Head has collider 54 of 54"},
        {"finger past the skeleton", [](Human& h) { h.m_LeftHand->m_HandBoneIndex[4] = 1000; }, "finger bone 4 is node 1000 of 55"},
        {"finger without axes", [](Human& h) { h.m_Skeleton->m_Node[30].m_AxesId = -1; }, "finger bone 5 (node 30) has no axes"},
        {"foot without axes", [](Human& h) { h.m_Skeleton->m_Node[4].m_AxesId = -1; }, "the human bone LeftFoot has no axes"},
        {"short rest pose", [](Human& h) { h.m_SkeletonPose->m_Count = 10; }, "the skeleton pose holds 10 transforms for 55 nodes"},
        {"no skeleton", [](Human& h) { h.m_Skeleton.Set(nullptr); }, "the skeleton is missing"},
        {"ids missing", [](Human& h) { h.m_Skeleton->m_ID.Set(nullptr); }, "a skeleton array is missing"},
    };
    // Refusal alone is not enough: the reason shows that the intended check fired and not some
    // other one, and the prefix shows that the name given to the validator reaches the message.
    for (const Case& c : kCases)
    {
        std::string message;
        EXPECT_FALSE(ValidateDamaged(c.damage, message)) << c.what;
        EXPECT_NE(message.find("Avatar 'Test': "), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.what << ": " << message;
    }
    // Every bone whose axes a solver reads: the twist and degree-of-freedom fixing (limbs), the
    // goals (hands and feet), look-at (head and eyes).
    const int32_t kSolvedBones[] = {kLeftUpperArm, kRightUpperArm, kLeftLowerArm, kRightLowerArm, kLeftHand, kRightHand, kLeftUpperLeg,
                                    kRightUpperLeg, kLeftLowerLeg, kRightLowerLeg, kLeftFoot, kRightFoot, kHead, kLeftEye, kRightEye};
    for (int32_t bone : kSolvedBones)
    {
        std::string message;
        // The damage runs inside `ValidateDamaged`, on a copy this loop never sees, so the lambda
        // reports through this captured flag whether there was a node to damage.
        bool mapped = false;
        const bool valid = ValidateDamaged([&](Human& h) {
            // An unmapped bone has a negative index, which must not be used to index `m_Node`. The
            // copy then stays undamaged.
            mapped = h.m_HumanBoneIndex[bone] >= 0;
            if (mapped)
                h.m_Skeleton->m_Node[h.m_HumanBoneIndex[bone]].m_AxesId = -1;
        }, message);
        // Without a mapped node nothing was damaged, so expecting a refusal would be wrong. The
        // bone is skipped instead.
        if (!mapped)
            continue;
        EXPECT_FALSE(valid) << BoneName(uint32_t(bone));
        EXPECT_NE(message.find(std::string("the human bone ") + BoneName(uint32_t(bone)) + " has no axes"), std::string::npos) << message;
    }
    // A hand that is not in use is not checked.
    std::string message;
    // The table above refuses the same finger index 1000 while the hand is in use, so clearing
    // `m_HasLeftHand` is what makes this copy pass.
    EXPECT_TRUE(ValidateDamaged([](Human& h) { h.m_LeftHand->m_HandBoneIndex[4] = 1000; h.m_HasLeftHand = false; }, message)) << message;
}

TEST(BlobValidationTest, ValueLayoutsWithSlotsPastTheirPartsAreRefused)
{
    ExpectLogged provoked1(LogType_Error, "Clip 'Walk': the value layout is missing; the data is refused");
    ExpectLogged provoked2(LogType_Error, "Clip 'Walk': value 1 of type 9 has slot 2 of 2; the data is refused");
    CountingAllocator allocator;
    // The order matters for the checks below: value 1 is the trigger, reported as type 9, and
    // value 4 has the type 2, for which the layout keeps no storage.
    const uint32_t types[] = {kValueTypeFloat, kValueTypeTrigger, kValueTypeBool, kValueTypeRotation, 2};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 5, allocator);
    {
        // Each capture has its own block, so the messages of one check cannot be counted in the
        // next.
        TestLogCapture capture;
        EXPECT_TRUE(IsValidValueArrayConstant(layout, "Clip 'Walk'"));
        EXPECT_TRUE(capture.Messages().empty());
    }
    // Slots count from 0, so with two slots the index 2 is the first one past the end, hence "slot
    // 2 of 2" in the message.
    layout->m_ValueArray[1].m_Index = 2; // bools and triggers share two slots
    {
        TestLogCapture capture;
        EXPECT_FALSE(IsValidValueArrayConstant(layout, "Clip 'Walk'"));
        ASSERT_EQ(capture.Messages().size(), 1u);
        EXPECT_NE(capture.Messages()[0].find("Clip 'Walk': value 1 of type 9 has slot 2 of 2"), std::string::npos) << capture.Messages()[0];
    }
    // Index 1 is the last slot in range and makes value 1 pass again. Without this the next check
    // would still be refused because of the trigger and would tell nothing about value 4.
    layout->m_ValueArray[1].m_Index = 1;
    layout->m_ValueArray[4].m_Index = 77; // a type without storage has no slot to check
    EXPECT_TRUE(IsValidValueArrayConstant(layout, "Clip 'Walk'"));
    {
        TestLogCapture capture;
        // A null layout is refused with a message of its own, so a caller need not test the
        // pointer before it validates.
        EXPECT_FALSE(IsValidValueArrayConstant(nullptr, "Clip 'Walk'"));
    }
    DestroyValueArrayConstant(layout, allocator);
}

namespace
{
    // Holds one small valid clip and its muscle constant for a damage function to edit. Both
    // pointers refer to memory taken from `arena`, so they hold only as long as the fixture does
    // and are not destroyed one by one.
    struct ClipFixture
    {
        ArenaAllocator arena;
        animation::Clip* clip;
        animation::ClipMuscleConstant* constant;
        ClipFixture()
        {
            ClipContents contents;
            // A key is a time followed by four coefficients, highest power first. Curve 0 rises as
            // 1·d from time 0 and stays at 1 from time 1; curve 1 is 2·d from time 0.5. The three
            // keys have three different times, so each gets a stream frame of its own.
            contents.streamed.push_back({{0.0f, 0, 0, 1, 0}, {1.0f, 0, 0, 0, 1}});
            contents.streamed.push_back({{0.5f, 0, 0, 2, 0}});
            contents.frameCount = 2;
            contents.denseCurveCount = 1;
            contents.sampleRate = 1.0f;
            contents.samples = {0, 1};
            contents.constants = {3};
            clip = MakeClip(contents, arena);
            constant = animation::CreateClipMuscleConstant(clip, arena);
            // Curves are numbered streamed first, then dense, then constant: 0 and 1, then 2, then
            // 3. Channel 13 uses 3, the last index below the count of 4, so the undamaged clip
            // also tests the upper limit from the inside.
            constant->m_IndexArray[13] = 3;
        }
        // The stream mixes floats and integers in four-byte words. This returns a reference to one
        // of them as an integer, so a case can overwrite it in place; cases that change a time
        // cast the word back to float. The index is not checked: this fixture's stream has 35
        // words, so 34 is the last one.
        int32_t& Word(uint32_t index) { return reinterpret_cast<int32_t*>(clip->m_StreamedClip.data.Get())[index]; }
    };

    // Works like `ValidateDamaged`, but the damage function gets the whole fixture, since some
    // cases edit the clip, some the muscle constant and some the raw stream words.
    bool ValidateClip(const std::function<void(ClipFixture&)>& damage, std::string& message)
    {
        ClipFixture fixture;
        damage(fixture);
        TestLogCapture capture;
        const bool valid = IsValidClipMuscleConstant(fixture.constant, "AnimationClip 'Walk'");
        const std::vector<std::string> messages = capture.Messages();
        message = messages.empty() ? std::string() : messages[0];
        EXPECT_EQ(messages.size(), valid ? 0u : 1u);
        return valid;
    }
}

TEST(BlobValidationTest, DamagedClipsAreRefusedWithTheirReason)
{
    ExpectLogged provoked1(LogType_Error, "AnimationClip 'Walk': muscle channel 0 uses curve -2 of 4; the data is refused");
    ExpectLogged provoked2(LogType_Error, "AnimationClip 'Walk': muscle channel 50 uses curve 4 of 4; the data is refused");
    ExpectLogged provoked3(LogType_Error, "AnimationClip 'Walk': streamed frame 1 keys curve 2 of 2; the data is refused");
    ExpectLogged provoked4(LogType_Error, "AnimationClip 'Walk': streamed frame 1 with -1 keys runs past the stream; the data is refused");
    ExpectLogged provoked5(LogType_Error, "AnimationClip 'Walk': streamed frame 2 has the time nan; the data is refused");
    ExpectLogged provoked6(LogType_Error, "AnimationClip 'Walk': streamed frame 3 has the time -inf; the data is refused");
    ExpectLogged provoked7(LogType_Error, "AnimationClip 'Walk': streamed frame 3 with 1 keys runs past the stream; the data is refused");
    ExpectLogged provoked8(LogType_Error, "AnimationClip 'Walk': streamed frame 4 starts past the 33 words of the stream; the data is refused");
    ExpectLogged provoked9(LogType_Error, "AnimationClip 'Walk': streamed frame 4 with 1 keys runs past the stream; the data is refused");
    ExpectLogged provoked10(LogType_Error, "AnimationClip 'Walk': the constant curves have no values for their count; the data is refused");
    ExpectLogged provoked11(LogType_Error, "AnimationClip 'Walk': the dense curves begin at 0 with the sample rate nan; the data is refused");
    ExpectLogged provoked12(LogType_Error, "AnimationClip 'Walk': the dense curves hold 2 samples where 3 frames of 1 curves need more; the");
    ExpectLogged provoked13(LogType_Error, "AnimationClip 'Walk': the muscle clip holds 3 start and stop values for 4 curves; the data is");
    ExpectLogged provoked14(LogType_Error, "AnimationClip 'Walk': the muscle clip runs from 0 to 1 with the cycle offset -inf; the data is");
    ExpectLogged provoked15(LogType_Error, "AnimationClip 'Walk': the muscle clip runs from 0 to inf with the cycle offset 0; the data is");
    ExpectLogged provoked16(LogType_Error, "AnimationClip 'Walk': the muscle clip runs from nan to 1 with the cycle offset 0; the data is");
    ExpectLogged provoked17(LogType_Error, "AnimationClip 'Walk': the stream does not open with a frame keying every curve at the lowest time;");
    std::string message;
    // The undamaged clip has to pass first, so that each refusal below can be put down to its
    // damage.
    EXPECT_TRUE(ValidateClip([](ClipFixture&) {}, message)) << message;
    // Words: opening frame 0-11 (2 keys), frame at 0 (1 key) 12-18, at 0.5 19-25, at 1 26-32, closing 33-34.
    struct Case { const char* what; std::function<void(ClipFixture&)> damage; const char* expected; };
    // Messages count the opening frame as 0, so word 12 starts frame 1, word 19 frame 2, word 26
    // frame 3 and word 33 the closing frame 4. Within a frame the time comes first, then the key
    // count, then five words per key beginning with the curve index; word 14 is thus the curve of
    // frame 1's key. Cut to 30 words, frame 3 needs words 26 to 32 and runs past the end. Cut to
    // 33, it just fits, and frame 4 has no word left to start at.
    const Case kCases[] = {
        {"short stream", [](ClipFixture& f) { f.clip->m_StreamedClip.dataSize = 30; }, "runs past the stream"},
        {"no closing frame", [](ClipFixture& f) { f.clip->m_StreamedClip.dataSize = 33; }, "starts past the 33 words"},
        {"curve index", [](ClipFixture& f) { f.Word(14) = 2; }, "keys curve 2 of 2"},
        {"negative key count", [](ClipFixture& f) { f.Word(13) = -1; }, "runs past the stream"},
        {"opening frame", [](ClipFixture& f) { f.Word(1) = 1; }, "does not open"},
        {"closing keys", [](ClipFixture& f) { f.Word(34) = 1; }, "runs past the stream"},
        {"dense samples", [](ClipFixture& f) { f.clip->m_DenseClip.m_FrameCount = 3; }, "hold 2 samples"},
        {"constants", [](ClipFixture& f) { f.clip->m_ConstantClip.data.Set(nullptr); }, "no values for their count"},
        {"channel", [](ClipFixture& f) { f.constant->m_IndexArray[50] = 4; }, "channel 50 uses curve 4 of 4"},
        {"channel below -1", [](ClipFixture& f) { f.constant->m_IndexArray[0] = -2; }, "channel 0 uses curve -2"},
        {"deltas", [](ClipFixture& f) { f.constant->m_ValueArrayDeltaCount = 3; }, "3 start and stop values for 4 curves"},
        {"infinite stop time", [](ClipFixture& f) { f.constant->m_StopTime = INFINITY; }, "runs from 0 to inf"},
        {"NaN start time", [](ClipFixture& f) { f.constant->m_StartTime = NAN; }, "runs from nan to"},
        {"infinite cycle offset", [](ClipFixture& f) { f.constant->m_CycleOffset = -INFINITY; }, "cycle offset -inf"},
        {"NaN frame time", [](ClipFixture& f) { reinterpret_cast<float&>(f.Word(19)) = NAN; }, "streamed frame 2 has the time nan"},
        {"infinite frame time", [](ClipFixture& f) { reinterpret_cast<float&>(f.Word(26)) = -INFINITY; }, "streamed frame 3 has the time -inf"},
        {"dense sample rate", [](ClipFixture& f) { f.clip->m_DenseClip.m_SampleRate = NAN; }, "the sample rate nan"},
    };
    // `message` is shared by all cases, which works because `ValidateClip` overwrites it on each
    // call.
    for (const Case& c : kCases)
    {
        EXPECT_FALSE(ValidateClip(c.damage, message)) << c.what;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("AnimationClip 'Walk': "), std::string::npos) << message;
    }
}

namespace
{
    // Takes a finished constant instead of a damage function, so the caller applies and undoes the
    // damage. `clipCount` is the number of clips in the layer, against which the leaves of the
    // blend trees are checked.
    bool ValidateStateMachine(const statemachine::StateMachineConstant* constant, uint32_t clipCount, std::string& message)
    {
        TestLogCapture capture;
        const bool valid = IsValidStateMachineConstant(constant, clipCount, "Controller 'Test'");
        const std::vector<std::string> messages = capture.Messages();
        message = messages.empty() ? std::string() : messages[0];
        EXPECT_EQ(messages.size(), valid ? 0u : 1u);
        return valid;
    }
}

TEST(BlobValidationTest, StateMachinesWithDestinationsOrTreesOutOfRangeAreRefused)
{
    // The texts are sorted, not in the order of the checks. `provoked10` stops before the
    // destination and so fits any bad target of the any state, such as 30001 and 29999.
    ExpectLogged provoked1(LogType_Error, "Controller 'Test': blend tree node 0 has child 0 of 3: children come after their parent; the data");
    ExpectLogged provoked2(LogType_Error, "Controller 'Test': blend tree node 0 lacks the blend data of its 2 children; the data is refused");
    ExpectLogged provoked3(LogType_Error, "Controller 'Test': state 0 has 1 blend trees for 2 motion sets; the data is refused");
    ExpectLogged provoked4(LogType_Error, "Controller 'Test': state 0 names blend tree 1 of 1; the data is refused");
    ExpectLogged provoked5(LogType_Error, "Controller 'Test': the 2 leaves of state 0 from clip 0 lie outside the layer's 1 clips; the data is");
    ExpectLogged provoked6(LogType_Error, "Controller 'Test': the 2 leaves of state 1 from clip 1 lie outside the layer's 2 clips; the data is");
    ExpectLogged provoked7(LogType_Error, "Controller 'Test': the state machine is missing; the data is refused");
    ExpectLogged provoked8(LogType_Error, "Controller 'Test': transition 0 of selector 0 leads to");
    ExpectLogged provoked9(LogType_Error, "Controller 'Test': transition 0 of the any state leads to 2, neither a state nor a selector; the");
    ExpectLogged provoked10(LogType_Error, "Controller 'Test': transition 0 of the any state leads to");
    using namespace statemachine;
    ArenaAllocator allocator;
    // Node 0 is the parent of nodes 1 and 2, the two leaves, which stand for clips 0 and 1. A
    // layer therefore needs at least two clips for this tree.
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0, 1};
    animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(7u, 2, children, thresholds, allocator),
                                                 animation::CreateBlendTreeNodeConstant(0u, 1.0f, false, 0.0f, allocator),
                                                 animation::CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator)};
    animation::BlendTreeConstant* tree = animation::CreateBlendTreeConstant(nodes, 3, allocator);
    // This one object serves both as the transition of state 0 and as that of the any state, so
    // changing its destination damages both places. The single message expected below names the
    // any state.
    TransitionConstant* transition = CreateTransitionConstant(nullptr, 0, 1, 0.25f, 0, 0.9f, true, false, 0, true, false, 0, 0, 0, allocator);
    SelectorTransitionConstant* entry = CreateSelectorTransitionConstant(nullptr, 0, 0, allocator);
    SelectorStateConstant* selector = CreateSelectorStateConstant(&entry, 1, 5, true, allocator);
    // Both states are made from the same tree, and the second has no transitions. The edits below
    // go through the local pointers, so they count on the constant referring to these very
    // objects.
    StateConstant* states[] = {CreateStateConstant(&transition, 1, 1, 0, true, true, false, 0, 0, 0, &tree, 1, 1, 2, 3, 4, false, allocator),
                               CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, &tree, 1, 5, 6, 7, 8, false, allocator)};
    StateMachineConstant* constant = CreateStateMachineConstant(states, 2, 0, &transition, 1, &selector, 1, 1, allocator);
    std::string message;
    EXPECT_TRUE(ValidateStateMachine(constant, 2, message)) << message;

    struct Case { uint32_t destination; bool valid; };
    // With two states and one selector, 0 and 1 name the states and 30000 names selector 0, since
    // selectors are numbered from 30000 up. The failing values sit right at the edges: 2 is one
    // past the states, 29999 one before the selectors and 30001 one past the only selector. The
    // value ~0u is accepted as well.
    const Case destinations[] = {{0, true}, {1, true}, {~0u, true}, {30000, true}, {2, false}, {30001, false}, {29999, false}};
    for (const Case& c : destinations)
    {
        transition->m_DestinationState = c.destination;
        EXPECT_EQ(c.valid, ValidateStateMachine(constant, 2, message)) << c.destination;
        if (!c.valid)
        {
            EXPECT_NE(message.find("Controller 'Test': transition 0 of the any state leads to"), std::string::npos) << message;
        }
    }
    // The loop ends with the bad destination 29999, which would be reported in place of the
    // selector's fault if it stayed.
    transition->m_DestinationState = 1;
    // A selector's own transitions follow the same numbering: 30002 would be selector 2, but there
    // is only selector 0.
    entry->m_Destination = 30002;
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    EXPECT_NE(message.find("transition 0 of selector 0 leads to 30002"), std::string::npos) << message;
    entry->m_Destination = 1;

    EXPECT_FALSE(ValidateStateMachine(constant, 1, message)); // the leaves need clips 0 and 1
    EXPECT_NE(message.find("the 2 leaves of state 0 from clip 0 lie outside the layer's 1 clips"), std::string::npos) << message;
    // The offset is added to the leaf's clips: two leaves from clip 1 take up clips 1 and 2, and
    // the layer has only 0 and 1. State 0 keeps the offset 0 and still passes, so the message
    // names state 1.
    states[1]->m_LeafInfoArray[0].m_IndexOffset = 1;
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    states[1]->m_LeafInfoArray[0].m_IndexOffset = 0;

    // Each state was made with one blend tree, so a count of two motion sets leaves both short;
    // state 0 is the one reported.
    constant->m_MotionSetCount = 2;
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    EXPECT_NE(message.find("state 0 has 1 blend trees for 2 motion sets"), std::string::npos) << message;
    constant->m_MotionSetCount = 1;

    // State 0 has one tree, so 0 is the only index in range and 1 is refused.
    states[0]->m_BlendTreeConstantIndexArray[0] = 1;
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    states[0]->m_BlendTreeConstantIndexArray[0] = 0;

    nodes[0]->m_ChildIndices[1] = 0; // a child before its parent would loop the evaluation order
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    EXPECT_NE(message.find("blend tree node 0 has child 0 of 3"), std::string::npos) << message;
    nodes[0]->m_ChildIndices[1] = 2;
    // The node still lists two children, but its blend data now covers one. The child index was
    // put back first, as otherwise that fault could be reported instead.
    nodes[0]->m_Blend1dData->m_ChildCount = 1;
    EXPECT_FALSE(ValidateStateMachine(constant, 2, message));
    EXPECT_NE(message.find("lacks the blend data of its 2 children"), std::string::npos) << message;
    nodes[0]->m_Blend1dData->m_ChildCount = 2;
    // Passing again shows that every edit above was undone, so no refusal came from damage left
    // behind by an earlier step.
    EXPECT_TRUE(ValidateStateMachine(constant, 2, message)) << message;
    EXPECT_FALSE(ValidateStateMachine(nullptr, 2, message));
}

TEST(BlobValidationTest, SelectorsThatLeadRoundToEachOtherWithoutConditionsAreRefused)
{
    // The three refused cases below all name selector 0, so they share this one text.
    ExpectLogged provoked1(LogType_Error, "Controller 'Test': selector 0 leads back to itself through selectors without conditions; the data");
    using namespace statemachine;
    ArenaAllocator allocator;
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0, 1};
    animation::BlendTreeNodeConstant* nodes[] = {animation::CreateBlendTreeNodeConstant(7u, 2, children, thresholds, allocator),
                                                 animation::CreateBlendTreeNodeConstant(0u, 1.0f, false, 0.0f, allocator),
                                                 animation::CreateBlendTreeNodeConstant(1u, 1.0f, false, 0.0f, allocator)};
    animation::BlendTreeConstant* tree = animation::CreateBlendTreeConstant(nodes, 3, allocator);
    // The only state, so destination 0 is the way out of the selectors. Its tree has leaves for
    // clips 0 and 1, which is why the checks below pass a clip count of 2.
    StateConstant* states[] = {CreateStateConstant(nullptr, 0, 1, 0, true, true, false, 0, 0, 0, &tree, 1, 1, 2, 3, 4, false, allocator)};
    // One condition is shared by both conditional transitions; what matters is only that they have
    // one, not what it tests.
    ConditionConstant* flag = CreateConditionConstant(1, 7, 0.0f, allocator);
    // Selector 0 leads to 1 and 1 back to 0; selector 2 leads to itself; a condition ahead of an
    // unconditional transition does not keep the walk from reaching it.
    SelectorTransitionConstant* toOne = CreateSelectorTransitionConstant(nullptr, 0, kSelectorStateEncoding + 1, allocator);
    SelectorTransitionConstant* toState = CreateSelectorTransitionConstant(nullptr, 0, 0, allocator);
    SelectorTransitionConstant* flagToState = CreateSelectorTransitionConstant(&flag, 1, 0, allocator);
    SelectorTransitionConstant* toZero = CreateSelectorTransitionConstant(nullptr, 0, kSelectorStateEncoding, allocator);
    SelectorTransitionConstant* flagToZero = CreateSelectorTransitionConstant(&flag, 1, kSelectorStateEncoding, allocator);
    // The outer list holds the selectors in index order, the inner one the transitions of each in
    // the order they are tried. A null `refused` means that the machine has to pass.
    struct Case { const char* what; std::vector<std::vector<SelectorTransitionConstant*> > transitions; const char* refused; };
    // In the second case selector 1 may fail its condition and then falls through to `toZero`,
    // which closes the ring 0, 1, 0. In the fifth the way back is conditional and the
    // unconditional transition leaves to the state, so it passes. In the fourth, selectors 2 and 3
    // both lead to 1, which leaves to the state: meeting a selector a second time is not a ring,
    // so a check that refused every selector seen before would fail here.
    const Case kCases[] = {
        {"a ring of two", {{toOne}, {toZero}}, "selector 0 leads back to itself through selectors without conditions"},
        {"a ring behind a condition", {{toOne}, {flagToState, toZero}}, "selector 0 leads back"},
        {"a selector leading to itself", {{toZero}}, "selector 0 leads back"},
        {"selectors sharing a way out", {{toState}, {toState}, {flagToState, toOne}, {toOne}}, nullptr},
        {"the way back under a condition", {{toOne}, {flagToZero, toState}}, nullptr},
        {"a chain into a state", {{toOne}, {toState}}, nullptr},
    };
    for (const Case& c : kCases)
    {
        std::vector<SelectorStateConstant*> selectors;
        // The transition objects are reused by several cases. That works because, unlike in the
        // test above, nothing edits them.
        for (auto& list : c.transitions)
            selectors.push_back(CreateSelectorStateConstant(list.data(), uint32_t(list.size()), 50, true, allocator));
        // There are no any-state transitions, so the selectors are the only part that differs
        // between cases.
        StateMachineConstant* constant = CreateStateMachineConstant(states, 1, 0, nullptr, 0, selectors.data(), uint32_t(selectors.size()), 1, allocator);
        std::string message;
        EXPECT_EQ(c.refused == nullptr, ValidateStateMachine(constant, 2, message)) << c.what << ": " << message;
        if (c.refused != nullptr)
        {
            EXPECT_NE(message.find(c.refused), std::string::npos) << c.what << ": " << message;
        }
    }
}
