/*
 * Turns raw pointer events into touches with finger ids and phases, kept in a fixed table of
 * slots. Within a frame, AddTouchEvent changes the slots at once, PreprocessTouches drops
 * superseded taps, GetTouch reads the slots stamped with the current frame, and PostprocessTouches
 * opens the next frame and settles the phases; the order matters. A finished touch keeps its slot
 * for a while so that a following tap can be counted, and a bit mask records which finger ids are
 * taken.
 */
#include "Runtime/Input/TouchPhaseEmulation.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/AllocatorLabels.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
    // Same length as kMultitapTime, so a finished touch's slot lasts as long as another tap can
    // still build on it.
    const int64_t kTouchLifetime = 150000;
    const int64_t kMultitapTime = 150000;
    const float kMultitapRadiusCm = 0.4f;
    const float kMovedThreshold = 0.5f;

    float SquaredLength(const Vector2f& v) { return v.x * v.x + v.y * v.y; }

    // Worked out once from the first density asked for: the player has one screen.
    float MultitapRadiusSquared(float dotsPerInch)
    {
        static const float s_Radius = dotsPerInch * kMultitapRadiusCm / 2.54f;
        static const float s_RadiusSquared = s_Radius * s_Radius;
        return s_RadiusSquared;
    }
}

void TouchPhaseEmulation::TouchImpl::Clear()
{
    fingerId = -1;
    position = startPosition = positionDelta = Vector2f(0.0f, 0.0f);
    timeDelta = 0.0f;
    tapCount = 0;
    phase = kTouchCanceled;
    timestamp = 0;
    pointerId = -1;
    updateFrame = 0;
    beganFrame = 0;
    pendingPhase = 0;
}

// The time is measured from the touch's last event, for a finished touch its end, to the new
// press. Both comparisons are strict: 149999 us passes, 150000 does not.
bool TouchPhaseEmulation::TouchImpl::isMultitap(int64_t time, const Vector2f& at, float dotsPerInch) const
{
    const Vector2f d(position.x - at.x, position.y - at.y);
    return time - timestamp < kMultitapTime && SquaredLength(d) < MultitapRadiusSquared(dotsPerInch);
}

TouchPhaseEmulation::TouchPhaseEmulation(float dotsPerInch, bool singleTouchOnly)
    : m_Touches(static_cast<TouchImpl*>(ORLIM_MALLOC(kMemInput, sizeof(TouchImpl) * kMaxTouchCount)))
    , m_FingerIdMask(0)
    , m_Frame(1)
    , m_DotsPerInch(dotsPerInch)
    , m_MultiTouchEnabled(!singleTouchOnly)
    , m_SingleTouchOnly(singleTouchOnly)
{
    // The slots are raw memory from the allocator with no constructor run, so InitTouches has to
    // set their fields before first use.
    InitTouches();
}

TouchPhaseEmulation::~TouchPhaseEmulation()
{
    ORLIM_FREE(kMemInput, m_Touches);
}

void TouchPhaseEmulation::InitTouches()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
        m_Touches[i].Clear();
    m_FingerIdMask = 0;
    m_Frame = 1;
}

void TouchPhaseEmulation::SetMultiTouchEnabled(bool enabled)
{
    if (!m_SingleTouchOnly)
        m_MultiTouchEnabled = enabled;
}

void TouchPhaseEmulation::AddTouchEvent(int pointerId, float x, float y, TouchPhase phase, int64_t timestamp, int64_t timeUnit)
{
    if (!m_MultiTouchEnabled && pointerId > 0)
        return;
    if (timeUnit <= 0)
        return;
    int64_t microseconds;
    if (timeUnit > 1000000)
        microseconds = timestamp / (timeUnit / 1000000);
    else
        microseconds = timestamp * (1000000 / timeUnit);
    DispatchTouchEvent(pointerId, Vector2f(x, y), phase, microseconds, m_Frame);
}

void TouchPhaseEmulation::FreeExpiredTouches(uint64_t frame, int64_t microseconds)
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        // Age is judged by the stamp of the incoming event, so without events nothing expires. The
        // frame check spares a touch that finished in the current frame.
        if (!touch.IsEmpty() && touch.updateFrame < frame && touch.IsFinished() && microseconds - touch.timestamp > kTouchLifetime)
            ExpireOld(touch);
    }
}

void TouchPhaseEmulation::ExpireOld(TouchImpl& touch)
{
    if (touch.IsEmpty())
    {
        ErrorString("Trying to expire empty touch slot!");
        return;
    }
    // The bit must go before Clear, which sets fingerId to -1.
    m_FingerIdMask &= ~(1u << touch.fingerId);
    touch.Clear();
}

