/*
 * Gives the notification functions their bodies: counts of zero, null copies and empty actions,
 * with no state kept between calls.
 */
#include "Runtime/Input/NotificationServices.h"

int GetLocalNotificationCount() { return 0; }
iPhoneLocalNotification* CopyLocalNotification(int) { return nullptr; }
int GetRemoteNotificationCount() { return 0; }
iPhoneRemoteNotification* CopyRemoteNotification(int) { return nullptr; }
int GetEnabledNotificationTypes() { return 0; }
void ClearLocalNotifications() {}
void ClearRemoteNotifications() {}
void RegisterForNotifications(int) {}
