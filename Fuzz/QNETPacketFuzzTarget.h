#pragma once

// One run of the transport's datagram readers over arbitrary bytes. The input is a
// sequence of datagrams, each
//   uint8   how it is sent: bit 0 set, it is given the header of the established
//           connection (its slot, a fresh packet ID, its session) so that its messages
//           reach the message path; otherwise it goes as it is
//   uint16  its length, big-endian (cut to what is left)
//   bytes   the datagram
// Every datagram is read by the system and user packet readers on its own, then sent
// on loopback to a host that a second host of the process is connected to, and the
// host's receive and send passes run. The two hosts live as long as the process; a
// connection the input closes is made again by the next run.

#include <cstddef>
#include <cstdint>
#include <string>

void FuzzQNETPacketOnce(const uint8_t* bytes, size_t size);

// Takes in what loopback delivers late (the kernel may defer it to its own thread):
// a count compared after a run calls this first.
void SettleQNETFuzzTransport();

// Data events the server has handed out so far: shows that inputs reach the message path.
size_t GetQNETFuzzMessagesDelivered();

// Seeds from the transport's own packet writers: system packets and user packets
// with messages of every channel kind. False when one could not be written.
bool WriteQNETPacketSeeds(const std::string& folder);
