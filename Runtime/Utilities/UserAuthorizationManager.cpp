#include "Runtime/Utilities/UserAuthorizationManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/GOCreation.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kAllowWebCamPreference = "AllowWebCam";
const char* const kAllowMicrophonePreference = "AllowMicrophone";

namespace
{
    class UserAuthorizationManagerOperation : public AsyncOperation
    {
    public:
        explicit UserAuthorizationManagerOperation(UserAuthorizationManager& manager) : m_Manager(manager) {}
        bool IsDone() override { return m_Manager.GetUserAuthorizationRequestMode() == 0; }
        float GetProgress() override { return 0.0f; }

    private:
        UserAuthorizationManager& m_Manager;
    };

    class UserAuthorizationManagerErrorOperation : public AsyncOperation
    {
    public:
        bool IsDone() override { return true; }
        float GetProgress() override { return 0.0f; }
    };

    enum { kScriptBehaviourClassID = 114, kHideInHierarchy = 1 };

    UserAuthorizationManager gUserAuthorizationManager;
}

UserAuthorizationManager& GetUserAuthorizationManager()
{
    return gUserAuthorizationManager;
}

// Nothing is granted before it is asked for.
UserAuthorizationManager::UserAuthorizationManager()
    : m_AuthorizedModes(0)
    , m_RequestedModes(0)
    , m_Operation(nullptr)
    , m_DialogInstanceID(0)
{
}

UserAuthorizationManager::~UserAuthorizationManager()
{
    if (m_Operation != nullptr)
        m_Operation->Release();
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_Operation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return ORLIM_NEW(UserAuthorizationManagerErrorOperation, kMemSerialization)();
    }
    if (HasUserAuthorization(mode))
        return ORLIM_NEW(UserAuthorizationManagerErrorOperation, kMemSerialization)();

    m_RequestedModes = mode;
    m_Operation = ORLIM_NEW(UserAuthorizationManagerOperation, kMemSerialization)(*this);
    AsyncOperation* operation = m_Operation;
    operation->Retain(); // the caller's reference
    AnswerFromGlobalPreferences();
    return operation;
}

// The player shows no dialog of its own: the user's answer is the player's global
// preference, given once for every game.
void UserAuthorizationManager::AnswerFromGlobalPreferences()
{
    const int mode = m_RequestedModes;
    bool granted = true;
    std::string answers;
    const struct { int bit; const char* what; const char* preference; } kDevices[] = {
        {kUserAuthorizationWebCam, "webcam", kAllowWebCamPreference},
        {kUserAuthorizationMicrophone, "microphone", kAllowMicrophonePreference},
    };
    for (const auto& device : kDevices)
    {
        if ((mode & device.bit) == 0 || (m_AuthorizedModes & device.bit) != 0)
            continue;
        const bool allowed = GetGlobalBoolPreference(device.preference, false);
        granted = granted && allowed;
        answers += Format("%s%s %s (global preference \"%s\")", answers.empty() ? "" : ", ", device.what, allowed ? "granted" : "refused", device.preference);
    }
    LogString(Format("User authorization request %d: %s", mode, answers.c_str()));
    ReplyToUserAuthorizationRequest(granted, false);
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool)
{
    if (granted)
        m_AuthorizedModes |= m_RequestedModes;
    m_RequestedModes = 0;
    if (m_Operation != nullptr)
    {
        AsyncOperation* operation = m_Operation;
        m_Operation = nullptr;
        operation->InvokeCoroutine();
        operation->Release();
    }
}

Object* UserAuthorizationManager::GetAuthorizationDialog()
{
    Object* dialog = m_DialogInstanceID != 0 ? Object::IDToPointer(m_DialogInstanceID) : nullptr;
    if (m_RequestedModes == 0)
    {
        if (dialog != nullptr)
            DestroyObjectHighLevel(dialog);
        m_DialogInstanceID = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        Orlim::GameObject& created = CreateGameObject("", "Transform", nullptr);
        created.SetHideFlags(kHideInHierarchy);
        m_DialogInstanceID = created.GetInstanceID();
        dialog = &created;
    }
    // The dialog's script comes from the game's side; without it there is no behaviour.
    return static_cast<Orlim::GameObject*>(dialog)->QueryComponentExactTypeImplementation(kScriptBehaviourClassID);
}

void UserAuthorizationManager::Reset()
{
    m_AuthorizedModes = 0;
    m_RequestedModes = 0;
    if (m_Operation != nullptr)
        m_Operation->Release();
    m_Operation = nullptr;
}
