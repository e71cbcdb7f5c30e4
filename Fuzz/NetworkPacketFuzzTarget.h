#pragma once

// One run of the legacy network peer's receive path over arbitrary bytes. The input is
//   uint8   flags: bit 0 connects the sender first, so that connected datagrams are read;
//           bit 1 secures the peer first (so that connection is refused); bit 2 makes the
//           sender the punch-through facilitator and starts a NAT type detection with it
//   uint8   parameter count (modulo 9), then one byte per parameter: the kind of the
//           receiving RPC method's parameter (modulo the kinds; arrays take their
//           element size from the quotient)
//   then datagrams, each a little-endian uint16 length and its bytes (the last one
//   takes what is left)
// A started peer reads the datagrams as if they had arrived from one address, then
// every delivered RPC runs the handler of "Fuzzed", which reads the payload header and
// the arguments by the parameter kinds as an arriving script RPC is read.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzNetworkPacketOnce(const uint8_t* bytes, size_t size);

// Seeds: a ping, a connection with a time-stamped RPC of every kind, a split message,
// a datagram of acknowledgements and sequenced messages, the secured handshake's
// messages, a sealed datagram to a secured peer, and punch-through and detection
// messages, laid out by the peer's wire form. False when a seed could not be written.
bool WriteNetworkPacketSeeds(const std::string& folder);
