// Every output of the controller evaluation, folded into one digest per controller set-up
// over a scripted run of several characters: the values, the motion output, the slot infos,
// the state-machine memories and outputs, the stored and interrupted layer results, the
// parameters and the avatar's placement. The expected digests were taken from the plain
// evaluation; a faster one must give every bit of them back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include "Runtime/Testing/KinetraCharacter.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;

namespace
{
    // A running 64-bit FNV-1a hash. A byte is xored in before the multiply, so the result depends
    // on the order of the bytes as well as on their values. Adding, dropping or reordering a call
    // in the helpers below therefore changes the expected digests.
    class Digest
    {
    public:
        void Bytes(const void* data, size_t size)
        {
            const unsigned char* p = static_cast<const unsigned char*>(data);
            for (size_t i = 0; i < size; ++i)
                m_Value = (m_Value ^ p[i]) * 0x100000001b3ull;
        }
        // Takes the object's raw bytes, so 0.0f and -0.0f give different digests and a change in
        // the last bit of a float shows. T should have no padding, whose bytes have no defined
        // value; structs made of parts get an overload or a helper of their own.
        template<class T>
        void Add(const T& value) { Bytes(&value, sizeof(T)); }
        // Overload resolution prefers this to the template for a bool, and the value goes in as
        // one byte, 0 or 1, whatever the size of bool.
        void Add(bool value) { Add(uint8_t(value ? 1 : 0)); }
        void Add(const math::float4& v) { Bytes(&v, sizeof(v)); }
        // Goes part by part, so bytes of the struct outside the three parts don't reach the
        // digest.
        void Add(const math::xform& x)
        {
            Add(x.t);
            Add(x.q);
            Add(x.s);
        }
        // The count goes in first, which keeps neighbouring arrays apart: {1}, {2, 3} and {1, 2},
        // {3} hold the same elements but fold as 1,1,2,2,3 and 2,1,2,1,3. With a count of zero the
        // pointer isn't read.
        template<class T>
        void Array(const T* values, uint32_t count)
        {
            Add(count);
            for (uint32_t i = 0; i < count; ++i)
                Add(values[i]);
        }
        uint64_t Value() const { return m_Value; }

    private:
        uint64_t m_Value = 0xcbf29ce484222325ull;
    };

    // A value array or a mask: both hold the same parts under the same names.
    template<class Parts>
    void AddParts(Digest& d, const Parts* v)
    {
        // A missing array leaves a marker, so it differs from one that is there but empty, which
        // folds six zero counts.
        if (v == nullptr)
            return d.Add(uint32_t(0xdead));
        d.Array(v->m_BoolValues.Get(), v->m_BoolCount);
        d.Array(v->m_IntValues.Get(), v->m_IntCount);
        d.Array(v->m_FloatValues.Get(), v->m_FloatCount);
        d.Array(v->m_PositionValues.Get(), v->m_PositionCount);
        d.Array(v->m_QuaternionValues.Get(), v->m_QuaternionCount);
        d.Array(v->m_ScaleValues.Get(), v->m_ScaleCount);
    }

    void AddMotion(Digest& d, const MotionOutput* m)
    {
        if (m == nullptr)
            return d.Add(uint32_t(0xdead));
        d.Add(m->m_DeltaTime);
        d.Add(m->m_Velocity);
        d.Add(m->m_AngularVelocity);
        for (const math::xform* x : {&m->m_PrevMotionX, &m->m_MotionX, &m->m_MotionStartX, &m->m_MotionStopX, &m->m_PrevRootX, &m->m_PrevLeftFootX,
                                     &m->m_PrevRightFootX, &m->m_TargetX})
            d.Add(*x);
        d.Add(m->m_GravityWeight);
        d.Add(m->m_PivotXZWeight);
    }

