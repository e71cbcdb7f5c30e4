/*
 * Answers the sensor and location queries with constants and ignores what the setters are given.
 * Turning a service on therefore does not change a later answer: after SetGyroEnabled(0, true),
 * IsGyroEnabled(0) is still false.
 */
#include "Runtime/Input/SensorServices.h"

int GetOrientation() { return 0; }
int GetAccelerationCount() { return 0; }
void GetAcceleration(int, AccelerationEvent&) {}
Vector3f GetAcceleration(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetRotation(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetPosition(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGravity(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetUserAcceleration(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroRotationRate(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
Vector3f GetGyroRotationRateUnbiased(int) { return Vector3f(0.0f, 0.0f, 0.0f); }
// The identity rotation, w being 1: applied to a vector it leaves it unchanged.
Quaternionf GetAttitude(int) { return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f); }
bool IsGyroAvailable() { return false; }
bool IsGyroEnabled(int) { return false; }
void SetGyroEnabled(int, bool) {}
float GetGyroUpdateInterval(int) { return 0.0f; }
void SetGyroUpdateInterval(int, float) {}
int GetGyro() { return 0; }
bool IsCompensatingSensors() { return false; }
void SetCompensatingSensors(bool) {}
void SetActuator(int, float) {}

namespace LocationService
{
    LocationInfo GetLastLocation() { return LocationInfo{ 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0 }; }
    int GetLocationStatus() { return 0; }
    int GetHeadingStatus() { return 0; }
    // True while GetLocationStatus() stays at 0, so this answer alone does not say that locations
    // arrive.
    bool IsServiceEnabledByUser() { return true; }
    bool IsHeadingUpdatesEnabled() { return false; }
    bool IsHeadingAvailable() { return false; }
    const HeadingInfo& GetLastHeading()
    {
        // Static because the function returns a reference: an automatic local would be gone on
        // return. It is shared by all calls.
        static const HeadingInfo s_LastHeading = { 0.0f, 0.0f, 0.0f, Vector3f(0.0f, 0.0f, 0.0f), 0.0 };
        return s_LastHeading;
    }
    void StartUpdatingLocation() {}
    void StopUpdatingLocation() {}
    void SetDesiredAccuracy(float) {}
    void SetDistanceFilter(float) {}
    void SetHeadingUpdatesEnabled(bool) {}
}
