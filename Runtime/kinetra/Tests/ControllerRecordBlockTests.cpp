// A controller's memory and workspace each come in one block, made from the controller and
// the binding before the records are built in it. The expected digests were taken when the
// block's size was learnt by building the records into scratch memory first: the bytes of each
// block, every pointer into it read as its offset, must stay as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>
#include "Runtime/Testing/KinetraCharacter.h"
#include "Runtime/Testing/KinetraHumanoid.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/kinetra/Tests/KinetraTestUtilities.h"

using namespace kinetra;
using namespace kinetra::animation;
using namespace kinetratest;

namespace
{
    // Hands out zeroed blocks, so that the padding between parts reads the same on every run, and
    // remembers what the last one was asked for.
    class RecordBlockSpy : public memory::Allocator
    {
    public:
        void* Allocate(size_t size, size_t alignment) override
        {
            void* block = m_Inner.Allocate(size, alignment);
            if (block != nullptr)
                std::memset(block, 0, size);
            ++m_Blocks;
            m_LastSize = size;
            m_LastAlignment = alignment;
            return block;
        }
        void Deallocate(void* pointer) override { m_Inner.Deallocate(pointer); }

        int Blocks() const { return m_Blocks; }
        size_t LastSize() const { return m_LastSize; }
        size_t LastAlignment() const { return m_LastAlignment; }
        int Live() const { return m_Inner.Live(); }

    private:
        CountingAllocator m_Inner;
        int m_Blocks = 0;
        size_t m_LastSize = 0;
        size_t m_LastAlignment = 0;
    };