    // The goals and the two hands go in without a count. The m_DoFArray members go through Array
    // and bring theirs, so a changed s_DoFCount or kLastDoF alters the digest of a run that has a
    // pose even if no value moves.
    void AddPose(Digest& d, const human::HumanPose* p)
    {
        if (p == nullptr)
            return d.Add(uint32_t(0xdead));
        d.Add(p->m_RootX);
        d.Add(p->m_LookAtPosition);
        d.Add(p->m_LookAtWeight);
        for (const human::HumanGoal& goal : p->m_GoalArray)
        {
            d.Add(goal.m_X);
            d.Add(goal.m_WeightT);
            d.Add(goal.m_WeightR);
            d.Add(goal.m_HintT);
            d.Add(goal.m_HintWeightT);
        }
        for (const hand::HandPose* hand : {&p->m_LeftHandPose, &p->m_RightHandPose})
        {
            d.Add(hand->m_GrabX);
            d.Array(hand->m_DoFArray, hand::s_DoFCount);
            d.Add(hand->m_Override);
            d.Add(hand->m_CloseOpen);
            d.Add(hand->m_InOut);
            d.Add(hand->m_Grab);
        }
        d.Array(p->m_DoFArray, human::kLastDoF);
    }

    // The four pointers may be null, and the helpers then fold their marker, so a part that
    // appears or vanishes between steps shows up too.
    void AddBlendingState(Digest& d, const BlendingState& s)
    {
        AddParts(d, s.m_DynamicValuesBlending.Get());
        AddParts(d, s.m_DynamicValuesBlendingMask.Get());
        AddMotion(d, s.m_MotionBlending.Get());
        AddPose(d, s.m_HumanPoseBlending.Get());
        d.Add(s.m_BlendFactor);
    }

    // m_Layers is indexed by motion set. A node without layers folds its plain fields and stops
    // there.
    void AddNode(Digest& d, const statemachine::BlendNode& node, uint32_t motionSets)
    {
        d.Add(node.m_NormalizedTime);
        d.Add(node.m_PreviousNormalizedTime);
        d.Add(node.m_SpeedParamValue);
        d.Add(node.m_FullPathID);
        d.Add(node.m_Message);
        d.Add(node.m_IKOnFeet);
        d.Add(node.m_WriteDefaultValues);
        for (uint32_t i = 0; i < motionSets && node.m_Layers != nullptr; ++i)
        {
            const statemachine::BlendNodeLayer& layer = node.m_Layers[i];
            d.Add(layer.m_OutputCount);
            // Reads the first m_OutputCount entries; whatever lies behind them in the arrays stays
            // out of the digest.
            for (uint32_t k = 0; k < layer.m_OutputCount; ++k)
            {
                d.Add(layer.m_ClipIndexArray[k]);
                d.Add(layer.m_WeightArray[k]);
                d.Add(layer.m_TimeScaleArray[k]);
                d.Add(layer.m_MirrorArray[k]);
                d.Add(layer.m_CycleOffsetArray[k]);
            }
        }
    }

    void AddStateMachine(Digest& d, const statemachine::StateMachineMemory& m, const statemachine::StateMachineOutput& out)
    {
        d.Array(m.m_MotionSetAutoWeightArray.Get(), m.m_MotionSetCount);
        d.Add(m.m_CurrentStateIndex);
        d.Add(m.m_NextStateIndex);
        d.Add(m.m_ExitStateIndex);
        d.Add(m.m_TransitionIndex);
        d.Add(m.m_TransitionSourceStateIndex);
        d.Add(m.m_TransitionType);
        for (float f : {m.m_CurrentStatePreviousTime, m.m_NextStatePreviousTime, m.m_CurrentStateDuration, m.m_NextStateDuration, m.m_ExitStateDuration,
                        m.m_TransitionStartTime, m.m_TransitionTime, m.m_TransitionDuration, m.m_TransitionOffset})
            d.Add(f);
        for (bool b : {m.m_InInterruptedTransition, m.m_InTransition, m.m_InDynamicTransition, m.m_ActiveGotoState, m.m_FixedTransition})
            d.Add(b);
        d.Add(out.m_BlendFactor);
        d.Add(out.m_TransitionInterrupted);
        AddNode(d, out.m_Left, out.m_MotionSetCount);
        // The right node goes in even when no transition runs, so values left in it from an
        // earlier step count as well.
        AddNode(d, out.m_Right, out.m_MotionSetCount);
    }

