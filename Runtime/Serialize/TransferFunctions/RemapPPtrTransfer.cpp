#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

RemapPPtrTransfer::RemapPPtrTransfer(int flags, bool readPPtrs)
    : m_RemapFunctor(nullptr)
    , m_MetaFlags(kMemTempAlloc)
    , m_CachedMetaMask(0)
    , m_ReadPPtrs(readPPtrs)
{
    m_Flags = flags;
    m_MetaFlags.push_back(0);
}

void RemapPPtrTransfer::PushMetaFlag(int flags)
{
    m_CachedMetaMask |= flags;
    m_MetaFlags.push_back(m_CachedMetaMask);
}

void RemapPPtrTransfer::PopMetaFlag()
{
    m_MetaFlags.pop_back();
    m_CachedMetaMask = m_MetaFlags.back();
}

