#pragma once

// For the .cpp files that define the Transfer functions of blob records: every
// stream kind, the blob writer and its size pass, and the helpers for counted,
// shared-count and fixed arrays.

#include "Runtime/Serialize/Blobification/BlobWrite.h"
#include "Runtime/Serialize/Blobification/OffsetPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#define KINETRA_INSTANTIATE_TRANSFER(klass)                                 \
    template void klass::Transfer(StreamedBinaryWrite<false>& transfer);   \
    template void klass::Transfer(StreamedBinaryWrite<true>& transfer);    \
    template void klass::Transfer(StreamedBinaryRead<false>& transfer);    \
    template void klass::Transfer(StreamedBinaryRead<true>& transfer);     \
    template void klass::Transfer(SafeBinaryRead& transfer);               \
    template void klass::Transfer(ProxyTransfer& transfer);                \
    template void klass::Transfer(RemapPPtrTransfer& transfer);            \
    template void klass::Transfer(BlobWrite& transfer);                    \
    template void klass::Transfer(BlobSize& transfer);
