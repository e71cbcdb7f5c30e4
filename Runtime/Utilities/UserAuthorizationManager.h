#pragma once

// Which of the webcam and the microphone scripts may use, and the one request for
// permission that may be pending. Nothing is granted at start: a request is
// answered from the player's own global preferences, and the answer is logged.

class AsyncOperation;
class Object;

enum UserAuthorizationMode
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2,
};

// The global preferences that answer requests: "yes" grants, anything else refuses.
extern const char* const kAllowWebCamPreference;
extern const char* const kAllowMicrophonePreference;

class UserAuthorizationManager
{
public:
    UserAuthorizationManager();
    ~UserAuthorizationManager();

    // An operation to wait on; the caller owns one reference.
    AsyncOperation* RequestUserAuthorization(int mode);
    void ReplyToUserAuthorizationRequest(bool granted, bool remember);
    bool HasUserAuthorization(int mode) const { return (m_AuthorizedModes & mode) == mode; }
    int GetUserAuthorizationRequestMode() const { return m_RequestedModes; }
    // The dialog's script behaviour while a request is pending; null otherwise.
    Object* GetAuthorizationDialog();
    void Reset();

private:
    void AnswerFromGlobalPreferences();

    int m_AuthorizedModes;
    int m_RequestedModes;
    AsyncOperation* m_Operation;
    int m_DialogInstanceID;
};

UserAuthorizationManager& GetUserAuthorizationManager();
