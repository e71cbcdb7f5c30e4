/*
 * Checks the two ways ConstantString keeps its text: as a pointer into the shared buffer of common
 * texts, or as a counted heap block that copies share. HeaderOf reads the word in front of a heap
 * text, so the tests can watch the count rise with copies and fall as holders go. IsHeap tells the
 * two kinds of storage apart, and HeaderOf means something only for a string where it is true.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include "Runtime/Utilities/CommonString.h"
#include "Runtime/Utilities/CommonStringTable.h"
#include "Runtime/Utilities/ConstantString.h"

using namespace Orlim::CommonString;

namespace
{
    // The header lies directly before the first character. The load is atomic because other
    // holders may change the count, and the result is a snapshot that does not follow later
    // changes.
    AllocatedStringHeader HeaderOf(const ConstantString& s)
    {
        return __atomic_load_n(reinterpret_cast<const AllocatedStringHeader*>(s.c_str()) - 1, __ATOMIC_SEQ_CST);
    }

    // A string after cleanup() holds null, which counts as neither heap nor buffer.
    bool IsHeap(const ConstantString& s) { return s.c_str() != nullptr && !IsInBuffer(s.c_str()); }
}

TEST(AllocatedStringHeader, LabelAndCountShareOneWord)
{
    // 0x2A puts 42 in the low 16 bits, where the count lives; the label takes the bits above it.
    AllocatedStringHeader header = 0x0000002A;
    SetLabel(header, kMemAnimation);
    EXPECT_EQ(GetLabel(header), kMemAnimation);
    EXPECT_EQ(GetRefCount(header), 42);
    EXPECT_EQ(header, (static_cast<uint32_t>(kMemAnimationId) << 16) | 42u);
    // Setting a second label must replace the first one. Merely OR-ing it in would leave bits of
    // the old label behind.
    SetLabel(header, kMemString);
    EXPECT_EQ(GetLabel(header), kMemString);
    EXPECT_EQ(GetRefCount(header), 42);
}

TEST(ConstantString, CommonTextsPointIntoTheBuffer)
{
    ConstantString a;
    EXPECT_EQ(a.c_str(), gLiteralEmpty);
    a = "Transform";
    EXPECT_EQ(a.c_str(), gLiteral_Transform);
    ConstantString b(a);
    EXPECT_EQ(b.c_str(), gLiteral_Transform);
    a = "";
    EXPECT_EQ(a.c_str(), gLiteralEmpty);
    // create_empty() leaves a readable empty text, while cleanup() below leaves a null pointer.
    b.create_empty();
    EXPECT_EQ(b.c_str(), gLiteralEmpty);
    b.cleanup();
    EXPECT_EQ(b.c_str(), nullptr);
}

TEST(ConstantString, OtherTextsShareOneCountedBlock)
{
    // Allocated with new so that the holders can be destroyed one by one while c is still alive.
    ConstantString* a = new ConstantString();
    a->assign("Player", kMemAnimation);
    ASSERT_TRUE(IsHeap(*a));
    EXPECT_STREQ(a->c_str(), "Player");
    // It is the block, header included, that is aligned to 16, not the text itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->c_str() - sizeof(AllocatedStringHeader)) % 16, 0u);
    EXPECT_EQ(GetRefCount(HeaderOf(*a)), 1);
    EXPECT_EQ(GetLabel(HeaderOf(*a)), kMemAnimation);

    ConstantString* b = new ConstantString(*a);
    EXPECT_EQ(b->c_str(), a->c_str());
    EXPECT_EQ(GetRefCount(HeaderOf(*a)), 2);
    ConstantString c;
    c = *b;
    EXPECT_EQ(GetRefCount(HeaderOf(*a)), 3);
    EXPECT_EQ(GetLabel(HeaderOf(*a)), kMemAnimation);

    // The string that made the block goes first. The block must stay for b and c, so the count is
    // read through c from here on.
    delete a;
    EXPECT_EQ(GetRefCount(HeaderOf(c)), 2);
    delete b;
    EXPECT_EQ(GetRefCount(HeaderOf(c)), 1);
    c = "Transform";
    EXPECT_EQ(c.c_str(), gLiteral_Transform);
}

TEST(ConstantString, AssigningToItselfKeepsTextAndCount)
{
    ConstantString a("Player");
    ConstantString b(a);
    const char* text = a.c_str();
    ConstantString& alias = a;
    a = alias;
    EXPECT_EQ(a.c_str(), text);
    EXPECT_EQ(GetRefCount(HeaderOf(a)), 2);
    a = b;
    EXPECT_EQ(GetRefCount(HeaderOf(a)), 2);

    // Its own text: the block must outlive the copy.
    ConstantString solo("Solo player");
    solo = solo.c_str();
    EXPECT_STREQ(solo.c_str(), "Solo player");
    EXPECT_EQ(GetRefCount(HeaderOf(solo)), 1);
}

TEST(ConstantString, AssigningATextInsideAnotherBlockCopiesIt)
{
    ConstantString a("Player One");
    // The source points seven characters into a's own block, where no header precedes it, so it
    // cannot be shared. It has to be copied to a new block before the old one is released.
    a = a.c_str() + 7;
    EXPECT_STREQ(a.c_str(), "One");
    EXPECT_EQ(GetRefCount(HeaderOf(a)), 1);
}

TEST(ConstantString, ComparesByText)
{
    ConstantString a("Player");
    ConstantString b("Player");
    // Equal heap texts are not merged, so equality cannot rest on comparing pointers.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == "Player");
    EXPECT_FALSE(a == "player");
    ConstantString empty;
    EXPECT_TRUE(empty.empty());
    empty.cleanup();
    EXPECT_TRUE(empty.empty());
    EXPECT_FALSE(empty == a);
}

TEST(ConstantString, FullCountGivesTheNextHolderItsOwnBlock)
{
    ConstantString first("Enemy", kMemAnimation);
    // The vector holds kMaxRefCount - 1 copies, and first itself makes the count full.
    std::vector<ConstantString> holders(ConstantString::kMaxRefCount - 1, first);
    EXPECT_EQ(GetRefCount(HeaderOf(first)), ConstantString::kMaxRefCount);

    // One more holder would not fit in the count, which shares its word with the label, so the
    // copy gets a new block with the same text and label.
    ConstantString extra(first);
    EXPECT_NE(extra.c_str(), first.c_str());
    EXPECT_STREQ(extra.c_str(), "Enemy");
    EXPECT_EQ(GetRefCount(HeaderOf(extra)), 1);
    EXPECT_EQ(GetLabel(HeaderOf(extra)), kMemAnimation);
    EXPECT_EQ(GetRefCount(HeaderOf(first)), ConstantString::kMaxRefCount);
    EXPECT_EQ(GetLabel(HeaderOf(first)), kMemAnimation);

    holders.clear();
    EXPECT_EQ(GetRefCount(HeaderOf(first)), 1);
}

TEST(ConstantString, CopiesOnManyThreadsKeepTheCount)
{
    ConstantString shared("Shared name");
    const int kThreads = 8;
    const int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&shared] {
            std::vector<ConstantString> held;
            held.reserve(64);
            for (int i = 0; i < kRounds; ++i)
            {
                held.emplace_back(shared);
                // A thread holds at most 64 copies. As 20000 is 312 * 64 + 32, the last 32 are
                // released when its vector goes out of scope, before join returns.
                if (held.size() == 64)
                    held.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(GetRefCount(HeaderOf(shared)), 1);
}
