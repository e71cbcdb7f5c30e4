/*
 * Checks slot order, argument passing, slot reuse, overflow and self-removal of a callback list by
 * having callbacks append to the shared string gCalls. Each list test clears that string before
 * the invocations it measures, then compares the text left behind.
 */
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include "Runtime/Core/Callbacks/CallbackArray.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"

namespace
{
std::string gCalls;

template<char kTag>
void Record(int value)
{
    gCalls += kTag;
    gCalls += std::to_string(value);
}

typedef CallbackArray<int> IntCallbacks;

// Each index yields its own instantiation of Record, index 0 giving tag 'A' and index 1 'B', so
// the list receives different function pointers.
template<size_t... kIndices>
void RegisterDistinct(IntCallbacks& list, std::index_sequence<kIndices...>)
{
    (list.Register(&Record<char('A' + kIndices)>), ...);
}

TEST(CallbackArray, CallsEntriesInSlotOrderWithArguments)
{
    IntCallbacks list;
    gCalls.clear();
    list.Register(&Record<'a'>);
    list.Register(&Record<'b'>);
    list.Register(&Record<'a'>);
    list.Invoke(7);
    EXPECT_EQ(gCalls, "a7b7a7");

    // Unregistering clears every entry of the function; the freed first slot is reused.
    list.Unregister(&Record<'a'>);
    list.Unregister(&Record<'z'>);
    list.Register(&Record<'c'>);
    gCalls.clear();
    list.Invoke(1);
    EXPECT_EQ(gCalls, "c1b1");
}

TEST(CallbackArray, FullListDropsRegistration)
{
    IntCallbacks list;
    RegisterDistinct(list, std::make_index_sequence<IntCallbacks::kMaxCallbacks>());
    list.Register(&Record<'z'>);
    gCalls.clear();
    list.Invoke(0);
    // With value 0 each call appends two characters, its tag and one digit.
    EXPECT_EQ(gCalls.size(), 2u * IntCallbacks::kMaxCallbacks);
    EXPECT_EQ(gCalls.find('z'), std::string::npos);
}

void UnregisterSelf();
CallbackArray<> gSelfRemoving;
void UnregisterSelf()
{
    gCalls += 's';
    gSelfRemoving.Unregister(&UnregisterSelf);
}

TEST(CallbackArray, CallbackMayUnregisterItselfWhileListRuns)
{
    gCalls.clear();
    gSelfRemoving.Register(&UnregisterSelf);
    gSelfRemoving.Register(&UnregisterSelf);
    // The first entry's call clears both entries, so the second one never runs and one 's'
    // remains.
    gSelfRemoving.Invoke();
    gSelfRemoving.Invoke();
    EXPECT_EQ(gCalls, "s");
}

TEST(GlobalCallbacks, IsOneProcessWideTable)
{
    EXPECT_EQ(&GlobalCallbacks::Get(), &GlobalCallbacks::Get());
}
}
