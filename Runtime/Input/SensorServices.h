/*
 * Declares free functions for sensors, many of them taking a device index, and, in a namespace of
 * their own, functions and records for location and heading. The last location is returned by
 * value, the last heading by const reference.
 */
#pragma once

// The mobile sensors and location services the script API reaches. This player
// runs on machines without them: every answer is the inert one.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct AccelerationEvent
{
    Vector3f acceleration;
    float deltaTime;
};

int GetOrientation();
int GetAccelerationCount();
// Leaves the record untouched: there are no acceleration events.
void GetAcceleration(int index, AccelerationEvent& event);
// Told apart from the overload above by its single argument: this one returns a vector, the other
// takes a caller's record.
Vector3f GetAcceleration(int device);
Vector3f GetRotation(int device);
Vector3f GetPosition(int device);
Vector3f GetGravity(int device);
Vector3f GetUserAcceleration(int device);
Vector3f GetGyroRotationRate(int device);
Vector3f GetGyroRotationRateUnbiased(int device);
Quaternionf GetAttitude(int device);
bool IsGyroAvailable();
bool IsGyroEnabled(int device);
void SetGyroEnabled(int device, bool enabled);
float GetGyroUpdateInterval(int device);
void SetGyroUpdateInterval(int device, float interval);
int GetGyro();
bool IsCompensatingSensors();
void SetCompensatingSensors(bool compensate);
void SetActuator(int actuator, float value);

namespace LocationService
{
    // An aggregate that GetLastLocation() fills by position, five floats and then the double:
    // reordering the fields changes which value lands where.
    struct LocationInfo
    {
        float latitude;
        float longitude;
        float altitude;
        float horizontalAccuracy;
        float verticalAccuracy;
        double timestamp;
    };

    struct HeadingInfo
    {
        float magneticHeading;
        float trueHeading;
        float headingAccuracy;
        Vector3f raw;
        double timestamp;
    };

    // GetLocationStatus() answers 0, so a comparison with this value fails.
    enum { kLocationServiceRunning = 2 };

    LocationInfo GetLastLocation();
    int GetLocationStatus();
    int GetHeadingStatus();
    bool IsServiceEnabledByUser();
    bool IsHeadingUpdatesEnabled();
    bool IsHeadingAvailable();
    // The record behind the reference is a static one, so the reference stays valid after the
    // call.
    const HeadingInfo& GetLastHeading();
    void StartUpdatingLocation();
    void StopUpdatingLocation();
    void SetDesiredAccuracy(float metres);
    void SetDistanceFilter(float metres);
    void SetHeadingUpdatesEnabled(bool enabled);
}
