// The device's operation list (GfxDeviceOperations.h) seen as the threaded device's
// commands: each line's crossing turned into the forms below. Include this file where the
// commands are expanded, after defining the macros used there (the file undefines them;
// KEEP, COPY and BLOCK default to CARRY; CARRY, ANSWER and CACHED_RECORD to CALL; the
// others to nothing):
//   GFX_COMMAND_CARRY(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       A Value line: carries its arguments and does nothing else; the client's override
//       is made from the line as well as the worker's call.
//   GFX_COMMAND_KEEP(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       A Kept line: as CARRY, once the client has kept the value (GfxKeptStateDevice).
//   GFX_COMMAND_COPY(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       A Copied line: as CARRY, one of its wire items a block copied into the stream.
//   GFX_COMMAND_BLOCK(Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       A Block line: as CARRY, its data blocks among the wire items (GfxWireBlock).
//   GFX_COMMAND_CALL(Name, Id, Rule, After, (Wire...))
//       Every command run as one device call (Value, Kept, Copied, Block, ClientFirst, and
//       Answer and CachedRecord where their own macros below are not defined): the payload
//       is the wire items in order (GfxCommandWire.h), the worker reads them and calls the
//       real device's Name with them.
//   GFX_COMMAND_DO(Command, Id, Rule)
//       More than a call (BlockMore, Reference, Record, Reply, More, and the worker's
//       own commands): GfxDeviceWorker::Do##Command reads and runs it.
//   GFX_OPERATION_BY_HAND(Result, Name, (Parameters))
//       An operation whose client side is written by hand (every line but Value, Kept,
//       Copied, Block, Answer, CachedRecord, and the client's kept state or base behaviour).
//   GFX_COMMAND_VIA(Name, Command)
//       A Via line: the operation Name is written by hand as Command's payload.

#ifndef GFX_COMMAND_BLOCK
#define GFX_COMMAND_BLOCK(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif
#ifndef GFX_COMMAND_COPY
#define GFX_COMMAND_COPY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif
#ifndef GFX_COMMAND_KEEP
#define GFX_COMMAND_KEEP(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif
#ifndef GFX_COMMAND_CARRY
#define GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#endif
#ifndef GFX_COMMAND_CALL
#define GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#endif
#ifndef GFX_COMMAND_DO
#define GFX_COMMAND_DO(Command, Id, Rule)
#endif
#ifndef GFX_OPERATION_BY_HAND
#define GFX_OPERATION_BY_HAND(Result, Name, Parameters)
#endif
#ifndef GFX_COMMAND_VIA
#define GFX_COMMAND_VIA(Name, Command)
#endif

#ifndef GFX_CROSSING_KINDS
#define GFX_CROSSING_KINDS
#define GFX_CROSSING_SPREAD(...) __VA_ARGS__
#define GFX_CROSSING(Result, Name, Parameters, Arguments, Crossing) GFX_CROSSING_I(Result, Name, Parameters, Arguments, GFX_CROSSING_SPREAD Crossing)
#define GFX_CROSSING_I(...) GFX_CROSSING_II(__VA_ARGS__)
// An unknown kind names no macro and stops the compile here.
#define GFX_CROSSING_II(Result, Name, Parameters, Arguments, Kind, ...) GFX_CROSSING_##Kind(Result, Name, Parameters, Arguments, __VA_ARGS__)

#define GFX_CROSSING_Value(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_CARRY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#define GFX_CROSSING_Kept(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_KEEP(Name, Id, Rule, After, Parameters, Arguments, Wires)
#define GFX_CROSSING_Copied(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_COPY(Name, Id, Rule, After, Parameters, Arguments, Wires)
#define GFX_CROSSING_ClientFirst(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_CALL(Name, Id, Rule, After, Wires) GFX_OPERATION_BY_HAND(Result, Name, Parameters)
#define GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule) \
    GFX_COMMAND_DO(Command, Id, Rule) GFX_OPERATION_BY_HAND(Result, Name, Parameters)
