#pragma once

// Turns raw touch events (pointer id, position, phase, time) into the per-frame touch
// list that scripts read: compact finger ids, phases kept across frames, deltas, tap
// counts, and finished touches kept a little while for tap counting. Main thread only.

#include <cstdint>
#include "Runtime/Math/Vector2.h"

struct Touch
{
    int32_t fingerId;
    Vector2f position;
    Vector2f startPosition;
    Vector2f positionDelta;
    float timeDelta;
    uint32_t tapCount;
    int32_t phase;
};

class TouchPhaseEmulation
{
public:
    enum TouchPhase { kTouchBegan = 0, kTouchMoved = 1, kTouchStationary = 2, kTouchEnded = 3, kTouchCanceled = 4 };
    enum { kMaxTouchCount = 32 };

    struct TouchImpl : Touch
    {
        int64_t timestamp;
        int32_t pointerId;
        uint64_t updateFrame;
        uint64_t beganFrame;
        int32_t pendingPhase;

        bool IsEmpty() const { return fingerId == -1; }
        bool IsFinished() const { return phase == kTouchEnded || phase == kTouchCanceled; }
        bool IsPendingFinished() const { return pendingPhase == kTouchEnded || pendingPhase == kTouchCanceled; }
        bool isMultitap(int64_t time, const Vector2f& at, float dotsPerInch) const;
        void Clear();
    };

    TouchPhaseEmulation(float dotsPerInch, bool singleTouchOnly);
    virtual ~TouchPhaseEmulation();

    void InitTouches();
    // timeUnit: timestamp ticks per second.
    void AddTouchEvent(int pointerId, float x, float y, TouchPhase phase, int64_t timestamp, int64_t timeUnit);
    void DispatchTouchEvent(int pointerId, const Vector2f& position, TouchPhase phase, int64_t microseconds, uint64_t frame);
    void PreprocessTouches();
    void PostprocessTouches();
    void UpdateActiveTouches();
    void FreeExpiredTouches(uint64_t frame, int64_t microseconds);

    int GetTouchCount() const;
    int GetActiveTouchCount() const;
    bool GetTouch(int index, Touch& touch) const;
    bool IsMultiTouchEnabled() const { return !m_SingleTouchOnly && m_MultiTouchEnabled; }
    void SetMultiTouchEnabled(bool enabled);
    bool GetMousePresent() const { return true; }
    uint32_t CalculateTapCount(int64_t microseconds, const Vector2f& position) const;
    uint64_t GetFrame() const { return m_Frame; }

private:
    void ExpireOld(TouchImpl& touch);
    TouchImpl* AllocateNew();
    int CompactFingerID(int fingerId);
    int FindByPointerId(TouchImpl** found, int pointerId);
    bool IsExistingTouch(int pointerId) const;
    void DiscardRedundantTouches();

    TouchImpl* m_Touches;
    uint32_t m_FingerIdMask;
    uint64_t m_Frame;
    float m_DotsPerInch;
    bool m_MultiTouchEnabled;
    bool m_SingleTouchOnly;
};
