#pragma once

// Declarations every engine class shares: creation modes, awake modes and the
// macros that give a class its identity in the class registry.

#include "Runtime/Allocator/MemoryMacros.h"

enum ObjectCreationMode
{
    kObjectCreateRegisterLocked = 0,    // entered in the ID map under the creation lock
    kObjectCreateDeferRegistration = 1, // loading thread: the persistent manager registers it later
    kObjectCreateRegisterUnlocked = 2,  // entered without the lock; the caller holds it
};

// Any integer: callers add flags of their own (16: no play on awake, 0x20: upload done).
enum AwakeFromLoadMode : int
{
    kAwakeFromLoadQueueMode = -1, // the awake queue's own mode applies
    kDefaultAwakeFromLoad = 0,
    kInstantiateOrCreateFromCodeAwakeFromLoad = 4,
    kActivateAwakeFromLoad = 8,
};

class Object;
typedef Object* (*ObjectFactoryFunction)(MemLabelId label, ObjectCreationMode mode);

// Identity of a registered class. Goes in the class body; the matching
// ORLIM_IMPLEMENT_OBJECT_CLASS goes in its .cpp.
#define ORLIM_DECLARE_OBJECT_CLASS(klass, superKlass, classID)                          \
public:                                                                                 \
    typedef superKlass Super;                                                           \
    enum { kClassID = classID };                                                        \
    static int GetClassIDStatic() { return classID; }                                   \
    static const char* GetClassStringStatic() { return #klass; }                        \
    static Object* PRODUCE(MemLabelId label, ObjectCreationMode mode);                  \
    static void RegisterClass();                                                        \
    int GetClassIDVirtualInternal() const override { return classID; }                  \
private:

// Defines PRODUCE and RegisterClass. RegisterClass registers the base chain first,
// so every record's base is known by the time the class itself is entered.
#define ORLIM_IMPLEMENT_OBJECT_CLASS_INTERNAL(klass, isAbstract, isSealed, produceBody) \
    Object* klass::PRODUCE(MemLabelId label, ObjectCreationMode mode) { produceBody }   \
    void klass::RegisterClass()                                                         \
    {                                                                                   \
        if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)                \
            Super::RegisterClass();                                                     \
        Object::RegisterClass(klass::GetClassIDStatic(), Super::GetClassIDStatic(),     \
                              klass::GetClassStringStatic(), sizeof(klass),             \
                              &klass::PRODUCE, isAbstract, isSealed);                   \
    }

#define ORLIM_IMPLEMENT_OBJECT_CLASS(klass, isSealed) \
    ORLIM_IMPLEMENT_OBJECT_CLASS_INTERNAL(klass, false, isSealed, return ORLIM_NEW(klass, label)(label, mode);)

#define ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(klass) \
    ORLIM_IMPLEMENT_OBJECT_CLASS_INTERNAL(klass, true, false, (void)label; (void)mode; return nullptr;)
