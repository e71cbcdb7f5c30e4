/*
 * Supplies an initialisation hook whose empty body changes no state.
 */
#include "Runtime/Math/FloatExceptions.h"

void InitFloatExceptions()
{
}
