/*
 * Sets a per-thread flag for the object's lifetime, then restores its former value, so holds may
 * be nested.
 */
#include "Runtime/Dynamics/HoldKitErrors.h"

namespace
{
thread_local bool tHoldingKitErrors = false;
}

HoldKitErrors::HoldKitErrors() : m_WasHolding(tHoldingKitErrors)
{
    tHoldingKitErrors = true;
}

HoldKitErrors::~HoldKitErrors()
{
    tHoldingKitErrors = m_WasHolding;
}

bool HoldKitErrors::IsHolding()
{
    return tHoldingKitErrors;
}
