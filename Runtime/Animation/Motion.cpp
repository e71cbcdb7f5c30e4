/*
 * Keeps a motion's links to its users: they are added here, messages are sent along them, and
 * cleanup drops them.
 */
#include "Runtime/Animation/Motion.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

ORLIM_IMPLEMENT_ABSTRACT_OBJECT_CLASS(Motion)

Motion::Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_ObjectUsers(this, kMemDynamicArray)
{
}

void Motion::AddSelfToDependencies(UserList& dependencies)
{
    dependencies.AddUser(m_ObjectUsers);
}

void Motion::MainThreadCleanup()
{
    // The links are dropped before the base class cleans up, while this object is still whole.
    m_ObjectUsers.Clear();
    Super::MainThreadCleanup();
}

void Motion::NotifyObjectUsers(const MessageIdentifier& message)
{
    m_ObjectUsers.SendMessage(message);
}

void Motion::AddObjectUser(UserList& user)
{
    m_ObjectUsers.AddUser(user);
}

void RegisterClass_Motion()
{
    RegisterInitializeClassCallback(Motion::GetClassIDStatic(), &Motion::RegisterClass, nullptr, nullptr, nullptr);
}