    // Everything one step of a character leaves behind.
    void AddCharacter(Digest& d, const CharacterInstance& c)
    {
        AddParts(d, c.output->m_DynamicValues);
        AddMotion(d, c.output->m_MotionOutput);
        AddPose(d, c.output->m_HumanPose);
        AddPose(d, c.output->m_HumanPoseBase);
        d.Add(c.memory->m_AvatarX);
        d.Add(c.memory->m_LeftFootX);
        d.Add(c.memory->m_RightFootX);
        d.Add(c.memory->m_PivotWeight);
        d.Add(c.workspace->m_IKOnFeet);
        d.Array(c.workspace->m_FootSpeeds, 4);
        const ControllerWorkspace* w = c.controllerWorkspace;
        d.Add(w->m_SlotCount);
        // The count above goes in uncut, while the loop stops at the end of the array. With 10
        // slots counted and room for 8, the digest takes the 10 and then eight records.
        for (uint32_t i = 0; i < w->m_SlotCount && i < w->m_SlotInfoCount; ++i)
        {
            const SlotInfo& s = w->m_SlotInfos[i];
            d.Add(s.m_ClipIndex);
            d.Add(s.m_LayerIndex);
            for (float f : {s.m_Weight, s.m_PreviousTime, s.m_Time, s.m_Speed})
                d.Add(f);
            d.Add(s.m_StateFullPathID);
            d.Add(s.m_FirstEval);
        }
        // Entry i of the memory's array and of the workspace's belong to the same state machine,
        // and the memory's count bounds both.
        const ControllerMemory* m = c.controllerMemory;
        for (uint32_t i = 0; i < m->m_StateMachineCount; ++i)
            AddStateMachine(d, *m->m_StateMachineMemory[i], *w->m_StateMachineOutput[i]);
        for (uint32_t i = 0; i < m->m_LayerCount; ++i)
        {
            AddBlendingState(d, m->m_BlendingStateArray[i]);
            AddBlendingState(d, m->m_InteruptedTransitionsBlendingStateArray[i]);
            d.Add(m->m_LayerWeights[i]);
        }
        AddParts(d, m->m_Values.Get());
    }

    // One row of the table in the test. The humanoid flag makes PlayScript put a human, a skeleton
    // and a pose into its own copy of the set-up.
    struct Scenario
    {
        const char* what;
        uint64_t expected;
        CharacterSetup setup;
        bool humanoid;
        bool interrupts; // the run must see an interrupted transition
    };

    // The counters go by character step, not by frame, so they can reach 3 * 72 = 216. They look
    // at the first state machine of a character and show whether the script reached what the
    // scenario is meant to cover.
    struct Outcome
    {
        uint64_t digest;
        int transitionSteps;
        int interruptedSteps;
    };

