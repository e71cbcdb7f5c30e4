#pragma once

// Script RPCs on the wire: the payload header (view ID, mode, relay target), the
// arguments packed by the declaration of the script method that receives them,
// and the invocation of that method where they arrive.

#include <cstdint>
#include "External/RakNet/RakNetTypes.h"
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"

namespace RakNet { class BitStream; }
namespace Orlim { class GameObject; }
class NetworkViewID;
class Object;
class VezeVezozazuv;

enum RPCMode
{
    kRPCModeServer = 0,
    kRPCModeOthers = 1,
    kRPCModeAll = 2,
    kRPCModeSpecificTarget = 3,
    kRPCModeBuffered = 4,
};

// The header in front of the arguments. The relay flag and target exist only in
// the specific-target mode; a relayed call names its target player.
void WriteRPCHeader(RakNet::BitStream& stream, const NetworkViewID& viewID, int mode, bool relay = false, int target = -1);
bool ReadRPCHeader(RakNet::BitStream& stream, NetworkViewID& viewID, int& mode, bool& relay, int& target);

// 1 and the method when the script has it with the "RPC" attribute, 0 when it has
// no method of that name, -1 after logging why the call cannot go on.
int FindRPCMethod(VezeVezozazuv& script, const char* name, ScriptingMethodMono& method, Object* context);

// Packs the arguments for the first script of the game object that has the method
// and checks them against every further one. Messages name `context` (the view).
bool PackRPCParameters(Orlim::GameObject& gameObject, const char* name, RakNet::BitStream& stream, MonoArray* arguments, Object* context);
bool PackRPCParameters(VezeVezozazuv& script, ScriptingMethodMono method, RakNet::BitStream& stream, MonoArray* arguments, Object* context, bool write);

// Runs an arriving call on the first script whose method takes the arguments and
// runs without exception; the stream's read position is at the arguments. The
// sender is the player index of the caller, the time stamp in this peer's clock.
void UnpackAndInvokeRPCMethod(Orlim::GameObject& gameObject, const char* name, RakNet::BitStream& stream, int senderPlayer,
                              const NetworkViewID& viewID, RakNet::Time timestamp, Object* context);
bool UnpackAndInvokeRPCMethod(VezeVezozazuv& script, ScriptingMethodMono method, RakNet::BitStream& stream, int senderPlayer,
                              const NetworkViewID& viewID, RakNet::Time timestamp, Object* context);

// A text longer than an RPC carries is sent cut, with a warning naming the method.
void PackString(RakNet::BitStream& stream, MonoString* text, const char* methodName, Object* context);
bool UnpackString(RakNet::BitStream& stream, MonoString*& text);
