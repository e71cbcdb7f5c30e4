// The notification services of a player without any: a notification scheduled, shown or
// registered for is never received, and the records stay empty whatever is set on them.
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/Input/NotificationServices.h"

// The setters, schedule calls and registrations all run before the first check, so the empty
// results below come after real attempts to fill the records.
TEST(NotificationServices, WhatIsScheduledOrRegisteredForIsNeverReceived)
{
    iPhoneLocalNotification notification;
    notification.SetFireDate(1000.0);
    notification.SetAlertBody("Come back");
    notification.SetHasAction(true);
    notification.SetApplicationIconBadgeNumber(3);
    notification.SetSoundName("chime");
    notification.Schedule();
    notification.PresentNow();
    RegisterForNotifications(7);
    iPhoneRemoteNotification::Register(7);

    // Copying after the setters and Schedule shows that a copy carries nothing over either. The
    // loop holds pointers, so it checks these two objects themselves and not further copies.
    const iPhoneLocalNotification copy = notification;
    for (const iPhoneLocalNotification* record : std::initializer_list<const iPhoneLocalNotification*>{ &notification, &copy })
    {
        EXPECT_EQ(record->GetHandle(), nullptr);
        EXPECT_EQ(record->GetFireDate(), 0.0);
        EXPECT_EQ(record->GetAlertBody(), "");
        EXPECT_FALSE(record->GetHasAction());
        EXPECT_EQ(record->GetApplicationIconBadgeNumber(), 0);
        EXPECT_EQ(record->GetSoundName(), "");
        EXPECT_EQ(record->GetUserInfo(), nullptr);
    }
    EXPECT_TRUE(iPhoneLocalNotification::GetScheduled().empty());
    EXPECT_EQ(GetLocalNotificationCount(), 0);
    // Index 0 is already past the end of an empty list, and the answer is a null pointer.
    EXPECT_EQ(CopyLocalNotification(0), nullptr);
    EXPECT_EQ(GetRemoteNotificationCount(), 0);
    EXPECT_EQ(CopyRemoteNotification(0), nullptr);
    EXPECT_EQ(GetEnabledNotificationTypes(), 0);

    // Four bytes and an error text go in, yet the length reads 0 and both pointers read null, so
    // callers must handle null here.
    const unsigned char token[4] = { 1, 2, 3, 4 };
    iPhoneRemoteNotification::SetDeviceToken(token, 4);
    iPhoneRemoteNotification::SetError("no service");
    EXPECT_EQ(iPhoneRemoteNotification::GetDeviceTokenLength(), 0);
    EXPECT_EQ(iPhoneRemoteNotification::GetDeviceToken(), nullptr);
    EXPECT_EQ(iPhoneRemoteNotification::GetError(), nullptr);
    EXPECT_EQ(iPhoneRemoteNotification::GetEnabledTypes(), 0);
    const iPhoneRemoteNotification remote;
    EXPECT_EQ(remote.GetAlertBody(), "");
    EXPECT_FALSE(remote.GetHasAction());
    EXPECT_EQ(remote.GetApplicationIconBadgeNumber(), 0);
    EXPECT_EQ(remote.GetSoundName(), "");
    EXPECT_EQ(remote.GetUserInfo(), nullptr);

    // Cancelling, clearing and unregistering run here with nothing pending; the count must still
    // be 0 afterwards.
    iPhoneLocalNotification::CancelAll();
    ClearLocalNotifications();
    ClearRemoteNotifications();
    iPhoneRemoteNotification::Unregister();
    EXPECT_EQ(GetLocalNotificationCount(), 0);
}