    // The block's bytes, its size and alignment folded together; an address inside the block counts as its offset.
    uint64_t RelocatedBlockDigest(const void* block, size_t size, size_t alignment)
    {
        uint64_t digest = 0xcbf29ce484222325ull;
        auto fold = [&](uint64_t word) {
            for (int i = 0; i < 8; ++i)
                digest = (digest ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3ull;
        };
        fold(size);
        fold(alignment);
        const uintptr_t base = reinterpret_cast<uintptr_t>(block);
        const unsigned char* bytes = static_cast<const unsigned char*>(block);
        size_t at = 0;
        for (; at + 8 <= size; at += 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            if (word >= base && word <= base + size)
                word = (word - base) | (1ull << 63);
            fold(word);
        }
        for (; at < size; ++at)
            fold(bytes[at]);
        return digest;
    }

    struct RecordCase
    {
        const char* what;
        uint64_t memoryDigest;
        uint64_t workspaceDigest;
        bool humanoid;
        bool rootMotion;
        bool secondLayer;
        bool stateParameters;
        uint32_t extraCurves;
    };

    CharacterSetup RecordSetup(const RecordCase& c)
    {
        CharacterSetup setup;
        setup.secondLayer = c.secondLayer;
        setup.secondLayerWeight = 0.5f;
        setup.stateParameters = c.stateParameters;
        setup.jumpFromAnyState = c.stateParameters;
        setup.extraCurves = c.extraCurves;
        return setup;
    }

    // Records over several pages: a size counted short would run past their block.
    const size_t kManyPagesSize = 16384;
}

TEST(ControllerRecordBlockTest, EachRecordFillsItsCountedBlockWithTheSameBytes)
{
    TestLogCapture log;
    const RecordCase kCases[] = {
        {"generic, one layer", 0xb38a4b426cc74c10ull, 0x30c348716b7636eull, false, false, false, false, 0},
        {"generic, two layers, root motion", 0x28a81fa389cbd6cdull, 0x20c4fc82ee38f831ull, false, true, true, false, 11},
        {"generic, parameters and an any-state transition", 0x13c630f816cfba74ull, 0xf261b4a7f778b4e5ull, false, true, true, true, 3},
        {"humanoid, two layers", 0xfe55291445f81da2ull, 0x43ef15d493019fc4ull, true, false, true, false, 5},
        {"humanoid, two layers, root motion, parameters", 0x1dac19acdc2adca5ull, 0xec3cec328714896dull, true, true, true, true, 0},
        {"generic, records beyond 16 KB", 0x7b767da4b106731cull, 0x26102d9421a3eb08ull, false, true, true, false, 1000},
    };
    for (const RecordCase& c : kCases)
    {
        ArenaAllocator constants;
        TPoseHumanoid body(constants);
        CharacterSetup setup = RecordSetup(c);
        if (c.humanoid)
        {
            setup.human = body.human;
            setup.skeleton = body.skeleton;
            setup.pose = body.restPose;
            setup.leanMuscle = 7;
        }
        CharacterAsset asset(setup, constants);
        const ValueArrayConstant* layout = asset.binding->valueLayout;
        RecordBlockSpy spy;

        ControllerMemory* memory = CreateControllerMemory(asset.controller, asset.avatar, asset.set, layout, c.rootMotion, spy);
        ASSERT_NE(nullptr, memory) << c.what;
        EXPECT_EQ(1, spy.Blocks()) << c.what;
        const uint64_t memoryDigest = RelocatedBlockDigest(memory, spy.LastSize(), spy.LastAlignment());
        const size_t memorySize = spy.LastSize();

        ControllerWorkspace* workspace = CreateControllerWorkspace(asset.controller, asset.avatar, asset.set, layout, c.rootMotion, spy);
        ASSERT_NE(nullptr, workspace) << c.what;
        EXPECT_EQ(2, spy.Blocks()) << c.what;
        const uint64_t workspaceDigest = RelocatedBlockDigest(workspace, spy.LastSize(), spy.LastAlignment());
        const size_t workspaceSize = spy.LastSize();

        EXPECT_EQ(c.memoryDigest, memoryDigest) << c.what << ": memory of " << memorySize << " bytes, 0x" << std::hex << memoryDigest;
        EXPECT_EQ(c.workspaceDigest, workspaceDigest) << c.what << ": workspace of " << workspaceSize << " bytes, 0x" << std::hex << workspaceDigest;
        if (c.extraCurves >= 1000)
        {
            EXPECT_GT(memorySize, kManyPagesSize) << c.what;
            EXPECT_GT(workspaceSize, kManyPagesSize) << c.what;
        }
        DestroyControllerWorkspace(workspace, spy);
        DestroyControllerMemory(memory, spy);
        EXPECT_EQ(0, spy.Live()) << c.what;
    }
    for (const TestLogCapture::Entry& entry : log.Entries())
        EXPECT_NE(int(kLogAssert), entry.mode) << entry.message;
}

// Records over several pages play as a small character's do: the extra curves change nothing of
// the curves both share.
TEST(ControllerRecordBlockTest, ACharacterWithRecordsOverSeveralPagesPlaysLikeASmallOne)
{
    ArenaAllocator allocator;
    CharacterSetup small;
    small.secondLayer = true;
    small.secondLayerWeight = 0.5f;
    small.jumpFromAnyState = true;
    CharacterSetup large = small;
    large.extraCurves = 1000;
    CharacterAsset smallAsset(small, allocator);
    CharacterAsset largeAsset(large, allocator);
    RecordBlockSpy spy;
    CharacterInstance a(smallAsset, allocator);
    CharacterInstance b(largeAsset, spy);
    ASSERT_NE(nullptr, b.controllerMemory);
    ASSERT_NE(nullptr, b.controllerWorkspace);
    for (int f = 0; f < 40; ++f)
        for (CharacterInstance* c : {&a, &b})
        {
            c->input->m_DeltaTime = 1.0f / 30.0f;
            c->SetSpeed(f < 10 ? 0.25f : 1.0f);
            if (f == 25)
                c->Jump() = true;
            c->Step();
        }
    EXPECT_EQ(a.Lean(), b.Lean());
    const math::float4 pa = a.Position(), pb = b.Position();
    EXPECT_EQ(0, std::memcmp(&pa, &pb, sizeof pa));
    EXPECT_EQ(a.controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex, b.controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex);
    EXPECT_EQ(1u, b.controllerMemory->m_StateMachineMemory[0]->m_CurrentStateIndex);
}
