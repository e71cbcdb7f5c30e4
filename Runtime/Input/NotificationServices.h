/*
 * Declares two notification records, whose methods are defined inline, and the free functions that
 * count, copy and clear them. Setters drop their arguments, so a getter's answer does not depend
 * on an earlier call. The counts of zero pair with the null copies: a loop bounded by a count
 * makes no copy call.
 */
#pragma once

// Local and remote notifications as the script API reaches them. This player has no
// notification service: every record is empty, every answer the inert one, every action
// does nothing.

#include <string>
#include <vector>

class iPhoneLocalNotification
{
public:
    // Copying takes over the handle pointer as it is, and destruction frees nothing: the class
    // owns no memory.
    iPhoneLocalNotification() = default;
    iPhoneLocalNotification(const iPhoneLocalNotification&) = default;
    iPhoneLocalNotification& operator=(const iPhoneLocalNotification&) = default;
    ~iPhoneLocalNotification() = default;

    // SetFireDate(5.0) followed by GetFireDate() gives 0.0: values are not kept, so a caller
    // cannot use the record as storage.
    double GetFireDate() const { return 0.0; }
    void SetFireDate(double) {}
    std::string GetAlertBody() const { return std::string(); }
    void SetAlertBody(const std::string&) {}
    bool GetHasAction() const { return false; }
    void SetHasAction(bool) {}
    int GetApplicationIconBadgeNumber() const { return 0; }
    void SetApplicationIconBadgeNumber(int) {}
    std::string GetSoundName() const { return std::string(); }
    void SetSoundName(const std::string&) {}
    const void* GetUserInfo() const { return nullptr; }
    void SetUserInfo(const void*) {}

    void Schedule() {}
    void PresentNow() {}
    void Cancel() {}
    static void CancelAll() {}
    static std::vector<iPhoneLocalNotification> GetScheduled() { return std::vector<iPhoneLocalNotification>(); }

    const void* GetHandle() const { return m_Handle; }

private:
    // The system's notification object; there is none here.
    const void* m_Handle = nullptr;
};

class iPhoneRemoteNotification
{
public:
    std::string GetAlertBody() const { return std::string(); }
    bool GetHasAction() const { return false; }
    int GetApplicationIconBadgeNumber() const { return 0; }
    std::string GetSoundName() const { return std::string(); }
    const void* GetUserInfo() const { return nullptr; }

    static void Register(int) {}
    static void Unregister() {}
    static int GetEnabledTypes() { return 0; }
    // Length 0 goes with the null token below, so code that copies this many bytes reads nothing;
    // keep the two answers in step.
    static int GetDeviceTokenLength() { return 0; }
    static const unsigned char* GetDeviceToken() { return nullptr; }
    static void SetDeviceToken(const unsigned char*, int) {}
    static void SetError(const std::string&) {}
    // A null pointer, not an empty string as the text getters give: test it before building a
    // std::string from it.
    static const char* GetError() { return nullptr; }
};

int GetLocalNotificationCount();
// Null: there are no received notifications to copy.
iPhoneLocalNotification* CopyLocalNotification(int index);
int GetRemoteNotificationCount();
iPhoneRemoteNotification* CopyRemoteNotification(int index);
int GetEnabledNotificationTypes();
void ClearLocalNotifications();
void ClearRemoteNotifications();
void RegisterForNotifications(int types);
