/*
 * Fills a table of plain functions and hands it to the authorization manager at runtime
 * initialization, taking it back at clean-up. Through that table the manager makes, retains,
 * completes and releases the operation, and finds or destroys the dialog. The dialog is known by
 * its instance ID alone, so each use looks it up again.
 */
#include "Runtime/Utilities/UserAuthorizationManager.h"

// What a user authorization request needs of the player: the operation a script
// waits on, and the hidden game object its dialog script runs on.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
    class UserAuthorizationManagerOperation : public AsyncOperation
    {
    public:
        explicit UserAuthorizationManagerOperation(const UserAuthorizationManager& manager) : m_Manager(manager) {}
        // No result is stored: every poll asks the manager, and the operation is done as soon as
        // the request mode reads 0.
        bool IsDone() override { return m_Manager.GetUserAuthorizationRequestMode() == 0; }
        float GetProgress() override { return 0.0f; }

    private:
        // A reference, not a copy, so the manager must outlive every operation made from it.
        const UserAuthorizationManager& m_Manager;
    };

    // Used when there is no manager to ask. It is done at the first poll, so a script waiting on
    // it goes straight on.
    class UserAuthorizationManagerErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.0f; }
    };

    enum { kScriptBehaviourClassID = 114, kHideInHierarchy = 1 };

    AsyncOperation* MakeAuthorizationOperation(const UserAuthorizationManager* manager)
    {
        if (manager == nullptr)
            return ORLIM_NEW(UserAuthorizationManagerErrorOperation, kMemSerialization)();
        return ORLIM_NEW(UserAuthorizationManagerOperation, kMemSerialization)(*manager);
    }

    void RetainAuthorizationOperation(AsyncOperation* operation) { operation->Retain(); }
    void ReleaseAuthorizationOperation(AsyncOperation* operation) { operation->Release(); }
    void CompleteAuthorizationOperation(AsyncOperation* operation) { operation->InvokeCoroutine(); }

    Object* AuthorizationDialogBehaviour(int& dialogInstanceID)
    {
        // An ID of 0 means no dialog yet. A non-zero ID whose object is gone also gives null, so
        // both cases create a new object and write its ID back for the next call.
        Object* dialog = dialogInstanceID != 0 ? Object::IDToPointer(dialogInstanceID) : nullptr;
        if (dialog == nullptr)
        {
            Orlim::GameObject& created = CreateGameObject("", "Transform", nullptr);
            created.SetHideFlags(kHideInHierarchy);
            dialogInstanceID = created.GetInstanceID();
            dialog = &created;
        }
        // The dialog's script comes from the game's side; without it there is no behaviour.
        return static_cast<Orlim::GameObject*>(dialog)->QueryComponentExactTypeImplementation(kScriptBehaviourClassID);
    }

    void DestroyAuthorizationDialog(int dialogInstanceID)
    {
        if (Object* dialog = Object::IDToPointer(dialogInstanceID))
            DestroyObjectHighLevel(dialog);
    }

    // Filled by position, so the entries must stay in the order of the host's fields.
    const UserAuthorizationHost kPlayerAuthorizationHost = {
        &MakeAuthorizationOperation, &RetainAuthorizationOperation, &ReleaseAuthorizationOperation,
        &CompleteAuthorizationOperation, &AuthorizationDialogBehaviour, &DestroyAuthorizationDialog,
    };

    void InstallUserAuthorizationHost(void*) { SetUserAuthorizationHost(&kPlayerAuthorizationHost); }
    void RemoveUserAuthorizationHost(void*) { SetUserAuthorizationHost(nullptr); }
    RegisterRuntimeInitializeAndCleanup s_UserAuthorizationHostCallbacks(InstallUserAuthorizationHost, RemoveUserAuthorizationHost, 0);
}
