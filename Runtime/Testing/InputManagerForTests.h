#pragma once

// An input manager in its manager slot for the length of a test, for programs whose
// other tests need no object model. The class registry is brought up once, unless the
// program has it up already.

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AllocatorLabels.h"

class ScopedInputManager
{
public:
    ScopedInputManager()
    {
        static const bool s_Registered = [] {
            // A program that brought its object model up already has the classes: a second
            // registration is an error. The records cannot be asked before there are any.
            if (GetRegisterClassCallbacks(InputManager::GetClassIDStatic()) == nullptr)
            {
                RegisterAllClasses();
                Object::InitializeAllClasses();
            }
            InputManager::InitializeClass();
            return true;
        }();
        (void)s_Registered;
        m_Input = static_cast<InputManager*>(Object::Produce(InputManager::GetClassIDStatic(), 0, kMemManager, kObjectCreateRegisterLocked));
        SetManagerPtrInContext(kInputManagerSlot, m_Input);
    }
    ~ScopedInputManager()
    {
        SetManagerPtrInContext(kInputManagerSlot, nullptr);
        DestroySingleObject(m_Input);
    }
    InputManager* Get() const { return m_Input; }

private:
    ScopedInputManager(const ScopedInputManager&) = delete;
    ScopedInputManager& operator=(const ScopedInputManager&) = delete;
    InputManager* m_Input;
};