#define GFX_CROSSING_Block(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_BLOCK(Name, Id, Rule, After, Parameters, Arguments, Wires)
#define GFX_CROSSING_BlockMore(Result, Name, Parameters, Arguments, Command, Id, Rule) GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule)
#define GFX_CROSSING_Reference(Result, Name, Parameters, Arguments, Command, Id, Rule) GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule)
#define GFX_CROSSING_Record(Result, Name, Parameters, Arguments, Command, Id, Rule) GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule)
#define GFX_CROSSING_Reply(Result, Name, Parameters, Arguments, Command, Id, Rule) GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule)
#define GFX_CROSSING_More(Result, Name, Parameters, Arguments, Command, Id, Rule) GFX_CROSSING_DONE_BY_HAND(Result, Name, Parameters, Command, Id, Rule)
#define GFX_CROSSING_Via(Result, Name, Parameters, Arguments, Command) GFX_OPERATION_BY_HAND(Result, Name, Parameters) GFX_COMMAND_VIA(Name, Command)
#define GFX_CROSSING_Client(Result, Name, Parameters, Arguments, How) GFX_CROSSING_CLIENT_##How(Result, Name, Parameters)
#define GFX_CROSSING_CLIENT_Own(Result, Name, Parameters) GFX_OPERATION_BY_HAND(Result, Name, Parameters)
#define GFX_CROSSING_CLIENT_Kept(Result, Name, Parameters)
#define GFX_CROSSING_CLIENT_Base(Result, Name, Parameters)
#endif

// Answers: an Answer line (a command the main thread waits for that only carries values
// there and back) is made from the line on both sides.
//   GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, (Parameters), (Arguments), (Wire...))
//       as CALL, the worker writing the device's result through the last wire item
//       (GfxWireResult, GfxCommandWire.h); defaults to CALL.
#ifndef GFX_COMMAND_ANSWER
#define GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#endif
#ifndef GFX_CROSSING_ANSWER_KIND
#define GFX_CROSSING_ANSWER_KIND
#define GFX_CROSSING_Answer(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_ANSWER(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif

// Cached records: a CachedRecord line's client keeps one record per description.
//   GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, (Parameters), (Arguments), (Wire))
//       as CALL, the worker making the real object from the record's description and
//       storing it there; defaults to CALL.
#ifndef GFX_COMMAND_CACHED_RECORD
#define GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, Parameters, Arguments, Wires) GFX_COMMAND_CALL(Name, Id, Rule, After, Wires)
#endif
#ifndef GFX_CROSSING_CACHED_RECORD_KIND
#define GFX_CROSSING_CACHED_RECORD_KIND
#define GFX_CROSSING_CachedRecord(Result, Name, Parameters, Arguments, Id, Rule, After, Wires) \
    GFX_COMMAND_CACHED_RECORD(Result, Name, Id, Rule, After, Parameters, Arguments, Wires)
#endif

#define GFX_DEVICE_OPERATION(Result, Name, Parameters, Arguments, Crossing) GFX_CROSSING(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_REQUIRED(Result, Name, Parameters, Arguments, Crossing) GFX_CROSSING(Result, Name, Parameters, Arguments, Crossing)
#define GFX_DEVICE_THREADABLE(Result, Name, Parameters, Arguments, Crossing) GFX_CROSSING(Result, Name, Parameters, Arguments, Crossing)
#define GFX_WORKER_COMMAND(Command, Id, Rule) GFX_COMMAND_DO(Command, Id, Rule)
#include "Runtime/GfxDevice/GfxDeviceOperations.h"

#undef GFX_COMMAND_ANSWER
#undef GFX_COMMAND_CACHED_RECORD
#undef GFX_COMMAND_BLOCK
#undef GFX_COMMAND_COPY
#undef GFX_COMMAND_KEEP
#undef GFX_COMMAND_CARRY
#undef GFX_COMMAND_CALL
#undef GFX_COMMAND_DO
#undef GFX_OPERATION_BY_HAND
#undef GFX_COMMAND_VIA
