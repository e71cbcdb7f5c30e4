/*
 * Gives blob readers that lack an allocator one shared fallback, logging an error on the first
 * such call only.
 */
#include "Runtime/Serialize/Blobification/OffsetPtrTransfer.h"

#include <atomic>

kinetra::memory::Allocator& MissingBlobAllocator()
{
    static kinetra::memory::KinetraAllocator s_Fallback(kMemAnimation);
    static std::atomic<bool> s_Reported(false);
    // exchange returns the old value, so just one of several racing threads sees false and logs.
    if (!s_Reported.exchange(true))
        ErrorString("A blob was read without its blob allocator; its records are taken from the animation heap and never released");
    return s_Fallback;
}
