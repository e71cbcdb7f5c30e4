/*
 * Bridges virtual calls to templated Transfer code: a call through the base class picks an
 * override by the type of the transfer, and the override passes the object and that transfer to
 * TransferObjectRoot. The macros here name the same seven transfer kinds and have to stay in step.
 * A kind added to one of them needs a line in the others too.
 */
#pragma once

// Gives an engine class its seven VirtualRedirectTransfer overrides. The
// declaration goes in the class body; the definition goes in the class's .cpp,
// after its Transfer template, with TransferFunctions/SerializeTransfer.h included.

#include "Runtime/Serialize/TransferFunctionsFwd.h"

// Ends with private, so members declared after the macro are private until the next access
// specifier. Because of override, a base class must declare all seven functions, or the class does
// not compile.
#define ORLIM_DECLARE_SERIALIZE_OVERRIDES                                          \
public:                                                                            \
    void VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) override;   \
    void VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) override;    \
    void VirtualRedirectTransfer(RemapPPtrTransfer& transfer) override;            \
    void VirtualRedirectTransfer(ProxyTransfer& transfer) override;                \
    void VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) override;     \
    void VirtualRedirectTransfer(SafeBinaryRead& transfer) override;               \
    void VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) override;    \
private:

// A virtual function cannot be a template, hence one written-out body per kind. The bodies are not
// inline, so expanding this in a header included by several .cpp files would define them more than
// once.
#define ORLIM_IMPLEMENT_SERIALIZE_OVERRIDES(klass)                                                                    \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<false>& transfer) { TransferObjectRoot(*this, transfer); } \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<false>& transfer) { TransferObjectRoot(*this, transfer); }  \
    void klass::VirtualRedirectTransfer(RemapPPtrTransfer& transfer) { TransferObjectRoot(*this, transfer); }          \
    void klass::VirtualRedirectTransfer(ProxyTransfer& transfer) { TransferObjectRoot(*this, transfer); }              \
    void klass::VirtualRedirectTransfer(StreamedBinaryRead<true>& transfer) { TransferObjectRoot(*this, transfer); }   \
    void klass::VirtualRedirectTransfer(SafeBinaryRead& transfer) { TransferObjectRoot(*this, transfer); }             \
    void klass::VirtualRedirectTransfer(StreamedBinaryWrite<true>& transfer) { TransferObjectRoot(*this, transfer); }

// Explicit instantiations of a class's Transfer for every kind, for derived
// classes whose Transfer calls it from another .cpp.
#define ORLIM_INSTANTIATE_TEMPLATE_TRANSFER(klass)                            \
    template void klass::Transfer(StreamedBinaryWrite<false>& transfer);      \
    template void klass::Transfer(StreamedBinaryRead<false>& transfer);       \
    template void klass::Transfer(RemapPPtrTransfer& transfer);               \
    template void klass::Transfer(ProxyTransfer& transfer);                   \
    template void klass::Transfer(StreamedBinaryRead<true>& transfer);        \
    template void klass::Transfer(SafeBinaryRead& transfer);                  \
    template void klass::Transfer(StreamedBinaryWrite<true>& transfer);