    // The base of every scenario. The four sets of numbers differ from each other, so mixing up
    // two of them changes the values that come out.
    CharacterSetup Varied()
    {
        CharacterSetup setup;
        setup.a = {1.0f, 1.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
        setup.b = {2.5f, 5.0f, -0.25f, 4.0f, 0.5f, 0.0f, 4.0f};
        setup.c = {-1.5f, 9.0f, 0.0f, 8.0f, 2.0f, -1.0f, 7.0f};
        setup.d = {4.0f, 3.0f, 1.0f, 0.0f, 0.0f, 10.0f, 10.0f};
        setup.extraCurves = 11;
        return setup;
    }

    // Speed crosses the transition's threshold, Jump fires inside and after transitions, the
    // state's own speed runs backwards for a while, and some steps are still or long.
    Outcome PlayScript(const CharacterSetup& setup, bool humanoid)
    {
        // Declared first, so the arena outlives the body, the asset and the characters that take
        // memory from it.
        ArenaAllocator allocator;
        TPoseHumanoid body(allocator);
        CharacterSetup s = setup;
        if (humanoid)
        {
            s.human = body.human;
            s.skeleton = body.skeleton;
            s.pose = body.restPose;
            s.leanMuscle = 7;
        }
        // Has to come after the humanoid fields are filled in, since the asset is built from the
        // copy as it stands here.
        CharacterAsset asset(s, allocator);
        const int kCharacters = 3, kFrames = 72;
        std::vector<CharacterInstance*> characters;
        for (int i = 0; i < kCharacters; ++i)
            characters.push_back(new CharacterInstance(asset, allocator));
        // One digest for all three characters, stepped in turn within a frame. They share the
        // asset, so a step that disturbed another character through it would show.
        Digest digest;
        Outcome outcome = {0, 0, 0};
        for (int f = 0; f < kFrames; ++f)
            for (int i = 0; i < kCharacters; ++i)
            {
                CharacterInstance& c = *characters[size_t(i)];
                // The characters run at different rates: about 0.0167, 0.0207 and 0.0247 seconds a
                // step.
                float dt = 1.0f / 60.0f + 0.004f * float(i);
                // The still step falls on frames 20, 21 and 22 for the three characters, the 0.3 s
                // step on frame 33 for all of them, and the 1.1 s step on frames 55, 54 and 53.
                // The frames don't overlap, so the order of the branches doesn't matter.
                if (f == 20 + i)
                    dt = 0.0f;
                else if (f == 33)
                    dt = 0.3f;
                else if (f == 55 - i)
                    dt = 1.1f;
                c.input->m_DeltaTime = dt;
                // Starts at 0.25, 0.35 or 0.45, rises to 1.0 at frame 8, 11 or 14, and falls to
                // 0.2 at frame 60.
                c.SetSpeed(f < 8 + 3 * i ? 0.25f + 0.1f * float(i) : (f < 60 ? 1.0f : 0.2f));
                // The first Jump comes one frame after the speed has risen, at frame 9, 12 or 15.
                // Character 0 gets it on frames 30 and 31 in a row; for character 2 the one at 31
                // + i meets the 0.3 s step of frame 33. The script sets Jump and doesn't clear it.
                if (f == 9 + 3 * i || f == 30 || f == 31 + i || f == 47 || f == 64)
                    c.Jump() = true;
                if (s.stateParameters)
                {
                    c.FloatParameter(2) = f >= 14 && f < 26 ? -0.75f : 1.0f + 0.25f * float(i);
                    // Integer division makes this flip every five frames, with character 1
                    // opposite to the other two. The next line climbs from 0 to 0.6 and starts
                    // over: frame 10 of character 2 gives 12 % 7 = 5, so 0.5.
                    c.BoolParameter(3) = (f / 5 + i) % 2 == 1;
                    c.FloatParameter(4) = 0.1f * float((f + i) % 7);
                }
                // The time step and parameters have to be set before this, and the digest reads
                // the results before the next character steps.
                c.Step();
                AddCharacter(digest, c);
                const statemachine::StateMachineMemory& base = *c.controllerMemory->m_StateMachineMemory[0];
                outcome.transitionSteps += base.m_InTransition ? 1 : 0;
                outcome.interruptedSteps += base.m_InInterruptedTransition ? 1 : 0;
            }
        // The instances come from plain new, not from the arena, so they are deleted here, while
        // the asset is still alive.
        for (CharacterInstance* c : characters)
            delete c;
        outcome.digest = digest.Value();
        return outcome;
    }
}

TEST(ControllerDigestTest, EveryOutputOfTheEvaluationKeepsEveryBit)
{
    // Starts from a fresh Varied() for each row, so one row's change can't leak into the next.
    auto with = [](auto change) {
        CharacterSetup setup = Varied();
        change(setup);
        return setup;
    };
    // The digests hold for Varied() and the script as they stand: a change to either, or to the
    // order of the Add calls, needs new numbers even if the evaluation is the same.
    const Scenario kScenarios[] = {
        {"one layer", 0x2393a02185c6d4c0ull, with([](CharacterSetup&) {}), false, false},
        {"override layer at 0.5", 0x3e5bde704a174fe4ull, with([](CharacterSetup& s) { s.secondLayer = true; s.secondLayerWeight = 0.5f; }), false, false},
        {"additive layer at 0.7 over a base at 0.5", 0x35ec12e7325ba723ull,
         with([](CharacterSetup& s) { s.secondLayer = true; s.secondLayerMode = 1; s.secondLayerWeight = 0.7f; s.baseLayerWeight = 0.5f; }), false, false},
        {"additive base layer under an override layer, defaults not zero", 0xb92fd1150d8ca876ull,
         with([](CharacterSetup& s) { s.baseLayerMode = 1; s.secondLayer = true; s.secondLayerWeight = 0.5f; s.defaultsOffset = 0.375f; }), false, false},
        {"empty Run that keeps its values", 0x376c37703b89f27ull, with([](CharacterSetup& s) { s.runIsEmpty = true; s.runWritesDefaults = false; }), false, false},
        {"empty Run that writes defaults", 0x22bd997c52241d80ull, with([](CharacterSetup& s) { s.runIsEmpty = true; }), false, false},
        {"Jump interrupts Idle to Run", 0x5976d6e4fab05cfaull,
         with([](CharacterSetup& s) { s.jumpFromAnyState = true; s.idleToRunInterruption = statemachine::kInterruptionSourceSource; s.secondLayer = true; }),
         false, true},
        {"Jump interrupts, Run keeps its values", 0x19ea55ee0ff24a69ull,
         with([](CharacterSetup& s) {
             // Joins two cases that rows above test apart: Jump interrupting the transition, here
             // with the destination as interruption source, and an empty Run that keeps its
             // values.
             s.jumpFromAnyState = true;
             s.idleToRunInterruption = statemachine::kInterruptionSourceDestination;
             s.runIsEmpty = true;
             s.runWritesDefaults = false;
         }),
         false, true},
        {"state speed, mirror and cycle offset parameters", 0x662e9324df7b265dull,
         with([](CharacterSetup& s) { s.stateParameters = true; s.jumpFromAnyState = true; s.secondLayer = true; }), false, false},
        {"humanoid, override layer", 0xa949f62a059c7675ull, with([](CharacterSetup& s) { s.secondLayer = true; s.secondLayerWeight = 0.5f; }), true, false},
        {"humanoid, additive layer, interrupted, parameters", 0x9ec2cad4d8c3131bull,
         with([](CharacterSetup& s) {
             s.secondLayer = true;
             s.secondLayerMode = 1;
             s.jumpFromAnyState = true;
             s.idleToRunInterruption = statemachine::kInterruptionSourceSource;
             s.stateParameters = true;
         }),
         true, true},
    };
    for (const Scenario& c : kScenarios)
    {
        const Outcome first = PlayScript(c.setup, c.humanoid);
        // A second run from fresh objects tells results that vary from run to run apart from
        // results that have merely changed.
        EXPECT_EQ(first.digest, PlayScript(c.setup, c.humanoid).digest) << c.what << ": the same run twice";
        EXPECT_GT(first.transitionSteps, 0) << c.what;
        // A false flag claims nothing: a row may see interruptions without being held to them.
        if (c.interrupts)
        {
            EXPECT_GT(first.interruptedSteps, 0) << c.what;
        }
        // The message carries the measured digest in hex, the form the table uses. EXPECT rather
        // than ASSERT lets the remaining scenarios run after a mismatch.
        EXPECT_EQ(c.expected, first.digest) << c.what << ": 0x" << std::hex << first.digest;
    }
}
