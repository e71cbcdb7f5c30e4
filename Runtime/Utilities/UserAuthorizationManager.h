#pragma once

// Which of the webcam and the microphone scripts may use, and the one request for
// permission that may be pending. The standalone player grants both from the start; a
// user who does not want games to use a device says "no" in the player's own global
// preferences, which withholds it from every game (a request for it is answered at once,
// refused, and the answer logged). The system's own device permissions still apply.

class AsyncOperation;
class Object;

enum UserAuthorizationMode
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2,
};

// The global preferences through which the user refuses a device: "no" refuses.
extern const char* const kAllowWebCamPreference;
extern const char* const kAllowMicrophonePreference;

class UserAuthorizationManager;

// The operation a script waits on is an asynchronous operation and the dialog is a game
// object: both are the player runtime's, above the foundation. The runtime sets this
// host at start-up and clears it at clean-up; without one no operation is made and no
// dialog is shown.
struct UserAuthorizationHost
{
    // A new operation holding one reference: done once the manager has no request
    // pending, or done at once when there is no manager.
    AsyncOperation* (*makeOperation)(const UserAuthorizationManager* manager);
    void (*retain)(AsyncOperation* operation);
    void (*release)(AsyncOperation* operation);
    // Resumes what waits on the operation.
    void (*complete)(AsyncOperation* operation);
    // The dialog's script behaviour, or null; the dialog object is made again, with its
    // new instance ID stored, when the one of this instance ID is gone.
    Object* (*dialogBehaviour)(int& dialogInstanceID);
    // Destroys the dialog object of this instance ID when it still exists.
    void (*destroyDialog)(int dialogInstanceID);
};
void SetUserAuthorizationHost(const UserAuthorizationHost* host);

class UserAuthorizationManager
{
public:
    UserAuthorizationManager();
    ~UserAuthorizationManager();

    // An operation to wait on; the caller owns one reference.
    AsyncOperation* RequestUserAuthorization(int mode);
    void ReplyToUserAuthorizationRequest(bool granted, bool remember);
    bool HasUserAuthorization(int mode) const;
    int GetUserAuthorizationRequestMode() const { return m_RequestedModes; }
    // The dialog's script behaviour while a request is pending; null otherwise.
    Object* GetAuthorizationDialog();
    void Reset();

private:
    // The bits of the mode the user refused; the refusals are logged when asked to.
    static int RefusedByTheUser(int mode, bool log);

    int m_AuthorizedModes;
    int m_RequestedModes;
    AsyncOperation* m_Operation;
    int m_DialogInstanceID;
};

UserAuthorizationManager& GetUserAuthorizationManager();
