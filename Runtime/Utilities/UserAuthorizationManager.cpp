#include "Runtime/Utilities/UserAuthorizationManager.h"

#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kAllowWebCamPreference = "AllowWebCam";
const char* const kAllowMicrophonePreference = "AllowMicrophone";

namespace
{
    const UserAuthorizationHost* gHost = nullptr;
    UserAuthorizationManager gUserAuthorizationManager;

    // An operation that is done at once: another request is pending, or nothing needs asking.
    AsyncOperation* DoneOperation() { return gHost != nullptr ? gHost->makeOperation(nullptr) : nullptr; }
}

void SetUserAuthorizationHost(const UserAuthorizationHost* host)
{
    gHost = host;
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
    if (m_Operation != nullptr && gHost != nullptr)
        gHost->release(m_Operation);
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_Operation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return DoneOperation();
    }
    if (HasUserAuthorization(mode) || gHost == nullptr)
        return DoneOperation();

    m_RequestedModes = mode;
    m_Operation = gHost->makeOperation(this);
    AsyncOperation* operation = m_Operation;
    gHost->retain(operation); // the caller's reference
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
        if (gHost != nullptr)
        {
            gHost->complete(operation);
            gHost->release(operation);
        }
    }
}

Object* UserAuthorizationManager::GetAuthorizationDialog()
{
    if (m_RequestedModes == 0)
    {
        if (m_DialogInstanceID != 0 && gHost != nullptr)
            gHost->destroyDialog(m_DialogInstanceID);
        m_DialogInstanceID = 0;
        return nullptr;
    }
    return gHost != nullptr ? gHost->dialogBehaviour(m_DialogInstanceID) : nullptr;
}

void UserAuthorizationManager::Reset()
{
    m_AuthorizedModes = 0;
    m_RequestedModes = 0;
    if (m_Operation != nullptr && gHost != nullptr)
        gHost->release(m_Operation);
    m_Operation = nullptr;
}
