#pragma once

// Every transfer kind, for the .cpp files that instantiate Transfer functions,
// and the framing of an object's root under each kind.

#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFunctions/ProxyTransfer.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/StreamedBinaryWrite.h"

// The streamed kinds and pointer remapping run Transfer directly.
template<class T, class TransferFunction>
void TransferObjectRoot(T& object, TransferFunction& transfer)
{
    object.Transfer(transfer);
}

template<class T>
void TransferObjectRoot(T& object, ProxyTransfer& transfer)
{
    transfer.BeginTransfer(Orlim::CommonString::gLiteral_Base, object.GetClassName(), &object, kNoTransferFlags);
    object.Transfer(transfer);
    transfer.EndTransfer();
}

template<class T>
void TransferObjectRoot(T& object, SafeBinaryRead& transfer)
{
    ConversionFunction* converter;
    const int result = transfer.BeginTransfer(Orlim::CommonString::gLiteral_Base, object.GetClassName(), &converter, true);
    if (result == SafeBinaryRead::kNotFound)
        return;
    if (result > 0)
        object.Transfer(transfer);
    else if (converter != nullptr)
        converter(&object, transfer);
    transfer.EndTransfer();
}
