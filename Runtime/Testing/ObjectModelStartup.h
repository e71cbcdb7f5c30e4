#pragma once

// The object model brought up the way engine start-up brings it up, for the
// programs that run without the player: tests, benchmarks, content tools, fuzzers.

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"

inline void StartObjectModel()
{
    RegisterAllClasses();
    Object::InitializeAllClasses();
    Orlim::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Orlim::GameObject::InitializeMessageHandlers();
}
