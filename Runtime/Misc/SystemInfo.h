#pragma once

namespace systeminfo
{
// Physical processor cores reported by the system; 1 when the query fails.
int GetPhysicalProcessorCount();
}
