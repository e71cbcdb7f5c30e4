#pragma once

// Managed instances of the test scripts run through the transfer kinds over
// memory streams, the way a script component's fields are.

#include <gtest/gtest.h>
#include <string>
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/ScriptingFieldAccess.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/TransferScriptingObject.h"
#include "Runtime/Mono/Tests/MonoTestEnvironment.h"
#include "Runtime/Scripting/Backend/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Serialize/Tests/SerializeTestUtilities.h"

// The fields of one managed instance as a transferable value.
struct ScriptFields
{
    MonoObject* instance;
    MonoClass* klass;
    MonoScriptCache* cache = nullptr;

    static const char* GetTypeString() { return "VezeVezozazuv"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer) { TransferScriptingObject(transfer, instance, klass, cache); }
};

inline ScriptFields NewScript(const char* className)
{
    MonoClass* klass = TestScriptClass(className);
    EXPECT_NE(klass, nullptr) << className;
    return ScriptFields{ CreateScriptingObjectWithConstructor(klass), klass };
}

inline void* FieldAddress(MonoObject* instance, const char* name)
{
    MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
    EXPECT_NE(field, nullptr) << name;
    return reinterpret_cast<char*>(instance) + mono_field_get_offset(field);
}

template<class T> T& Field(MonoObject* instance, const char* name) { return *static_cast<T*>(FieldAddress(instance, name)); }
inline MonoObject*& ObjectField(MonoObject* instance, const char* name) { return Field<MonoObject*>(instance, name); }
inline std::string StringField(MonoObject* instance, const char* name) { return ScriptingStringToUtf8(reinterpret_cast<MonoString*>(ObjectField(instance, name))); }

inline MonoObject* CallMethod(MonoObject* instance, const char* method)
{
    ScriptingInvocation invocation(instance, method);
    return invocation.InvokeChecked();
}
inline std::string Dump(MonoObject* instance) { return ScriptingStringToUtf8(reinterpret_cast<MonoString*>(CallMethod(instance, "Dump"))); }

// The type tree of a script's fields under a root "Base", with offsets into the instance.
inline void GenerateScriptTree(ScriptFields& fields, TypeTree& tree)
{
    tree.Reset();
    char component[16] = {};
    ProxyTransfer proxy(tree, 0, component, int(sizeof(component)));
    if (fields.instance != nullptr)
        proxy.SetScriptingObject(fields.instance, mono_class_instance_size(fields.klass));
    proxy.BeginTransfer("Base", "VezeVezozazuv", component, 0);
    fields.Transfer(proxy);
    proxy.EndTransfer();
}

// The child of a node by name, or the null iterator.
inline TypeTreeIterator Child(const TypeTreeIterator& node, const char* name)
{
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        if (std::string(child.Name()) == name)
            return child;
    return TypeTreeIterator();
}

// A node's type, byte size and meta flags as a test expects them.
struct Node { const char* name; const char* type; int byteSize; uint32_t metaFlags; };

inline void ExpectNode(const TypeTreeIterator& node, const Node& expected)
{
    ASSERT_FALSE(node.IsNull()) << expected.name;
    EXPECT_STREQ(node.Type(), expected.type) << expected.name;
    EXPECT_EQ(node.GetNode()->m_ByteSize, expected.byteSize) << expected.name;
    EXPECT_EQ(node.GetNode()->m_MetaFlag, expected.metaFlags) << expected.name;
}

inline Bytes BytesOf(std::initializer_list<int> values)
{
    Bytes bytes(kMemTempAlloc);
    for (int value : values)
        bytes.push_back(uint8_t(value));
    return bytes;
}
