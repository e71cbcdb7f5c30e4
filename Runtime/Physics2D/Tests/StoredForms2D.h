#pragma once

// Reads older stored forms, as files made then hold them, into engine objects
// through the type-tree reader.

#include <gtest/gtest.h>
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

// Reads into an engine object under the root type of the stored form S.
template<class O, class S> struct AsStored
{
    O& object;
    static const char* GetTypeString() { return S::GetTypeString(); }
    template<class T> void Transfer(T& t) { object.Transfer(t); }
};

template<class O, class S> void ReadStored(O& object, S& stored)
{
    TypeTree tree;
    GenerateTree(stored, tree);
    const Bytes data = WriteStream<false>(stored);
    AsStored<O, S> target{ object };
    ASSERT_TRUE(SafeRead(target, tree, data, kIgnoreGameObjectComponentLinks));
}
