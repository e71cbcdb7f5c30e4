#pragma once

// Start-up registration of every engine class: the per-class callback vector that
// RegisterAllClasses fills, and the registration functions of every class.

#include <cstdint>
#include "Runtime/BaseClasses/ClassTable.h"

// Handed to the modules' class registration functions; carries nothing in this player.
struct ClassRegistrationContext {};

typedef void (*ClassCallbackFunction)();

struct RegisterClassCallbackStruct
{
    ClassCallbackFunction registerClass;
    ClassCallbackFunction initializeClass;
    ClassCallbackFunction postInitializeClass;
    ClassCallbackFunction cleanupClass;
};

void RegisterInitializeClassCallback(int classID, ClassCallbackFunction registerClass, ClassCallbackFunction initializeClass,
                                     ClassCallbackFunction postInitializeClass, ClassCallbackFunction cleanupClass);
// The recorded callbacks of a class, or null when it has none.
const RegisterClassCallbackStruct* GetRegisterClassCallbacks(int classID);

void RegisterAllClasses();
// False for a class of the table whose code is not part of this player yet.
bool IsClassCodeBuilt(int classID);
void ValidateRegisteredClassID(ClassRegistrationContext& context, int classID, const char* name);

// Number of bits needed to hold a non-negative value: 0 for 0, 9 for 302.
int bitsRequired(uint32_t value);

#define ORLIM_DECLARE_REGISTER_CLASS(classID, name, base, isAbstract, isSealed, registeredBy, code) void RegisterClass_##name();
ORLIM_CLASS_TABLE(ORLIM_DECLARE_REGISTER_CLASS)
#undef ORLIM_DECLARE_REGISTER_CLASS
