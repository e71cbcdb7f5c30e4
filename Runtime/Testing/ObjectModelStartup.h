#pragma once

// The object model brought up the way engine start-up brings it up, for the
// programs that run without the player: tests, benchmarks, content tools, fuzzers.

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"

// Modules whose classes need them initialised (as engine start-up does, between the
// message identifiers and the classes' initialisation) pass their initialise function.
inline void StartObjectModel(void (*initializeModules)() = nullptr)
{
    // Classes another helper of the program registered already are not registered again:
    // a second registration is an error.
    if (GetRegisterClassCallbacks(Orlim::GameObject::GetClassIDStatic()) == nullptr)
    {
        RegisterAllClasses();
        Object::InitializeAllClasses();
    }
    Orlim::GameObject::InitializeMessageIdentifiers();
    if (initializeModules != nullptr)
        initializeModules();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Orlim::GameObject::InitializeMessageHandlers();
}