// The lowest free id and the first empty slot are chosen separately and need not match. Returns
// null when all 32 ids are taken.
TouchPhaseEmulation::TouchImpl* TouchPhaseEmulation::AllocateNew()
{
    int fingerId = 0;
    while (fingerId < kMaxTouchCount && (m_FingerIdMask & (1u << fingerId)) != 0)
        ++fingerId;
    if (fingerId == kMaxTouchCount)
        return nullptr;
    m_FingerIdMask |= 1u << fingerId;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        if (!touch.IsEmpty())
            continue;
        touch.fingerId = fingerId;
        touch.positionDelta = Vector2f(0.0f, 0.0f);
        touch.timeDelta = 0.0f;
        touch.pendingPhase = 0;
        return &touch;
    }
    return nullptr;
}

// Moves an id down to the lowest free one: with only id 1 taken, 1 becomes 0 and the mask goes
// from 2 to 1. The caller must store the answer, or the mask and the touch disagree.
int TouchPhaseEmulation::CompactFingerID(int fingerId)
{
    for (int lower = 0; lower < fingerId; ++lower)
    {
        if ((m_FingerIdMask & (1u << lower)) != 0)
            continue;
        m_FingerIdMask |= 1u << lower;
        m_FingerIdMask &= ~(1u << fingerId);
        return lower;
    }
    return fingerId;
}

// A pointer can own several slots: finished taps linger next to a live touch. found needs room for
// kMaxTouchCount entries.
int TouchPhaseEmulation::FindByPointerId(TouchImpl** found, int pointerId)
{
    int count = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (m_Touches[i].pointerId == pointerId)
            found[count++] = &m_Touches[i];
    return count;
}

bool TouchPhaseEmulation::IsExistingTouch(int pointerId) const
{
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (m_Touches[i].pointerId == pointerId)
            return true;
    return false;
}

void TouchPhaseEmulation::DispatchTouchEvent(int pointerId, const Vector2f& position, TouchPhase phase, int64_t microseconds, uint64_t frame)
{
    // Runs before the lookup, so an expired tap is neither found nor reused.
    FreeExpiredTouches(m_Frame, microseconds);

    TouchImpl* found[kMaxTouchCount];
    const int count = FindByPointerId(found, pointerId);
    TouchImpl* touch = nullptr;

    if (phase != kTouchBegan)
    {
        // Only the last live touch of the pointer carries on.
        for (int i = 0; i < count; ++i)
        {
            TouchImpl* candidate = found[i];
            if (!candidate->IsEmpty() && (candidate->IsFinished() || candidate->IsPendingFinished()))
                continue;
            // A second beginning without an end leaves two live slots for one pointer; the earlier
            // one in the table goes.
            if (touch != nullptr)
                ExpireOld(*touch);
            touch = candidate;
        }
        if (touch == nullptr || touch->IsEmpty())
            return;
    }
    else
    {
        uint32_t tapCount = 0;
        for (int i = 0; i < count; ++i)
        {
            TouchImpl* candidate = found[i];
            if (candidate->IsEmpty() || !(candidate->IsFinished() || candidate->IsPendingFinished()))
                continue;
            // Only a touch last updated in an earlier frame gives up its slot. One from this frame
            // still has to be read, so the new touch takes another slot.
            if (candidate->updateFrame < m_Frame)
                touch = candidate;
            if (candidate->isMultitap(microseconds, position, m_DotsPerInch))
                tapCount = candidate->tapCount;
        }
        if (touch == nullptr)
            touch = AllocateNew();
        if (touch == nullptr)
            return;
        touch->tapCount = tapCount;
        touch->pointerId = pointerId;
        touch->position = touch->startPosition = position;
        touch->phase = kTouchBegan;
        touch->pendingPhase = 0;
        touch->beganFrame = frame;
        touch->timestamp = microseconds;
        touch->updateFrame = frame;
        // The touch is compared with the position and time just stored in it, so with a positive
        // radius the test passes and the carried count goes up by one: 1 becomes 2, and 0 becomes
        // 1.
        touch->tapCount = touch->isMultitap(microseconds, position, m_DotsPerInch) ? touch->tapCount + 1 : 1;
        touch->fingerId = CompactFingerID(touch->fingerId);
        return;
    }

    if (phase == kTouchEnded || phase == kTouchCanceled)
    {
        // Begun this very frame: it is still seen as begun until the next frame.
        if (touch->beganFrame == frame)
            touch->pendingPhase = phase;
        else
            touch->phase = phase;
        if (phase == kTouchCanceled)
        {
            for (int i = 0; i < kMaxTouchCount; ++i)
            {
                TouchImpl& other = m_Touches[i];
                // A touch that has ended, or is about to, keeps that ending. The others turn
                // canceled at the next frame change.
                if (&other != touch && !other.IsEmpty() && !other.IsFinished() && !other.IsPendingFinished())
                    other.pendingPhase = kTouchCanceled;
            }
        }
    }
    else if (phase == kTouchMoved && touch->phase == kTouchStationary)
    {
        // Only a stationary touch can turn moved, so one begun in this frame still reads as begun.
        const Vector2f d(position.x - touch->position.x, position.y - touch->position.y);
        if (SquaredLength(d) >= kMovedThreshold * kMovedThreshold)
            touch->phase = kTouchMoved;
    }

    // Both deltas are taken against the previous event, so they must be worked out before position
    // and timestamp are overwritten.
    if (SquaredLength(touch->position) > 1e-5f * 1e-5f)
        touch->positionDelta = Vector2f(position.x - touch->position.x, position.y - touch->position.y);
    touch->position = position;
    if (touch->timestamp != 0)
        touch->timeDelta = static_cast<float>(microseconds - touch->timestamp) / 1000000.0f;
    touch->timestamp = microseconds;
    touch->updateFrame = frame;
}

