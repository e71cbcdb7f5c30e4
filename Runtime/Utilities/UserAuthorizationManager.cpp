/*
 * Keeps the granted device bits and at most one pending request, and reaches operations and the
 * dialog only through the host's callbacks. A request is answered at once if the user's
 * preferences refuse it or its bits are already granted; otherwise its operation stays pending
 * until the reply. Both device bits are granted from the start and never withdrawn here, so only a
 * mode with some other bit gets as far as waiting.
 */
#include "Runtime/Utilities/UserAuthorizationManager.h"

#include "Runtime/Utilities/GlobalPreferences.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

const char* const kAllowWebCamPreference = "AllowWebCam";
const char* const kAllowMicrophonePreference = "AllowMicrophone";

namespace
{
    // Null until the runtime sets it, so each use checks it first.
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

namespace
{
    const int kAllModes = kUserAuthorizationWebCam | kUserAuthorizationMicrophone;
}

UserAuthorizationManager::UserAuthorizationManager()
    : m_AuthorizedModes(kAllModes)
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

// Returns the refused part of mode: 3 with only the webcam refused gives 1. Bits that belong to
// neither device are never reported.
int UserAuthorizationManager::RefusedByTheUser(int mode, bool log)
{
    int refused = 0;
    std::string answers;
    const struct { int bit; const char* what; const char* preference; } kDevices[] = {
        {kUserAuthorizationWebCam, "webcam", kAllowWebCamPreference},
        {kUserAuthorizationMicrophone, "microphone", kAllowMicrophonePreference},
    };
    for (const auto& device : kDevices)
    {
        if ((mode & device.bit) == 0 || GetGlobalBoolPreference(device.preference, true))
            continue;
        refused |= device.bit;
        answers += Format("%s%s refused (global preference \"%s\")", answers.empty() ? "" : ", ", device.what, device.preference);
    }
    if (log && refused != 0)
        LogString(Format("User authorization request %d: %s", mode, answers.c_str()));
    return refused;
}

bool UserAuthorizationManager::HasUserAuthorization(int mode) const
{
    // All requested bits must be granted and none refused; a grant does not override the
    // preference.
    return (m_AuthorizedModes & mode) == mode && RefusedByTheUser(mode, false) == 0;
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    // This check comes first, because a second request would overwrite the modes and the operation
    // of the first.
    if (m_Operation != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return DoneOperation();
    }
    // The user's refusal is the answer, given before the game asked.
    if (RefusedByTheUser(mode, true) != 0 || HasUserAuthorization(mode) || gHost == nullptr)
        return DoneOperation();

    // Set before the operation is made, since the operation counts as done while the manager has
    // no request pending.
    m_RequestedModes = mode;
    m_Operation = gHost->makeOperation(this);
    AsyncOperation* operation = m_Operation;
    gHost->retain(operation); // the caller's reference
    return operation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool)
{
    if (granted)
        m_AuthorizedModes |= m_RequestedModes;
    m_RequestedModes = 0;
    if (m_Operation != nullptr)
    {
        AsyncOperation* operation = m_Operation;
        // Cleared before complete is called, so code resumed by it can start a new request without
        // being turned away. The release comes last, as complete still needs the operation.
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
        // A finished request leaves its dialog standing until the next call here, which destroys
        // it and forgets its ID.
        if (m_DialogInstanceID != 0 && gHost != nullptr)
            gHost->destroyDialog(m_DialogInstanceID);
        m_DialogInstanceID = 0;
        return nullptr;
    }
    return gHost != nullptr ? gHost->dialogBehaviour(m_DialogInstanceID) : nullptr;
}

void UserAuthorizationManager::Reset()
{
    m_AuthorizedModes = kAllModes;
    m_RequestedModes = 0;
    if (m_Operation != nullptr && gHost != nullptr)
        gHost->release(m_Operation);
    // The operation is released but not completed, so nothing waiting on it is resumed from here.
    // The dialog ID stays, which lets GetAuthorizationDialog remove the dialog later.
    m_Operation = nullptr;
}
