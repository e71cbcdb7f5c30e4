/*
 * Checks the controller asset by what can be seen from outside: stored data reads back identically
 * through three readers, older records and damaged constants are handled by rule, and clip changes
 * reach the controller's users and its binding set. Tests fill a controller from a ClipSet with
 * AnimatorControllerWriter, write it to bytes or awaken it, and compare the result. Owned destroys
 * the engine objects when a scope ends. Notices are counted per receiver in HeardNotices, which
 * needs RegisterControllerNoticeCounter to have run during start-up.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/BaseClasses/ClassTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/animation/animationset.h"
#include "Runtime/kinetra/animation/avatar.h"
#include "Runtime/kinetra/animation/avatarevaluation.h"
#include "Runtime/kinetra/animation/clip.h"
#include "Runtime/kinetra/animation/blendtree.h"
#include "Runtime/kinetra/blobvalidation.h"
#include "Runtime/kinetra/generic/stringtable.h"
#include "Runtime/kinetra/generic/valuearray.h"
#include "Runtime/kinetra/skeleton/skeleton.h"
#include "Runtime/kinetra/statemachine/statemachine.h"
#include "Tools/DataFolderWriter/AnimationClipWriter.h"
#include "Tools/DataFolderWriter/AnimatorControllerWriter.h"

using namespace kinetra;

namespace
{
    // Counts by the receiver's instance ID. The map is a function-local static, built on first
    // use, and nothing empties it, so counts run on from one test to the next and a test tells its
    // users apart by their IDs.
    std::map<int, int>& HeardNotices()
    {
        static std::map<int, int> notices;
        return notices;
    }

    void CountNotice(Object* receiver, int, MessageData&)
    {
        ++HeardNotices()[receiver->GetInstanceID()];
    }
}

// A controller stands in for an Animator as a user: it counts what it hears.
void RegisterControllerNoticeCounter()
{
    // Bound to the whole AnimatorController class, so a controller under test is counted as well
    // if it receives the notice itself; the tests read only the counts of their TestUser owners.
    Orlim::GameObject::RegisterMessageHandler(ClassID(AnimatorController), kDidModifyAnimatorController, &CountNotice, 0);
}

namespace
{
    // Creates an engine object on construction and destroys it with the scope. Do not copy one:
    // both copies would destroy the same object. A test that destroys the object early sets the
    // pointer to nullptr afterwards, so that the destructor does not get a dangling one.
    template<class T>
    struct Owned
    {
        T* object;
        Owned() : object(static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked))) {}
        ~Owned() { DestroySingleObject(object); }
        T* operator->() { return object; }
        T& operator*() { return *object; }
    };

    bool SameBytes(const Bytes& a, const Bytes& b)
    {
        // The size comparison must come first, as memcmp reads a.size() bytes from both. Two empty
        // buffers are equal without the call, because data() may be null there and memcmp must not
        // be given null.
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

    // A substring search, so a test can name the telling part of a message, such as "leads to
    // 30002", and leave out the rest.
    bool Logged(const TestLogCapture& log, const std::string& text)
    {
        for (const std::string& message : log.Messages())
            if (message.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Stands for an object that uses a controller. The declaration order matters: owner is built
    // before node, which takes its pointer, and node is destroyed before the object it points to.
    struct TestUser
    {
        Owned<AnimatorController> owner;
        UserListNode node;
        TestUser() : node(owner.object) {}
        int Heard() { return HeardNotices()[owner->GetInstanceID()]; }
    };

    AnimationCurveVec3 Constant3(const Vector3f& value)
    {
        AnimationCurveVec3 curve;
        // Two equal keys with zero slopes keep the curve at value from 0 to 1, which is what lets
        // the binding code treat the channel as constant.
        const Vector3f flat(0, 0, 0);
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, value, flat, flat));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, value, flat, flat));
        return curve;
    }

    AnimationCurveVec3 Moving3(const Vector3f& from, const Vector3f& to)
    {
        AnimationCurveVec3 curve;
        curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, from));
        curve.AddKey(AnimationCurveVec3::Keyframe(1.0f, to));
        return curve;
    }

    AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(0.0f, from));
        curve.AddKey(Keyframe(1.0f, to));
        return curve;
    }

    // Clip i animates "Arm" (position, constant 1,2,3 unless told otherwise), "Hips"
    // (moving) and the float "Lean".
    struct ClipSet
    {
        Owned<AnimationClip> clips[4];
        std::vector<PPtr<AnimationClip> > references;

        // armValues may be shorter than four; the clips past its end take (1, 2, 3). With {(1, 2,
        // 3), (1, 2, 4)} clip 1 alone differs from the others.
        explicit ClipSet(const std::vector<Vector3f>& armValues = {})
        {
            const char* names[] = {"Walk", "Jog", "Run", "Wave"};
            for (int i = 0; i < 4; ++i)
            {
                clips[i]->SetName(names[i]);
                const Vector3f arm = size_t(i) < armValues.size() ? armValues[size_t(i)] : Vector3f(1, 2, 3);
                clips[i]->AddPositionCurve(Constant3(arm), "Arm");
                // Ends at (i, 1, 0): y rises from 0 to 1 in each clip, so "Hips" moves even in
                // clip 0, where x stays 0.
                clips[i]->AddPositionCurve(Moving3(Vector3f(0, 0, 0), Vector3f(float(i), 1, 0)), "Hips");
                clips[i]->AddFloatCurve(Line(0.0f, float(i + 1)), "", ClassID(Animator), "Lean");
                // Has to follow the Add calls, since it builds the muscle clip from the curves the
                // clip holds by then. The reference list keeps the order of clips, so clip i is
                // also number i in the controller.
                AnimationClipWriter::BuildMuscleClip(*clips[i], 0.0f, 1.0f);
                references.push_back(PPtr<AnimationClip>(clips[i].object));
            }
        }
    };

    Bytes WriteController(AnimatorController& controller)
    {
        return WriteStream<false>(controller);
    }

    // Reads by the fields of the tree, which lets a record with fewer or other fields than the
    // object be read. The tree must describe the data it is given. The bounds state is taken
    // before End closes the read; the result is false when the reader ran past the data.
    bool ReadWithTree(Object& object, const TypeTree& tree, const Bytes& data)
    {
        MemoryCacheReader source(data);
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(tree.Root(), 0, int(data.size()), 0, kMemTempAlloc);
        cache.InitRead(source, 0, data.size());
        object.VirtualRedirectTransfer(reader);
        const bool inBounds = !cache.IsOutOfBounds();
        cache.End();
        return inBounds;
    }

    enum Reader { kStream, kSwappedStream, kTypeTree };

    // Reads what the writer made for that reader back into a fresh controller.
    void ReadBack(AnimatorController& source, Reader reader, AnimatorController& target)
    {
        // The ASSERT macros return from this function only, not from the test that called it, so
        // the caller has to check the target afterwards. Each branch pairs a reader with bytes
        // written for it: swapped with swapped, and the tree with a plain stream of the same
        // source.
        switch (reader)
        {
            case kStream:
                ASSERT_TRUE(ReadStream<false>(target, WriteController(source)));
                break;
            case kSwappedStream:
                ASSERT_TRUE(ReadStream<true>(target, WriteStream<true>(source)));
                break;
            case kTypeTree:
            {
                TypeTree tree(kMemTempAlloc);
                GenerateTypeTree(source, tree, 0);
                ASSERT_TRUE(ReadWithTree(target, tree, WriteController(source)));
                break;
            }
        }
    }
}

// Runs the whole cycle once per reader with fresh objects: build, write, read back, write again.
// The single values are checked as well, because equal bytes alone would not show a field that
// writing and reading both dropped.
TEST(AnimatorControllerStoredForm, EveryReaderGivesTheSameConstantAndARewriteIsByteIdentical)
{
    const char* names[] = {"stream", "swapped stream", "type tree"};
    for (Reader reader : {kStream, kSwappedStream, kTypeTree})
    {
        ClipSet clips;
        Owned<AnimatorController> written;
        written->SetName("Locomotion");
        AnimatorControllerShape shape;
        shape.extraBools = 2;
        AnimatorControllerWriter::BuildController(*written, clips.references, shape);
        // The larger state number is added first, so a reader that sorted the ranges would be
        // caught by the order check at the end.
        written->GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(std::make_pair(StateKey(9, 1), StateRange(0, 1)));
        written->GetBehaviourDescription().m_StateMachineBehaviourRanges.push_back(std::make_pair(StateKey(3, 0), StateRange(1, 1)));
        written->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(0u);
        written->GetBehaviourDescription().m_StateMachineBehaviourIndices.push_back(1u);
        // False, because true is what a cleared controller holds; a flag that was not read would
        // show.
        written->SetMultiThreadedStateMachine(false);
        const Bytes first = WriteController(*written);

        Owned<AnimatorController> read;
        ReadBack(*written, reader, *read);
        const animation::ControllerConstant* constant = read->GetAsset();
        ASSERT_NE(nullptr, constant) << names[reader];
        // Both sides are unswapped streams, so the bytes can be compared even when the read in
        // between was swapped.
        EXPECT_TRUE(SameBytes(first, WriteController(*read))) << names[reader] << ": the rewrite differs";

        ASSERT_EQ(2u, constant->m_LayerCount);
        EXPECT_EQ(1u, constant->m_LayerArray[1]->m_StateMachineIndex);
        EXPECT_EQ(0.5f, constant->m_LayerArray[1]->m_DefaultWeight) << names[reader];
        // The layer holds only an identifier; the lookup works only if the string table was read
        // along with the constant.
        EXPECT_EQ("Upper", read->StringFromID(constant->m_LayerArray[1]->m_Binding));
        ASSERT_FALSE(constant->m_LayerArray[1]->m_SkeletonMask.IsNull());
        EXPECT_EQ(processCRC32("Hips"), constant->m_LayerArray[1]->m_SkeletonMask->m_Data[0].m_PathHash);
        // A layer written without a mask reads back with an empty one.
        ASSERT_FALSE(constant->m_LayerArray[0]->m_SkeletonMask.IsNull());
        EXPECT_EQ(0u, constant->m_LayerArray[0]->m_SkeletonMask->m_Count);
        const statemachine::StateMachineConstant& base = *constant->m_StateMachineArray[0];
        ASSERT_EQ(2u, base.m_StateConstantCount);
        const animation::BlendTreeNodeConstant& root = *base.m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0];
        EXPECT_EQ(1.0f, root.m_Blend1dData->m_ChildThresholdArray[1]) << names[reader];
        // Data the 1D node does not use was written as empty objects and reads back so.
        ASSERT_FALSE(root.m_Blend2dData.IsNull());
        EXPECT_EQ(0u, root.m_Blend2dData->m_ChildPositionCount);
        ASSERT_FALSE(root.m_BlendDirectData.IsNull());
        EXPECT_EQ(0.25f, base.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_TransitionDuration);
        // Four parameters: three in bool slots, the two extra bools and the trigger, and one
        // outside them.
        ASSERT_EQ(4u, constant->m_Values->m_Count);
        EXPECT_EQ(3u, constant->m_DefaultValues->m_BoolCount) << "the trigger takes a bool slot";
        EXPECT_TRUE(constant->m_DefaultValues->m_BoolValues[1]);
        EXPECT_FALSE(constant->m_DefaultValues->m_BoolValues[2]);

        EXPECT_EQ("Base.Idle", read->StringFromID(processCRC32("Base.Idle")));
        EXPECT_EQ(4u, read->GetAnimationClips().size());
        EXPECT_EQ(clips.references[3].GetInstanceID(), read->GetAnimationClips()[3].GetInstanceID());
        const StateRangeMap& ranges = read->GetStateMachineBehaviourVectorDescription()->m_StateMachineBehaviourRanges;
        ASSERT_EQ(2u, ranges.size());
        EXPECT_EQ(9u, ranges[0].first.m_StateID) << "ranges keep their stored order";
        EXPECT_FALSE(read->HasMultiThreadedStateMachine());
    }
}

// Fixes the byte layout of a stored ValueArray: the bool count in bytes 0 to 3, five bools in 4 to
// 8, padding in 9 to 11 and the int count at 12. Without the padding the numbers after a bool
// array of such a length would be read from the wrong offset.
TEST(AnimatorControllerStoredForm, FiveBoolParametersStoreTheirCountFiveBytesAndThreeOfPadding)
{
    Owned<AnimatorController> controller;
    AnimatorControllerShape shape;
    shape.extraBools = 4;
    AnimatorControllerWriter::BuildController(*controller, {}, shape);
    ValueArray& defaults = *controller->GetAsset()->m_DefaultValues;
    ASSERT_EQ(5u, defaults.m_BoolCount);
    const Bytes bytes = WriteStream<false>(defaults);
    ASSERT_GE(bytes.size(), 16u);
    uint32_t count, intCount;
    std::memcpy(&count, &bytes[0], 4);
    std::memcpy(&intCount, &bytes[12], 4);
    EXPECT_EQ(5u, count);
    const uint8_t expected[] = {0, 1, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(expected, &bytes[4], 8)) << "five bool bytes, then three of padding";
    EXPECT_EQ(0u, intCount);
}

namespace
{
    // A layer stored before the IK pass and synced timing flags existed.
    struct OlderLayerConstant
    {
        uint32_t m_StateMachineIndex = 0;
        float m_DefaultWeight = 0.75f;
        // Takes the current type's name, so the generated tree describes an older form of that
        // type and not another type.
        static const char* GetTypeString() { return "LayerConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
            transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
        }
    };

    // A blend tree node of version 1: its thresholds in the node itself.
    struct OlderBlendTreeNodeConstant
    {
        uint32_t m_BlendEventID = 77;
        std::vector<uint32_t> m_ChildIndices = {1, 2};
        std::vector<float> m_ChildThresholdArray = {-1.0f, 3.0f};
        static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The version goes into the generated tree; on reading, it tells the current node that
            // the thresholds stand in the node itself.
            transfer.SetVersion(1);
            transfer.Transfer(m_BlendEventID, "m_BlendEventID");
            transfer.Transfer(m_ChildIndices, "m_ChildIndices");
            transfer.Transfer(m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    };

    // Makes the tree from the older record and reads that record's bytes into the current type, so
    // differences in fields are resolved by the reader. The allocator supplies the arrays created
    // while reading, and so has to outlive the use of read.
    template<class Older, class Current>
    bool ReadOlderRecord(Older& older, Current& read, memory::Allocator& allocator)
    {
        TypeTree tree(kMemTempAlloc);
        GenerateTree(older, tree);
        return SafeRead(read, tree, WriteStream<false>(older), 0, &allocator);
    }
}

// Covers two kinds of difference: fields the older record lacks, which keep a default, and fields
// that moved. The layer's weight 0.75 is read while its missing flags stay as constructed. The
// node's thresholds {-1, 3} end up in m_Blend1dData with a child count of 2.
TEST(AnimatorControllerStoredForm, OlderLayersAndNodesReadWithTheirRules)
{
    memory::ChainedAllocator allocator;
    OlderLayerConstant olderLayer;
    animation::LayerConstant fresh;
    ASSERT_TRUE(ReadOlderRecord(olderLayer, fresh, allocator));
    EXPECT_TRUE(fresh.m_IKPass) << "a stored tree without \"m_IKPass\" leaves it true";
    EXPECT_FALSE(fresh.m_SyncedLayerAffectsTiming);
    EXPECT_EQ(0.75f, fresh.m_DefaultWeight);

    OlderBlendTreeNodeConstant olderNode;
    animation::BlendTreeNodeConstant node;
    ASSERT_TRUE(ReadOlderRecord(olderNode, node, allocator));
    ASSERT_FALSE(node.m_Blend1dData.IsNull()) << "version 1 thresholds need the 1D data";
    ASSERT_EQ(2u, node.m_Blend1dData->m_ChildCount);
    EXPECT_EQ(3.0f, node.m_Blend1dData->m_ChildThresholdArray[1]);
    EXPECT_EQ(2u, node.m_ChildIndices[1]);

    // Written again, the thresholds are stored under the 1D data only.
    TypeTree current(kMemTempAlloc);
    GenerateTree(node, current);
    animation::BlendTreeNodeConstant again;
    // Reading the rewrite through the node's own current tree shows that the moved thresholds are
    // stored again and not lost after the upgrade.
    ASSERT_TRUE(SafeRead(again, current, WriteStream<false>(node), 0, &allocator));
    ASSERT_FALSE(again.m_Blend1dData.IsNull());
    EXPECT_EQ(-1.0f, again.m_Blend1dData->m_ChildThresholdArray[0]);
}

namespace
{
    // A controller stored before its multithreaded flag.
    struct OlderAnimatorController
    {
        std::string m_Name = "Old";
        uint32_t m_ControllerSize = 0;
        // Borrowed from a live controller and dereferenced in Transfer, so it has to be set before
        // the tree is made or the record written, and its owner has to outlive both.
        animation::ControllerConstant* m_Controller = nullptr;
        std::vector<PPtr<AnimationClip> > m_AnimationClips = std::vector<PPtr<AnimationClip> >(4);
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            // The order of the Transfer calls is the order of the bytes; the tree and the stream
            // both come from this method, so they agree.
            transfer.SetVersion(4);
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(m_ControllerSize, "m_ControllerSize");
            transfer.Transfer(*m_Controller, "m_Controller");
            transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        }
    };
}

TEST(AnimatorControllerStoredForm, AControllerStoredWithoutTheMultithreadedFlagReadsItAsTrue)
{
    Owned<AnimatorController> source;
    AnimatorControllerWriter::BuildController(*source, {});
    OlderAnimatorController older;
    older.m_Controller = source->GetAsset();
    TypeTree tree(kMemTempAlloc);
    tree.Reset();
    {
        // The tree is built by hand, with the type name given here, since the struct has no
        // GetTypeString. The block ends the proxy before the tree is used.
        ProxyTransfer proxy(tree, 0, &older, int(sizeof(older)));
        proxy.BeginTransfer("Base", "AnimatorController", &older, 0);
        older.Transfer(proxy);
        proxy.EndTransfer();
    }
    Owned<AnimatorController> read;
    // Set beforehand: the record has no such field, so the check shows that reading it does not
    // clear the flag.
    read->SetMultiThreadedStateMachine(true);
    ASSERT_TRUE(ReadWithTree(*read, tree, WriteStream<false>(older)));
    EXPECT_TRUE(read->HasMultiThreadedStateMachine());
    ASSERT_NE(nullptr, read->GetAsset()) << "the current constant reads whatever the version around it";
    EXPECT_EQ("Old", std::string(read->GetName()));
}

namespace
{
    enum Damage { kLayerBeyondMachines, kMotionSetBeyond, kSlotBeyondDefaults, kSelectorBeyond, kSelectorInside, kMotionSetsBeyondLayers };

    // Edits a built constant in place, so that an index or count no longer fits the rest. New
    // arrays come from the controller's own allocator, since the constant goes on holding them
    // after this call.
    void Damaged(animation::ControllerConstant& constant, Damage damage, memory::Allocator& allocator)
    {
        statemachine::StateMachineConstant& base = *constant.m_StateMachineArray[0];
        switch (damage)
        {
            // There are two machines, 0 and 1, so 2 is the first index outside.
            case kLayerBeyondMachines: constant.m_LayerArray[1]->m_StateMachineIndex = 2; break;
            case kMotionSetBeyond: constant.m_LayerArray[1]->m_StateMachineMotionSetIndex = 1; break;
            // Leaves parameter 0 pointing at float slot 0 of an array that now counts none.
            case kSlotBeyondDefaults: constant.m_DefaultValues->m_FloatCount = 0; break;
            case kMotionSetsBeyondLayers:
                // A machine without states would otherwise pass with any number of motion sets.
                constant.m_StateMachineArray[1]->m_StateConstantCount = 0;
                constant.m_StateMachineArray[1]->m_MotionSetCount = 100000000;
                break;
            case kSelectorBeyond:
            case kSelectorInside:
            {
                // 30002 names selector 2; only a machine with three selectors has it.
                statemachine::SelectorStateConstant* selectors[3];
                // With three selectors the destination is valid, which makes kSelectorInside the
                // counter-case: the same edit must then be accepted. With two, numbers 0 and 1
                // exist and 2 is out of range.
                const uint32_t count = damage == kSelectorInside ? 3 : 2;
                // selectors[2] stays unset when count is 2, so both loops must stop at count.
                for (uint32_t i = 0; i < count; ++i)
                    selectors[i] = statemachine::CreateSelectorStateConstant(nullptr, 0, 900 + i, true, allocator);
                base.m_SelectorStateConstantCount = count;
                base.m_SelectorStateConstantArray.Set(memory::ConstructArray<OffsetPtr<statemachine::SelectorStateConstant> >(allocator, count));
                for (uint32_t i = 0; i < count; ++i)
                    base.m_SelectorStateConstantArray[i].Set(selectors[i]);
                base.m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 30002;
                break;
            }
        }
    }
}

// For each damage: build, spoil, write and read. ReadStream still returns true for a refused
// controller, because the bytes themselves can be read; the refusal shows as a null constant and a
// logged reason. A refused controller must then awake without bindings, while the one valid case
// gets them.
TEST(AnimatorControllerStoredForm, AConstantThatIndexesOutsideItselfIsRefusedOnReading)
{
    ExpectLogged provoked1(LogType_Error, "Damaged: layer 1 plays motion set 1 of 1; the controller is refused");
    ExpectLogged provoked2(LogType_Error, "Damaged: layer 1 plays state machine 2 of 2; the controller is refused");
    ExpectLogged provoked3(LogType_Error, "Damaged: parameter 0 has default slot 0 of 0; the controller is refused");
    ExpectLogged provoked4(LogType_Error, "motion sets for 2 layers; the controller is refused");
    ExpectLogged provoked5(LogType_Error, ", neither a state nor a selector; the data is refused");
    struct Case { Damage damage; bool refused; const char* what; };
    const Case kCases[] = {
        {kLayerBeyondMachines, true, "layer 1 plays state machine 2 of 2"},
        {kMotionSetBeyond, true, "layer 1 plays motion set 1 of 1"},
        {kSlotBeyondDefaults, true, "parameter 0 has default slot 0 of 0"},
        {kSelectorBeyond, true, "leads to 30002"},
        {kSelectorInside, false, ""},
        {kMotionSetsBeyondLayers, true, "state machine 1 has 100000000 motion sets for 2 layers"},
    };
    for (const Case& c : kCases)
    {
        Owned<AnimatorController> source;
        source->SetName("Damaged");
        AnimatorControllerWriter::BuildController(*source, {});
        Damaged(*source->GetAsset(), c.damage, source->GetAllocator());
        // Made afresh per case and ahead of the read, so the message found belongs to this case's
        // damage.
        TestLogCapture log;
        Owned<AnimatorController> read;
        ASSERT_TRUE(ReadStream<false>(*read, WriteController(*source)));
        EXPECT_EQ(c.refused, read->GetAsset() == nullptr) << c.what;
        if (c.refused)
        {
            EXPECT_TRUE(Logged(log, c.what)) << c.what;
        }
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(c.refused, read->GetAnimationSetBindings() == nullptr) << c.what;
    }
}

namespace
{
    struct OlderLeafInfo
    {
        std::vector<uint32_t> m_IDArray;
        uint32_t m_IndexOffset = 0;
        static const char* GetTypeString() { return "LeafInfoConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_IDArray, "m_IDArray");
            transfer.Transfer(m_IndexOffset, "m_IndexOffset");
        }
    };

    // A state whose two per-motion-set arrays were stored with different lengths.
    struct MismatchedState
    {
        // Length 1 here against length 2 below; both arrays should hold one entry per motion set.
        std::vector<int32_t> m_BlendTreeConstantIndexArray = {-1};
        std::vector<OlderLeafInfo> m_LeafInfoArray = std::vector<OlderLeafInfo>(2);
        static const char* GetTypeString() { return "StateConstant"; }
        template<class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(2);
            transfer.Transfer(m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
            transfer.Transfer(m_LeafInfoArray, "m_LeafInfoArray");
        }
    };
}

// Reading succeeds, but the state comes out with 0 blend trees instead of taking either length.
// The refusal comes only from validating a machine with 1 motion set, whose states must have as
// many trees as the machine has sets.
TEST(AnimatorControllerStoredForm, AStateWithPerMotionSetArraysOfDifferentLengthsIsRefused)
{
    ExpectLogged provoked1(LogType_Error, "Mismatched: state 0 has 0 blend trees for 1 motion sets; the data is refused");
    memory::ChainedAllocator allocator;
    MismatchedState stored;
    statemachine::StateConstant state;
    TestLogCapture log;
    ASSERT_TRUE(ReadOlderRecord(stored, state, allocator));
    EXPECT_EQ(0u, state.m_BlendTreeCount);
    statemachine::StateConstant* states[] = {&state};
    statemachine::StateMachineConstant* machine = statemachine::CreateStateMachineConstant(states, 1, 0, nullptr, 0, nullptr, 0, 1, allocator);
    EXPECT_FALSE(IsValidStateMachineConstant(machine, 4, "Mismatched"));
}

// Walks one controller through its life: empty, awakened twice, cleared. Awakening without a
// constant builds no bindings, and a second awakening keeps the pointer of the first, so one
// already handed out stays usable. ClearAsset drops constant, bindings, clips and names, and puts
// the multithreaded flag to true.
TEST(AnimatorControllerAsset, NamesBindingsClearingAndAwakeningTwice)
{
    ClipSet clips;
    Owned<AnimatorController> controller;
    EXPECT_EQ("", controller->StringFromID(12345)) << "an unknown identifier names nothing";
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(nullptr, controller->GetAnimationSetBindings()) << "nothing read, nothing built";

    AnimatorControllerWriter::BuildController(*controller, clips.references);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    OrlimEngine::Animation::AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, bindings);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(bindings, controller->GetAnimationSetBindings()) << "a second awake builds nothing";
    EXPECT_EQ(4u, controller->GetClipDependencies().size());

    controller->ClearAsset();
    EXPECT_EQ(nullptr, controller->GetAsset());
    EXPECT_EQ(nullptr, controller->GetAnimationSetBindings());
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_TRUE(controller->GetBehaviours().empty());
    EXPECT_TRUE(controller->HasMultiThreadedStateMachine());
    EXPECT_EQ("", controller->StringFromID(processCRC32("Base")));
}

// Follows the count through four causes: a rename, a modified clip, a direct invalidation and the
// clean-up, each adding 1. The clean-up must notify before it unlinks, or users would not learn
// that the controller goes away. Afterwards the controller has no clip dependencies, so the last
// clip change reaches nobody.
TEST(AnimatorControllerAsset, EachClipChangeReachesEveryUserOnceAndDestructionComesFirst)
{
    ClipSet clips;
    Owned<AnimatorController> controller;
    AnimatorControllerWriter::BuildController(*controller, clips.references);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    TestUser first, second;
    // The users are linked after AwakeFromLoad, so their counts start with the rename.
    controller->GetObjectUsers().AddUser(first.node);
    controller->GetObjectUsers().AddUser(second.node);

    clips.clips[2]->SetName("Sprint");
    EXPECT_EQ(1, first.Heard());
    EXPECT_EQ(1, second.Heard());
    clips.clips[2]->ClipWasModified();
    EXPECT_EQ(2, first.Heard()) << "one notice per change";
    controller->OnInvalidateAnimatorController();
    EXPECT_EQ(3, second.Heard());

    controller->MainThreadCleanup();
    EXPECT_EQ(4, first.Heard()) << "users hear of the clean-up";
    EXPECT_FALSE(first.node.IsConnected()) << "then they are unlinked";
    EXPECT_TRUE(controller->GetClipDependencies().empty());
    clips.clips[0]->ClipWasModified();
    EXPECT_EQ(4, first.Heard());
}

TEST(AnimatorControllerAsset, AClipBeingDestroyedMakesTheControllerReadNoClipAndItsNextBindingsGoWithoutIt)
{
    // Deleting a clip tells the controller, which must not read its clips from inside the
    // deletion (a read may load one while the deletion holds the object lock): the binding set
    // is made again when next asked for, and then holds no part of the clip that went.
    ClipSet clips;
    Owned<AnimatorController> controller;
    AnimatorControllerWriter::BuildController(*controller, clips.references);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    TestUser user;
    controller->GetObjectUsers().AddUser(user.node);
    // Used only up to the deletion: the controller makes a new set afterwards, so neither this
    // pointer nor set may be read then.
    const OrlimEngine::Animation::AnimationSetBindings* before = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, before);
    const animation::AnimationSet* set = before->animationSet;
    ASSERT_EQ(4u, set->m_ClipCount);
    EXPECT_EQ(clips.clips[2]->GetRuntimeAsset(), set->m_ClipArray[2].m_Clip);

    DestroySingleObject(clips.clips[2].object);
    // Keeps the Owned destructor from destroying the clip a second time.
    clips.clips[2].object = nullptr;
    EXPECT_EQ(1, user.Heard()) << "the users are told at once";
    const OrlimEngine::Animation::AnimationSetBindings* after = controller->GetAnimationSetBindings();
    ASSERT_NE(nullptr, after);
    // The deleted clip keeps its entry, with a null clip, so the numbers of the others do not
    // shift.
    for (uint32_t i = 0; i < after->animationSet->m_ClipCount; ++i)
    {
        const bool gone = after->animationSet->m_ClipArray[i].m_Clip == nullptr;
        EXPECT_EQ(i == 2, gone) << "clip " << i;
    }
    EXPECT_EQ(after, controller->GetAnimationSetBindings()) << "made once";
}

// Passing no class at all is answered like an unrelated class: with an error and an empty list.
TEST(AnimatorControllerAsset, BehavioursOfAClassThatIsNoStateMachineBehaviourAreRefusedByName)
{
    ExpectLogged provoked1(LogType_Error, "'' is not a sub class of 'StateMachineBehaviour'");
    Owned<AnimatorController> controller;
    TestLogCapture log;
    EXPECT_TRUE(controller->GetBehaviours(nullptr).empty());
    EXPECT_TRUE(Logged(log, "is not a sub class of 'StateMachineBehaviour'"));
}

namespace
{
    // Calls CreateAnimationSetBindings directly instead of awakening the controller, so the set
    // belongs to the test, which has to destroy it with the same allocator. clips is declared
    // first because the controller is built from its references and must go before it.
    struct BuiltSet
    {
        ClipSet clips;
        memory::ChainedAllocator allocator;
        Owned<AnimatorController> controller;
        OrlimEngine::Animation::AnimationSetBindings* bindings;

        explicit BuiltSet(const std::vector<Vector3f>& arm) : clips(arm)
        {
            AnimatorControllerWriter::BuildController(*controller, clips.references);
            bindings = OrlimEngine::Animation::CreateAnimationSetBindings(controller->GetAsset(), controller->GetAnimationClips(), allocator);
        }
        int32_t SlotOf(uint32_t path, uint32_t type) const
        {
            const ValueArrayConstant& layout = *bindings->animationSet->m_DynamicValuesConstant;
            for (uint32_t i = 0; i < layout.m_Count; ++i)
                if (layout.m_ValueArray[i].m_ID == path && layout.m_ValueArray[i].m_Type == type)
                    return int32_t(layout.m_ValueArray[i].m_Index);
            return -1;
        }
    };
}

// Each clip gives "Arm" a constant position and "Hips" a moving one. If all Arm constants agree,
// their three floats go to constantCurveValues and only Hips animates: 1 animated, 3 constants.
// One different z, 4 instead of 3, makes the value depend on the clip, so both channels animate
// and no constant is kept.
TEST(AnimationSetBindingsOfClips, EqualConstantChannelsAreStoredOnceAndDifferentOnesAnimate)
{
    const uint32_t arm = processCRC32("Arm"), hips = processCRC32("Hips");
    struct Case { std::vector<Vector3f> arm; size_t animated; size_t constants; const char* what; };
    const Case kCases[] = {
        {{}, 1, 3, "equal constants in every clip"},
        {{Vector3f(1, 2, 3), Vector3f(1, 2, 4)}, 2, 0, "one clip differs"},
    };
    for (const Case& c : kCases)
    {
        BuiltSet set(c.arm);
        ASSERT_NE(nullptr, set.bindings) << c.what;
        EXPECT_EQ(2u, set.bindings->transformBindingCount) << c.what;
        EXPECT_EQ(c.animated, set.bindings->transformBindingNonConstantCount) << c.what;
        ASSERT_EQ(c.constants, set.bindings->constantCurveValueCount) << c.what;
        // Animated channels lead, each group in key order (position keys by path id).
        const uint32_t expected[2] = {c.constants != 0 ? hips : arm, c.constants != 0 ? arm : hips};
        EXPECT_EQ(expected[0], set.bindings->transformBindings[0].path) << c.what;
        EXPECT_EQ(expected[1], set.bindings->transformBindings[1].path) << c.what;
        if (c.constants != 0)
        {
            // Index 2 is the z of (1, 2, 3).
            EXPECT_EQ(3.0f, set.bindings->constantCurveValues[2]);
        }
        ASSERT_EQ(1u, set.bindings->floatBindingCount) << "\"Lean\" once, merged over the clips";
        const animation::AnimationSet& animationSet = *set.bindings->animationSet;
        ASSERT_EQ(4u, animationSet.m_ClipCount);
        for (uint32_t i = 0; i < animationSet.m_ClipCount; ++i)
        {
            const animation::AnimationSetClip& entry = animationSet.m_ClipArray[i];
            const int16_t armCurve = entry.m_Bindings.m_PositionIndex[set.SlotOf(arm, kValueTypePosition)];
            const int16_t hipsCurve = entry.m_Bindings.m_PositionIndex[set.SlotOf(hips, kValueTypePosition)];
            EXPECT_GE(hipsCurve, 0) << c.what;
            EXPECT_NE(armCurve, hipsCurve) << c.what;
            // m_BoundCurveCount is the limit: curves below it are evaluated for the clip, and a
            // stored constant gets a number at or above it, so one index can lead to either.
            if (c.constants != 0)
                EXPECT_LE(entry.m_BoundCurveCount, armCurve) << "a constant channel lies beyond the evaluated curves";
            else
                EXPECT_GT(entry.m_BoundCurveCount, armCurve) << c.what;
        }
        // The upper layer's mask names "Hips": floats and Hips in, Arm out; the base takes all.
        const ValueArrayMask& upper = *animationSet.m_LayerMaskArray[1];
        EXPECT_TRUE(upper.m_PositionValues[set.SlotOf(hips, kValueTypePosition)]);
        EXPECT_FALSE(upper.m_PositionValues[set.SlotOf(arm, kValueTypePosition)]) << c.what;
        EXPECT_TRUE(upper.m_FloatValues[0]);
        EXPECT_TRUE(animationSet.m_LayerMaskArray[0]->m_PositionValues[set.SlotOf(arm, kValueTypePosition)]);
        // Inside the loop, as each case builds its own set, and before the allocator in BuiltSet
        // goes away.
        OrlimEngine::Animation::DestroyAnimationSetBindings(set.bindings, set.allocator);
    }
}

// Two sets are built from the same controller, before and after the odd key is added, and
// compared. The key must neither get a slot nor shift the curves of the keys ahead of it; a
// changed index would make those read another key's curve.
TEST(AnimationSetBindingsOfClips, ATransformKeyOfAnUnknownAttributeTakesItsCurveButNoSlot)
{
    ClipSet clips;
    Owned<AnimatorController> controller;
    AnimatorControllerWriter::BuildController(*controller, clips.references);
    memory::ChainedAllocator allocator;
    OrlimEngine::Animation::AnimationSetBindings* plain =
        OrlimEngine::Animation::CreateAnimationSetBindings(controller->GetAsset(), controller->GetAnimationClips(), allocator);
    ASSERT_NE(nullptr, plain);

    GenericBinding odd;
    odd.path = processCRC32("Arm");
    odd.attribute = 7;
    odd.classID = 4;
    // Last in clip 0: it takes a curve of its own, and nothing is written for it.
    clips.clips[0]->GetBindingConstant().genericBindings.push_back(odd);
    OrlimEngine::Animation::AnimationSetBindings* bindings =
        OrlimEngine::Animation::CreateAnimationSetBindings(controller->GetAsset(), controller->GetAnimationClips(), allocator);
    ASSERT_NE(nullptr, bindings);
    EXPECT_EQ(plain->floatBindingCount, bindings->floatBindingCount);
    EXPECT_EQ(plain->transformBindingCount, bindings->transformBindingCount) << "the odd key has no channel";
    // The layout has no entry beyond the three kinds of bindings, so the odd key left no gap.
    EXPECT_EQ(bindings->floatBindingCount + bindings->pptrBindingCount + bindings->transformBindingCount,
              bindings->animationSet->m_DynamicValuesConstant->m_Count);
    const animation::ClipBindings& before = plain->animationSet->m_ClipArray[0].m_Bindings;
    const animation::ClipBindings& after = bindings->animationSet->m_ClipArray[0].m_Bindings;
    EXPECT_EQ(before.m_FloatIndex[0], after.m_FloatIndex[0]);
    for (uint32_t i = 0; i < plain->transformBindingCount; ++i)
        EXPECT_EQ(before.m_PositionIndex[i], after.m_PositionIndex[i]) << i;
    // No clip has a rotation or scale the layout could hold, so these tables are not made; whoever
    // reads them has to expect null.
    EXPECT_EQ(nullptr, after.m_QuaternionIndex);
    EXPECT_EQ(nullptr, after.m_ScaleIndex);
    EXPECT_EQ(nullptr, OrlimEngine::Animation::CreateAnimationSetBindings(nullptr, controller->GetAnimationClips(), allocator));
}

// The names become Walk, Walk, Run, Wave, so "Walk" means clip 0, clip 1 stays itself and "Jog"
// finds nothing. Setting the same name again changes its pair, and a null replacement adds a pair
// that plays the original. Calls that change nothing, such as an unknown name or the same
// controller again, must send no notice.
TEST(AnimatorOverrideControllerClips, OverridesTakeTheirOriginalsPlaceAndNamesFindTheFirstClip)
{
    ClipSet clips;
    Owned<AnimatorController> base;
    AnimatorControllerWriter::BuildController(*base, clips.references);
    base->AwakeFromLoad(kDefaultAwakeFromLoad);
    Owned<AnimationClip> run, sprint;
    run->SetName("Run override");
    sprint->SetName("Sprint");
    // A second clip named "Walk" after the first.
    clips.clips[1]->SetName("Walk");

    Owned<AnimatorOverrideController> override;
    override->SetAnimatorController(PPtr<RuntimeAnimatorController>(base.object));
    TestUser user;
    // Linked after the controller was set, so the first notice heard is that of SetClip.
    override->GetObjectUsers().AddUser(user.node);
    override->SetClip("Walk", PPtr<AnimationClip>(run.object));
    EXPECT_EQ(1, user.Heard());
    AnimationClipVector effective = override->GetAnimationClips();
    ASSERT_EQ(4u, effective.size());
    EXPECT_EQ(run->GetInstanceID(), effective[0].GetInstanceID()) << "Run plays in Walk's place";
    EXPECT_EQ(clips.clips[1]->GetInstanceID(), effective[1].GetInstanceID()) << "only the first clip of that name";
    EXPECT_EQ(run->GetInstanceID(), override->GetClip("Walk", true).GetInstanceID());
    EXPECT_EQ(clips.clips[0]->GetInstanceID(), override->GetOriginalClip("Walk").GetInstanceID());

    override->SetClip("Walk", PPtr<AnimationClip>(sprint.object));
    EXPECT_EQ(1u, override->GetClipPairs().size()) << "the pair of the first Walk is changed";
    override->SetClip("Jog", PPtr<AnimationClip>());
    EXPECT_EQ(1u, override->GetClipPairs().size()) << "no clip is named Jog now: nothing is added";
    override->SetClip("Run", PPtr<AnimationClip>());
    ASSERT_EQ(2u, override->GetClipPairs().size());
    EXPECT_EQ(clips.clips[2]->GetInstanceID(), override->GetAnimationClips()[2].GetInstanceID()) << "a null override plays the original";
    // GetAnimationClips falls back to the original, while GetOverrideClips and GetClip with false
    // show the null replacement as it is.
    EXPECT_EQ(0, override->GetOverrideClips()[2].GetInstanceID());
    EXPECT_EQ(0, override->GetClip("Run", false).GetInstanceID());
    EXPECT_EQ(clips.clips[3]->GetInstanceID(), override->GetOverrideClips()[3].GetInstanceID()) << "a clip without a pair is itself";
    const int heard = user.Heard();
    override->SetClip("Nowhere", PPtr<AnimationClip>(run.object));
    EXPECT_EQ(heard, user.Heard()) << "a clip the controller lacks changes nothing";

    ASSERT_NE(nullptr, override->GetAnimationSetBindings());
    // The override answers with the constant and the names of the controller it wraps.
    EXPECT_EQ(base->GetAsset(), override->GetAsset());
    EXPECT_EQ("Base", override->StringFromID(processCRC32("Base")));
    override->SetAnimatorController(PPtr<RuntimeAnimatorController>(base.object));
    EXPECT_EQ(heard, user.Heard()) << "the same controller again sends nothing";
    EXPECT_NE(nullptr, override->GetAnimationSetBindings());
    // A change of the underlying controller drops the bindings and passes the notice on.
    base->OnInvalidateAnimatorController();
    EXPECT_EQ(heard + 1, user.Heard());
}

// The inner scope destroys the wrapped controller while the override lives on. Its queries must
// then answer as if no controller were set: null bindings and constant, no clips, no names. The
// pairs belong to the override and stay, 1 here.
TEST(AnimatorOverrideControllerClips, WithoutItsControllerTheOverrideKeepsItsPairsAndBuildsNothing)
{
    ClipSet clips;
    Owned<AnimationClip> run;
    Owned<AnimatorOverrideController> override;
    {
        Owned<AnimatorController> base;
        AnimatorControllerWriter::BuildController(*base, clips.references);
        override->SetAnimatorController(PPtr<RuntimeAnimatorController>(base.object));
        override->SetClip("Walk", PPtr<AnimationClip>(run.object));
        ASSERT_NE(nullptr, override->GetAnimationSetBindings());
    }
    EXPECT_EQ(nullptr, override->GetAnimationSetBindings());
    EXPECT_EQ(nullptr, override->GetAsset());
    EXPECT_TRUE(override->GetAnimationClips().empty());
    EXPECT_EQ("", override->StringFromID(processCRC32("Base")));
    EXPECT_EQ(1u, override->GetClipPairs().size()) << "the pairs wait for a controller";

    // An override that wraps itself resolves to no controller instead of forwarding forever.
    Owned<AnimatorOverrideController> loop;
    loop->SetAnimatorController(PPtr<RuntimeAnimatorController>(loop.object));
    EXPECT_EQ(nullptr, loop->GetAsset());
    EXPECT_TRUE(loop->GetAnimationClips().empty());
}

// The stored form holds references, so base and clips must still exist when the copy is awakened.
// "Jog" is clip 1 and its replacement is clip 3, "Wave"; the copy must therefore give clip 3 at
// place 1.
TEST(AnimatorOverrideControllerClips, StoredPairsRoundTrip)
{
    ClipSet clips;
    Owned<AnimatorController> base;
    AnimatorControllerWriter::BuildController(*base, clips.references);
    Owned<AnimatorOverrideController> override;
    override->SetAnimatorController(PPtr<RuntimeAnimatorController>(base.object));
    override->SetClip("Jog", PPtr<AnimationClip>(clips.clips[3].object));
    const Bytes first = WriteStream<false>(*override);
    Owned<AnimatorOverrideController> read;
    ASSERT_TRUE(ReadStream<false>(*read, first));
    read->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(base->GetInstanceID(), read->GetAnimatorController().GetInstanceID());
    ASSERT_EQ(1u, read->GetClipPairs().size());
    EXPECT_EQ(clips.clips[3]->GetInstanceID(), read->GetAnimationClips()[1].GetInstanceID());
    EXPECT_TRUE(SameBytes(first, WriteStream<false>(*read)));
}

// The curve value of an int slot is an index into the clip's object table: 0 gives 1001 and 1
// gives 1002. The table has two entries, so 2, -1 and 1e9 lie outside and must give 0 rather than
// read past either end.
TEST(AnimationSetBindingsOfClips, AnIntCurveValueSelectsAnObjectOfItsClipsTableOnlyWithinIt)
{
    memory::ChainedAllocator allocator;
    const uint32_t types[] = {kValueTypeInt};
    ValueArrayConstant* layout = CreateValueArrayConstant(types, 1, allocator);
    ValueArray* fallback = CreateValueArray(layout, allocator);
    ValueArray* values = CreateValueArray(layout, allocator);
    ValueArrayMask* mask = CreateValueArrayMask(layout, allocator);
    const int32_t objects[] = {1001, 1002};
    int16_t intIndex[] = {0};
    animation::ClipBindings bindings;
    // The bindings only point at the local arrays, which therefore have to outlive the calls
    // below. Int slot 0 is fed by curve 0.
    bindings.m_IntIndex = intIndex;
    bindings.m_IntegerRemap = objects;
    bindings.m_IntegerRemapCount = 2;
    struct Case { float curve; int32_t expected; };
    const Case kCases[] = {{0.0f, 1001}, {1.0f, 1002}, {2.0f, 0}, {-1.0f, 0}, {1e9f, 0}};
    for (const Case& c : kCases)
    {
        float curves[] = {c.curve};
        animation::ClipOutput output;
        output.m_Values = curves;
        animation::ValuesFromClip(fallback, nullptr, &output, bindings, 4, values, mask, false);
        // values is shared by the cases, so the first 0 also shows that the 1002 of the case
        // before was overwritten.
        EXPECT_EQ(c.expected, values->m_IntValues[0]) << c.curve;
    }
}