// Handles down, up, down of one pointer in a single frame. The first tap has count 1 and a pending
// end, the second has its own slot and count 2. The first is expired, and the reader sees one
// touch with count 2.
void TouchPhaseEmulation::DiscardRedundantTouches()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& tap = m_Touches[i];
        if (tap.IsEmpty() || tap.beganFrame != m_Frame || tap.updateFrame != m_Frame || !tap.IsPendingFinished() || tap.IsFinished())
            continue;
        TouchImpl* later = nullptr;
        for (int j = 0; j < kMaxTouchCount && later == nullptr; ++j)
        {
            TouchImpl& other = m_Touches[j];
            if (j == i || other.IsEmpty() || other.beganFrame != m_Frame || other.updateFrame != m_Frame)
                continue;
            if (other.pointerId == tap.pointerId && other.tapCount > tap.tapCount && !other.IsFinished()
                && tap.isMultitap(other.timestamp, other.position, m_DotsPerInch))
                later = &other;
        }
        if (later != nullptr)
        {
            tap.pendingPhase = 0;
            // Expiring first frees the tap's id, so the surviving touch can take it over.
            ExpireOld(tap);
            later->fingerId = CompactFingerID(later->fingerId);
        }
        else
            tap.fingerId = CompactFingerID(tap.fingerId);
    }
}

void TouchPhaseEmulation::PreprocessTouches()
{
    DiscardRedundantTouches();
}

void TouchPhaseEmulation::PostprocessTouches()
{
    // The number goes up first, because UpdateActiveTouches stamps live touches with the new
    // frame.
    ++m_Frame;
    UpdateActiveTouches();
}

void TouchPhaseEmulation::UpdateActiveTouches()
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        TouchImpl& touch = m_Touches[i];
        // Finished touches are not stamped again, so GetTouch stops returning them while their
        // slots stay for tap counting.
        if (touch.IsEmpty() || touch.IsFinished())
            continue;
        if (touch.pendingPhase != 0)
        {
            touch.phase = touch.pendingPhase;
            touch.pendingPhase = 0;
        }
        else
            touch.phase = kTouchStationary;
        touch.positionDelta = Vector2f(0.0f, 0.0f);
        touch.updateFrame = m_Frame;
    }
}

int TouchPhaseEmulation::GetTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (!m_Touches[i].IsEmpty() && m_Touches[i].updateFrame == m_Frame)
            ++count;
    return count;
}

// Leaves out touches that ended in this frame, which GetTouchCount still includes.
int TouchPhaseEmulation::GetActiveTouchCount() const
{
    int count = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
        if (!m_Touches[i].IsEmpty() && !m_Touches[i].IsFinished())
            ++count;
    return count;
}

bool TouchPhaseEmulation::GetTouch(int index, Touch& touch) const
{
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        const TouchImpl& candidate = m_Touches[i];
        if (candidate.IsEmpty() || candidate.updateFrame != m_Frame)
            continue;
        if (index-- == 0)
        {
            touch = candidate;
            return true;
        }
    }
    return false;
}

// Takes the highest count near the position from any pointer, and 0 if there is none.
uint32_t TouchPhaseEmulation::CalculateTapCount(int64_t microseconds, const Vector2f& position) const
{
    uint32_t tapCount = 0;
    for (int i = 0; i < kMaxTouchCount; ++i)
    {
        const TouchImpl& touch = m_Touches[i];
        if (!touch.IsEmpty() && touch.isMultitap(microseconds, position, m_DotsPerInch) && touch.tapCount > tapCount)
            tapCount = touch.tapCount;
    }
    return tapCount;
}
