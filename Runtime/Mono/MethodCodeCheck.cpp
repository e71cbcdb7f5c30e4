/*
 * Judges whether a CIL method body is well formed before anything relies on it, and gives the
 * first failure as a code offset and a reason. One pass decodes each instruction against two
 * opcode tables and marks where instructions start; the exception clauses are then read and held
 * against those marks; last, a worklist follows the control flow and tracks the depth of the
 * evaluation stack. The order matters, because the later passes index the code without repeating
 * the bounds checks of the first. Token rows, local counts and call signatures come from the
 * metadata object passed in, and the working arrays are lent by the checker.
 */
#include "Runtime/Mono/MethodCodeCheck.h"

#include <cstring>
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// The enumerators' order is the index order of kOperandSizes, so a new kind needs its size at the
// same place there. kUnknown stays last, since that table's length is taken from it; it marks an
// opcode that Decode refuses.
enum Operand : uint8_t
{
    kNone,
    kInt8,
    kInt32,
    kInt64,
    kShortBranch,
    kBranch,
    kSwitch,
    kArgument8,
    kArgument16,
    kLocal8,
    kLocal16,
    kMethodToken,
    kFieldToken,
    kTypeToken,
    kAnyToken,
    kStringToken,
    kSignatureToken,
    kUnknown,
};

// Walk goes on to the next instruction only after kNext, kConditional and kPrefix; the other kinds
// end the path there. A new kind that falls through must be added to that test near the end of
// Walk.
enum Flow : uint8_t
{
    kNext,
    kConditional,
    kJump,     // br: the next instruction is reached only by a branch
    kLeave,    // leave: the stack is emptied
    kReturn,
    kThrow,    // throw, rethrow: nothing follows
    kEndBlock, // endfinally, endfilter: the stack must be empty
    kJmp,      // jmp: the stack must be empty, nothing follows
    kPrefix,
};

// A stack count of kCall is worked out from the call's signature.
const int8_t kCall = -1;

// Pops and pushes are kept apart rather than as a net change because the values taken must be
// there first: dup takes 1 and leaves 2, so it fails on an empty stack although its net effect is
// +1.
struct OpCode
{
    Operand operand;
    int8_t pops;
    int8_t pushes;
    Flow flow;
};

// Fills the holes in the numbering so that an opcode byte can index its table directly; leaving
// one out would shift every entry after it.
const OpCode kUnused = { kUnknown, 0, 0, kNext };

// OP describes an instruction that simply falls through to the next; FLOW is for those that
// branch, end a path or act as a prefix.
#define OP(operand, pops, pushes) { operand, pops, pushes, kNext }
#define FLOW(operand, pops, pushes, flow) { operand, pops, pushes, flow }

// The one-byte opcodes 0x00 to 0xE0, as the standard numbers them.
const OpCode kOneByte[0xE1] = {
    OP(kNone, 0, 0), OP(kNone, 0, 0),                                                       // nop, break
    OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1),                     // ldarg.0-3
    OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1),                     // ldloc.0-3
    OP(kNone, 1, 0), OP(kNone, 1, 0), OP(kNone, 1, 0), OP(kNone, 1, 0),                     // stloc.0-3
    OP(kArgument8, 0, 1), OP(kArgument8, 0, 1), OP(kArgument8, 1, 0),                       // ldarg.s, ldarga.s, starg.s
    OP(kLocal8, 0, 1), OP(kLocal8, 0, 1), OP(kLocal8, 1, 0),                                // ldloc.s, ldloca.s, stloc.s
    OP(kNone, 0, 1),                                                                        // ldnull
    OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1),     // ldc.i4.m1-3
    OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1), OP(kNone, 0, 1),     // ldc.i4.4-8
    OP(kInt8, 0, 1), OP(kInt32, 0, 1), OP(kInt64, 0, 1), OP(kInt32, 0, 1), OP(kInt64, 0, 1), // ldc.i4.s, i4, i8, r4, r8
    kUnused,
    OP(kNone, 1, 2), OP(kNone, 1, 0),                                                       // dup, pop
    FLOW(kMethodToken, 0, 0, kJmp), OP(kMethodToken, kCall, kCall), OP(kSignatureToken, kCall, kCall), // jmp, call, calli
    FLOW(kNone, kCall, 0, kReturn),                                                         // ret
    FLOW(kShortBranch, 0, 0, kJump),                                                        // br.s
    FLOW(kShortBranch, 1, 0, kConditional), FLOW(kShortBranch, 1, 0, kConditional),         // brfalse.s, brtrue.s
    FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional),
    FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional),
    FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional), FLOW(kShortBranch, 2, 0, kConditional),
    FLOW(kShortBranch, 2, 0, kConditional),                                                 // beq.s to blt.un.s
    FLOW(kBranch, 0, 0, kJump),                                                             // br
    FLOW(kBranch, 1, 0, kConditional), FLOW(kBranch, 1, 0, kConditional),                   // brfalse, brtrue
    FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional),
    FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional),
    FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional), FLOW(kBranch, 2, 0, kConditional),
    FLOW(kBranch, 2, 0, kConditional),                                                      // beq to blt.un
    FLOW(kSwitch, 1, 0, kConditional),                                                      // switch
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // ldind.i1 to ldind.i4
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // ldind.u4 to ldind.r8
    OP(kNone, 1, 1),                                                                        // ldind.ref
    OP(kNone, 2, 0), OP(kNone, 2, 0), OP(kNone, 2, 0), OP(kNone, 2, 0), OP(kNone, 2, 0),     // stind.ref to stind.i8
    OP(kNone, 2, 0), OP(kNone, 2, 0),                                                       // stind.r4, stind.r8
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // add, sub, mul, div, div.un
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // rem, rem.un, and, or, xor
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),                                      // shl, shr, shr.un
    OP(kNone, 1, 1), OP(kNone, 1, 1),                                                       // neg, not
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // conv.i1 to conv.r4
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),                                      // conv.r8, conv.u4, conv.u8
    OP(kMethodToken, kCall, kCall),                                                         // callvirt
    OP(kTypeToken, 2, 0), OP(kTypeToken, 1, 1), OP(kStringToken, 0, 1),                     // cpobj, ldobj, ldstr
    OP(kMethodToken, kCall, 1),                                                             // newobj
    OP(kTypeToken, 1, 1), OP(kTypeToken, 1, 1), OP(kNone, 1, 1),                            // castclass, isinst, conv.r.un
    kUnused, kUnused,
    OP(kTypeToken, 1, 1),                                                                   // unbox
    FLOW(kNone, 1, 0, kThrow),                                                              // throw
    OP(kFieldToken, 1, 1), OP(kFieldToken, 1, 1), OP(kFieldToken, 2, 0),                    // ldfld, ldflda, stfld
    OP(kFieldToken, 0, 1), OP(kFieldToken, 0, 1), OP(kFieldToken, 1, 0),                    // ldsfld, ldsflda, stsfld
    OP(kTypeToken, 2, 0),                                                                   // stobj
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // conv.ovf.i1.un to u1.un
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // conv.ovf.u2.un to u.un
    OP(kTypeToken, 1, 1), OP(kTypeToken, 1, 1), OP(kNone, 1, 1), OP(kTypeToken, 2, 1),      // box, newarr, ldlen, ldelema
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // ldelem.i1 to ldelem.i4
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // ldelem.u4 to ldelem.r8
    OP(kNone, 2, 1),                                                                        // ldelem.ref
    OP(kNone, 3, 0), OP(kNone, 3, 0), OP(kNone, 3, 0), OP(kNone, 3, 0), OP(kNone, 3, 0),     // stelem.i to stelem.i8
    OP(kNone, 3, 0), OP(kNone, 3, 0), OP(kNone, 3, 0),                                      // stelem.r4, r8, ref
    OP(kTypeToken, 2, 1), OP(kTypeToken, 3, 0), OP(kTypeToken, 1, 1),                       // ldelem, stelem, unbox.any
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, // 0xA6-0xB2
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // conv.ovf.i1 to conv.ovf.i4
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),                                      // conv.ovf.u4, i8, u8
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,                          // 0xBB-0xC1
    OP(kTypeToken, 1, 1), OP(kNone, 1, 1),                                                  // refanyval, ckfinite
    kUnused, kUnused,
    OP(kTypeToken, 1, 1),                                                                   // mkrefany
    kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused, kUnused,        // 0xC7-0xCF
    OP(kAnyToken, 0, 1),                                                                    // ldtoken
    OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1), OP(kNone, 1, 1),     // conv.u2, u1, i, ovf.i, ovf.u
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // add.ovf to sub.ovf
    OP(kNone, 2, 1),                                                                        // sub.ovf.un
    FLOW(kNone, 0, 0, kEndBlock), FLOW(kBranch, 0, 0, kLeave), FLOW(kShortBranch, 0, 0, kLeave), // endfinally, leave, leave.s
    OP(kNone, 2, 0), OP(kNone, 1, 1),                                                       // stind.i, conv.u
};

// The two-byte opcodes 0xFE 0x00 to 0xFE 0x1E.
const OpCode kTwoByte[0x1F] = {
    OP(kNone, 0, 1),                                                                        // arglist
    OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1), OP(kNone, 2, 1),     // ceq, cgt, cgt.un, clt, clt.un
    OP(kMethodToken, 0, 1), OP(kMethodToken, 1, 1),                                         // ldftn, ldvirtftn
    kUnused,
    OP(kArgument16, 0, 1), OP(kArgument16, 0, 1), OP(kArgument16, 1, 0),                    // ldarg, ldarga, starg
    OP(kLocal16, 0, 1), OP(kLocal16, 0, 1), OP(kLocal16, 1, 0),                             // ldloc, ldloca, stloc
    OP(kNone, 1, 1),                                                                        // localloc
    kUnused,
    FLOW(kNone, 1, 0, kEndBlock),                                                           // endfilter
    FLOW(kInt8, 0, 0, kPrefix), FLOW(kNone, 0, 0, kPrefix), FLOW(kNone, 0, 0, kPrefix),     // unaligned., volatile., tail.
    OP(kTypeToken, 1, 0), FLOW(kTypeToken, 0, 0, kPrefix),                                  // initobj, constrained.
    OP(kNone, 3, 0), OP(kNone, 3, 0),                                                       // cpblk, initblk
    FLOW(kInt8, 0, 0, kPrefix),                                                             // no.
    FLOW(kNone, 0, 0, kThrow),                                                              // rethrow
    kUnused,
    OP(kTypeToken, 0, 1), OP(kNone, 1, 1),                                                  // sizeof, refanytype
    FLOW(kNone, 0, 0, kPrefix),                                                             // readonly.
};

#undef OP
#undef FLOW

// The top byte of a metadata token says which table it points into, and the low 24 bits give the
// row: 0x06000002 is row 2 of the method table. 0x70 is no table but marks an offset into the
// user-string heap.
enum
{
    kTableTypeRef = 0x01,
    kTableTypeDef = 0x02,
    kTableField = 0x04,
    kTableMethod = 0x06,
    kTableMemberRef = 0x0A,
    kTableStandAloneSig = 0x11,
    kTableTypeSpec = 0x1B,
    kTableMethodSpec = 0x2B,
    kUserStrings = 0x70,
};

// Little-endian reads put together byte by byte, since operands and clause fields lie at any
// alignment. The bytes 0x34 0x12 give 0x1234. Neither function knows where the buffer ends, so the
// caller must have checked that the bytes are there.
uint32_t Read16(const uint8_t* at) { return uint32_t(at[0]) | uint32_t(at[1]) << 8; }
uint32_t Read32(const uint8_t* at) { return Read16(at) | Read16(at + 2) << 16; }

// The operand's bytes, by kind; a switch's targets follow its count.
const uint8_t kOperandSizes[kUnknown + 1] = {
    0, // kNone
    1, // kInt8
    4, // kInt32
    8, // kInt64
    1, // kShortBranch
    4, // kBranch
    4, // kSwitch
    1, // kArgument8
    2, // kArgument16
    1, // kLocal8
    2, // kLocal16
    4, // kMethodToken
    4, // kFieldToken
    4, // kTypeToken
    4, // kAnyToken
    4, // kStringToken
    4, // kSignatureToken
    4, // kUnknown
};

inline int OperandSize(Operand operand) { return kOperandSizes[operand]; }

typedef MethodCodeClause Clause;

// One body's reading, in the checker's buffers.
class CodeReader
{
public:
    // Everything passed in is kept by reference and must outlive the reader. A reader serves one
    // body only: a one-byte header sets neither the local count nor the more-sections flag, and
    // counts on both still having their initial values.
    CodeReader(const MethodShape& method, const MethodCodeMetadata& metadata, dynamic_array<uint8_t>& starts, dynamic_array<int32_t>& heights,
               dynamic_array<Clause>& clauses, dynamic_array<uint32_t>& pending)
        : m_Method(method), m_Metadata(metadata), m_Starts(starts), m_Heights(heights), m_Clauses(clauses), m_Pending(pending) {}

    // True when the body passes every check. On false, `why` holds the reason and `offset` the
    // place, counted from the first byte of code and not from the header; header and section
    // failures report 0. On true `why` is left as it was, and `offset` carries no meaning.
    bool Check(const uint8_t* body, size_t available, uint64_t bodyAt, uint32_t& offset, std::string& why)
    {
        if (!ReadHeader(body, available, why))
        {
            offset = 0;
            return false;
        }
        // Every byte inside an instruction until one is read to start there; every depth unknown (-1).
        m_Starts.resize_uninitialized(m_CodeSize + 1);
        // The arrays have one entry more than the code has bytes, because an exception range may
        // end exactly at the code's end and that position is looked up too.
        memset(m_Starts.data(), kInside, m_CodeSize + 1);
        m_Heights.resize_uninitialized(m_CodeSize + 1);
        // Four bytes of 0xFF make the int32_t -1, the mark of a depth not yet known; real depths
        // are 0 or more.
        memset(m_Heights.data(), 0xFF, (m_CodeSize + 1) * sizeof(int32_t));
        // Decode must come first: it fills the start marks that the clause check looks up, and
        // proves the operands and branch targets to be inside the code, which CheckStack then
        // takes for granted. The clauses must be read before CheckStack, which starts paths from
        // them.
        if (!Decode(offset, why) || !ReadClauses(body, available, bodyAt, offset, why) || !CheckStack(offset, why))
            return false;
        return true;
    }

private:
    // IsStart and Reach accept kStart alone, so the middle of an instruction and an instruction
    // behind a prefix are refused alike, for branches and for clause boundaries.
    enum StartKind : uint8_t
    {
        kInside = 0,
        kStart = 1,
        kPrefixed = 2, // follows a prefix: no branch may land here
    };

    // Works out the sizes, the stack maximum and the local count, and points m_Code at the first
    // instruction. The low two bits of the first byte choose the form: 2 is the one-byte header, 3
    // the long one.
    bool ReadHeader(const uint8_t* body, size_t available, std::string& why)
    {
        if (available == 0)
            return Fail(why, "the method header lies past the end of the file");
        const uint8_t first = body[0];
        if ((first & 3) == 2)
        {
            // The upper six bits are the code size, so this form holds 63 bytes at most: 0x2A has
            // the low bits 2 and stands for 10 bytes of code. The form has no room for a stack
            // maximum, which is fixed at 8, nor for locals or sections.
            m_HeaderSize = 1;
            m_CodeSize = first >> 2;
            m_MaxStack = 8;
        }
        else if ((first & 3) == 3)
        {
            if (available < 12)
                return Fail(why, "the method header lies past the end of the file");
            const uint32_t flags = Read16(body);
            // The top four bits count the header in four-byte words. Flags of 0x301B give 3 * 4 =
            // 12 bytes, and their 0x08 bit says that sections follow the code. Less than 12 would
            // place the code on top of the header fields read below.
            m_HeaderSize = (flags >> 12) * 4;
            if (m_HeaderSize < 12 || m_HeaderSize > available)
                return Fail(why, Format("a header of %u bytes", m_HeaderSize));
            m_MaxStack = Read16(body + 2);
            m_CodeSize = Read32(body + 4);
            m_MoreSections = (flags & 0x08) != 0;
            const uint32_t localsToken = Read32(body + 8);
            // A zero token means no locals and leaves m_Locals at 0, so that Decode refuses every
            // access to a local. Any other token must belong to the stand-alone signature table
            // and be one whose locals the metadata can count.
            if (localsToken != 0 && (localsToken >> 24 != kTableStandAloneSig || !m_Metadata.LocalCount(localsToken, m_Locals)))
                return Fail(why, Format("a local-variable signature token 0x%08x that names none", localsToken));
        }
        else
            return Fail(why, Format("a header of the unknown kind %u", first & 3u));
        // CheckStack begins at offset 0 whatever the size, so an empty body would have it read an
        // instruction that is not there.
        if (m_CodeSize == 0)
            return Fail(why, "no code");
        // Written as a subtraction because the sum of two 32-bit sizes could wrap round and pass.
        // The header is already known to fit in the available bytes, so the difference cannot go
        // below zero.
        if (m_CodeSize > available - m_HeaderSize)
            return Fail(why, Format("%u bytes of code, past the end of the file", m_CodeSize));
        m_Code = body + m_HeaderSize;
        return true;
    }

    bool CheckToken(Operand operand, uint32_t token, std::string& why) const
    {
        // For a string the low 24 bits are a heap offset, not a row. Offset 0 is refused, as is
        // row 0 in the other tables, where rows count from 1.
        const uint32_t table = token >> 24, row = token & 0xFFFFFF;
        if (operand == kStringToken)
        {
            // A user string: its length and its characters inside the heap.
            if (table == kUserStrings && row != 0 && row < m_Metadata.UserStringHeapSize())
                return true;
            return Fail(why, Format("a string token 0x%08x past the user-string heap", token));
        }
        // A member reference may name a method or a field, so 0x0A000005 fits both operand kinds.
        // The default case serves kAnyToken, the operand of ldtoken, which may name a type, a
        // field or a method.
        bool kindFits = false;
        switch (operand)
        {
            case kMethodToken: kindFits = table == kTableMethod || table == kTableMemberRef || table == kTableMethodSpec; break;
            case kFieldToken: kindFits = table == kTableField || table == kTableMemberRef; break;
            case kTypeToken: kindFits = table == kTableTypeDef || table == kTableTypeRef || table == kTableTypeSpec; break;
            case kSignatureToken: kindFits = table == kTableStandAloneSig; break;
            default:
                kindFits = table == kTableTypeDef || table == kTableTypeRef || table == kTableTypeSpec || table == kTableField || table == kTableMethod ||
                           table == kTableMemberRef || table == kTableMethodSpec;
                break;
        }
        // The kind is tested first, so Rows is asked only about tables from the lists above and
        // never about a number taken straight from the code.
        if (!kindFits || row == 0 || row > m_Metadata.Rows(int(table)))
            return Fail(why, Format("a token 0x%08x that names no row of a table it may name", token));
        return true;
    }

    // Every instruction in turn: known, its operand inside the code, its tokens and
    // indexes naming what is there, its branches landing inside the code.
    bool Decode(uint32_t& offset, std::string& why)
    {
        // Kept in locals: the byte stores into the starts could otherwise alias every member.
        const uint8_t* const code = m_Code;
        const uint32_t codeSize = m_CodeSize;
        const uint32_t locals = m_Locals;
        uint8_t* const starts = m_Starts.data();
        // `this` takes argument 0 where there is one: an instance method with 2 parameters has the
        // arguments 0 to 2, a static one 0 and 1.
        const uint32_t arguments = m_Method.parameters + (m_Method.hasThis ? 1 : 0);
        bool prefixed = false;
        for (uint32_t at = 0; at < codeSize;)
        {
            // The mark depends on the instruction before. After a prefix the next instruction gets
            // kPrefixed, even if it is a second prefix, so a whole chain can be entered only at
            // its first prefix.
            starts[at] = prefixed ? kPrefixed : kStart;
            const uint8_t byte = code[at];
            const OpCode* op = nullptr;
            uint32_t size = 1;
            if (byte == 0xFE)
            {
                if (at + 1 >= codeSize)
                    return FailAt(offset, at, why, "a two-byte opcode cut off by the end of the code");
                const uint8_t second = code[at + 1];
                if (second < sizeof(kTwoByte) / sizeof(kTwoByte[0]))
                    op = &kTwoByte[second];
                size = 2;
                if (op == nullptr || op->operand == kUnknown)
                    return FailAt(offset, at, why, Format("the unknown opcode 0xfe 0x%02x", second));
            }
            else
            {
                if (byte < sizeof(kOneByte) / sizeof(kOneByte[0]))
                    op = &kOneByte[byte];
                if (op == nullptr || op->operand == kUnknown)
                    return FailAt(offset, at, why, Format("the unknown opcode 0x%02x", byte));
            }
            const uint8_t* operand = code + at + size;
            // Kept in 64 bits because a switch's count comes from the code: 0x40000000 targets of
            // 4 bytes make 2^32, which would wrap to 0 in 32 bits and pass the test below. The
            // count itself is read only once its four bytes are known to lie inside the code. A
            // switch with 3 targets is 1 + 4 + 12 = 17 bytes long.
            uint64_t length = size + uint32_t(OperandSize(op->operand));
            if (op->operand == kSwitch && at + length <= codeSize)
                length += uint64_t(Read32(operand)) * 4;
            if (at + length > codeSize)
                return FailAt(offset, at, why, "an operand cut off by the end of the code");
            const uint32_t next = uint32_t(at + length);
            switch (op->operand)
            {
                // Branch distances count from the end of the instruction. A br.s at 10 ends at 12,
                // so an operand byte of 0xFE, which is -2, leads back to 10.
                case kShortBranch:
                    if (!NoteTarget(int64_t(next) + int8_t(operand[0]), codeSize, why))
                        return FailAt(offset, at);
                    break;
                case kBranch:
                    if (!NoteTarget(int64_t(next) + int32_t(Read32(operand)), codeSize, why))
                        return FailAt(offset, at);
                    break;
                // Every target counts from the end of the whole table, not from its own entry. The
                // length test above has already shown that all the entries lie inside the code.
                case kSwitch:
                    for (uint32_t i = 0, count = Read32(operand); i < count; ++i)
                        if (!NoteTarget(int64_t(next) + int32_t(Read32(operand + 4 + 4 * i)), codeSize, why))
                            return FailAt(offset, at);
                    break;
                case kArgument8:
                case kArgument16:
                {
                    const uint32_t index = op->operand == kArgument8 ? operand[0] : Read16(operand);
                    if (index >= arguments)
                        return FailAt(offset, at, why, Format("argument %u of a method of %u", index, arguments));
                    break;
                }
                case kLocal8:
                case kLocal16:
                {
                    const uint32_t index = op->operand == kLocal8 ? operand[0] : Read16(operand);
                    if (index >= locals)
                        return FailAt(offset, at, why, Format("local %u of %u", index, locals));
                    break;
                }
                case kMethodToken:
                case kFieldToken:
                case kTypeToken:
                case kAnyToken:
                case kStringToken:
                case kSignatureToken:
                    if (!CheckToken(op->operand, Read32(operand), why))
                        return FailAt(offset, at);
                    break;
                default:
                    break;
            }
            // The short forms name their argument or local in the opcode.
            if (byte >= 0x02 && byte <= 0x05 && uint32_t(byte - 0x02) >= arguments)
                return FailAt(offset, at, why, Format("argument %u of a method of %u", byte - 0x02u, arguments));
            // Loads of locals 0 to 3 are 0x06 to 0x09 and stores are 0x0A to 0x0D, so the low two
            // bits of the difference give the local for both: 0x0C - 0x06 = 6, and 6 & 3 = 2,
            // which is stloc.2.
            if (byte >= 0x06 && byte <= 0x0D && uint32_t((byte - 0x06) & 3) >= locals)
                return FailAt(offset, at, why, Format("local %u of %u", (byte - 0x06u) & 3u, locals));
            prefixed = op->flow == kPrefix;
            at = next;
        }
        // The only failure left is a trailing prefix, and it is reported at the end of the code,
        // where its instruction should have been.
        offset = codeSize;
        if (prefixed)
            return Fail(why, "a prefix with no instruction after it");
        // The end of the code counts as a start so that a try block or handler reaching to the
        // last byte passes IsStart. Branches cannot use it, as NoteTarget refuses a target equal
        // to the code size.
        starts[codeSize] = kStart;
        return true;
    }

    // Tests the range only, since a forward target has not been decoded yet when its branch is
    // met. Whether it lands on an instruction is settled by Reach, once all the marks are set.
    static bool NoteTarget(int64_t target, uint32_t codeSize, std::string& why)
    {
        if (target < 0 || target >= int64_t(codeSize))
            return Fail(why, Format("a branch to %lld, outside the code", static_cast<long long>(target)));
        return true;
    }

    // The range comes first because clause offsets are raw 32-bit values from the file and may lie
    // far outside the array.
    bool IsStart(uint32_t at) const { return at <= m_CodeSize && m_Starts[at] == kStart; }

    // The sections follow the code at the file's next four-byte boundary, and each the one
    // before it likewise, counted from where the runtime's parser stands after it. Of a section of N bytes the runtime reads N / 12 small clauses or
    // N / 24 fat ones after its four-byte header, the last of them past its end when N
    // leaves the header out: the same are read here.
    bool ReadClauses(const uint8_t* body, size_t available, uint64_t bodyAt, uint32_t& offset, std::string& why)
    {
        // The array still holds the clauses of the body checked before this one.
        m_Clauses.clear();
        offset = 0;
        const size_t misalignment = size_t(bodyAt & 3);
        // The boundary is one of the file and not of the buffer, so the body's misalignment is
        // added before rounding and taken off again. With a misalignment of 2, a 12-byte header
        // and 5 bytes of code, 2 + 12 + 5 + 3 = 22 rounds down to 20, and the section starts at
        // 18, one byte after the code ends at 17.
        size_t at = ((misalignment + m_HeaderSize + size_t(m_CodeSize) + 3) & ~size_t(3)) - misalignment;
        for (bool more = m_MoreSections; more;)
        {
            if (at + 4 > available)
                return Fail(why, "an exception section past the end of the file");
            const uint8_t kind = body[at];
            const bool fat = (kind & 0x40) != 0;
            more = (kind & 0x80) != 0;
            // A fat section keeps a 24-bit size above its kind byte, a small one a single byte.
            // The word 0x00001C41 is the kind 0x41, fat and with clauses, and a size of 28, which
            // makes 28 / 24 = 1 clause.
            const uint32_t size = fat ? (Read32(body + at) >> 8) : body[at + 1];
            // The minimum of 4 also keeps the loop moving: a small section of size 2 would step by
            // 2 - 2 = 0 and be read again for ever.
            if (size < 4 || size > available - at)
                return Fail(why, "an exception section past the end of the file");
            // Any kind with the table bit holds clauses to the runtime, whatever else is set.
            if ((kind & 0x01) != 0)
            {
                const uint32_t clauseSize = fat ? 24 : 12;
                for (uint32_t i = 0, count = size / clauseSize; i < count; ++i)
                {
                    const size_t c = 4 + size_t(i) * clauseSize;
                    // Checked against the file's bytes and not against the section's size, since
                    // the last clause may run past that size. A small section of size 12 holds 12
                    // / 12 = 1 clause at the bytes 4 to 15, 4 bytes more than its size covers.
                    if (c + clauseSize > available - at)
                        return Fail(why, "an exception clause past the end of the file");
                    const uint8_t* p = body + at + c;
                    Clause clause;
                    if (fat)
                    {
                        clause.flags = Read32(p);
                        clause.tryStart = Read32(p + 4);
                        clause.tryEnd = clause.tryStart + Read32(p + 8);
                        clause.handlerStart = Read32(p + 12);
                        clause.handlerEnd = clause.handlerStart + Read32(p + 16);
                        clause.filterStart = Read32(p + 20);
                        // An end below its start means that the 32-bit sum wrapped: 0xFFFFFFF0 +
                        // 0x20 gives 0x10. The small form needs no such test, as a 16-bit start
                        // and an 8-bit length cannot overflow.
                        if (clause.tryEnd < clause.tryStart || clause.handlerEnd < clause.handlerStart)
                            return Fail(why, "an exception clause outside the code");
                    }
                    else
                    {
                        // The 12 bytes are packed as 2, 2, 1, 2, 1 and 4, so the handler's start
                        // lies at the odd offset 5.
                        clause.flags = Read16(p);
                        clause.tryStart = Read16(p + 2);
                        clause.tryEnd = clause.tryStart + p[4];
                        clause.handlerStart = Read16(p + 5);
                        clause.handlerEnd = clause.handlerStart + p[7];
                        clause.filterStart = Read32(p + 8);
                    }
                    // Only checked clauses are stored, so CheckStack may use their offsets as
                    // indexes without a test of its own.
                    if (!CheckClause(clause, why))
                        return false;
                    m_Clauses.push_back(clause);
                }
            }
            // The runtime steps over a small section's two-byte header and then size - 4 more,
            // so the section after a small one lies two bytes short of the end its size gives.
            at = ((misalignment + at + size - (fat ? 0 : 2) + 3) & ~size_t(3)) - misalignment;
        }
        return true;
    }

    // The kinds are 0 for catch, 1 for filter, 2 for finally and 4 for fault. They are single
    // values here and not flags to be combined, so 3 is refused.
    bool CheckClause(const Clause& clause, std::string& why) const
    {
        if (clause.flags != 0 && clause.flags != 1 && clause.flags != 2 && clause.flags != 4)
            return Fail(why, Format("an exception clause of the unknown kind %u", clause.flags));
        if (!IsStart(clause.tryStart) || !IsStart(clause.tryEnd) || !IsStart(clause.handlerStart) || !IsStart(clause.handlerEnd) ||
            clause.tryStart >= clause.tryEnd || clause.handlerStart >= clause.handlerEnd || clause.tryEnd > m_CodeSize || clause.handlerEnd > m_CodeSize)
            return Fail(why, "an exception clause outside the code or not on its instructions");
        // A filter's code comes before the handler it decides about, so its start must lie below
        // the handler's.
        if (clause.flags == 1 && (!IsStart(clause.filterStart) || clause.filterStart >= clause.handlerStart))
            return Fail(why, "an exception filter outside the code or not on its instructions");
        // A clause's last four bytes have two meanings: a filter's start for kind 1, the token of
        // the caught type for kind 0. For finally and fault they are not looked at.
        if (clause.flags == 0 && !CheckToken(kTypeToken, clause.filterStart, why))
            return false;
        return true;
    }

    // The evaluation stack's depth at each instruction reached: never below what it takes,
    // never past the header's maximum, the same by every path that reaches an instruction.
    // Code no path reaches is left to the compiler, which takes it with an empty stack.
    bool CheckStack(uint32_t& offset, std::string& why)
    {
        // Works as a worklist: Reach notes an entry point with its depth, and Walk follows the
        // code from there, adding the branch targets it meets. The list may hold leftovers from an
        // earlier body that failed, hence the clear.
        m_Pending.clear();
        if (!Reach(0, 0, why))
            return false;
        // Handlers and filters are entered by the runtime and not by a branch, so they must be
        // added by hand. A catch handler, a filter and a filter's handler begin with the exception
        // object on the stack, depth 1; finally and fault begin empty, as does a try block. With
        // these depths noted before any walk, code that falls into a try block with values on the
        // stack is found as a mismatch.
        for (const Clause& clause : m_Clauses)
        {
            offset = clause.tryStart;
            if (!Reach(clause.tryStart, 0, why) || !Reach(clause.handlerStart, clause.flags == 0 || clause.flags == 1 ? 1 : 0, why) ||
                (clause.flags == 1 && !Reach(clause.filterStart, 1, why)))
                return false;
        }
        while (!m_Pending.empty())
        {
            const uint32_t start = m_Pending.back();
            m_Pending.pop_back();
            if (!Walk(start, offset, why))
                return false;
        }
        return true;
    }

    // Notes the depth an instruction is reached with; one reached before must agree.
    bool Reach(uint32_t at, int height, std::string& why)
    {
        // There is no range test on the index here: Decode has bounded the branch targets and
        // CheckClause the clause offsets.
        if (m_Starts[at] != kStart)
            return Fail(why, Format("a branch to %u, inside an instruction", at));
        if (m_Heights[at] >= 0)
        {
            if (m_Heights[at] != height)
                return Fail(why, Format("the stack %d deep here and %d deep by another path", height, int(m_Heights[at])));
            return true;
        }
        // The depth is set in the same step as the push, so an instruction enters the list once at
        // most, and loops in the code cannot keep the list going.
        m_Heights[at] = height;
        m_Pending.push_back(at);
        return true;
    }

    // From an instruction whose depth is known, on through the code it falls into.
    bool Walk(uint32_t at, uint32_t& offset, std::string& why)
    {
        // Kept in locals: the stores into the depths could otherwise alias every member.
        const uint8_t* const code = m_Code;
        const uint32_t codeSize = m_CodeSize;
        const int maxStack = int(m_MaxStack);
        // The depth was noted by the Reach that queued this instruction. From here it is carried
        // along as a running count.
        int height = m_Heights[at];
        for (;;)
        {
            const uint8_t byte = code[at];
            // Nothing is tested again here: Decode has refused unknown opcodes, cut-off second
            // bytes and operands that run past the end.
            const OpCode& op = byte == 0xFE ? kTwoByte[code[at + 1]] : kOneByte[byte];
            const uint32_t size = byte == 0xFE ? 2 : 1;
            const uint8_t* operand = code + at + size;
            uint64_t length = size + uint32_t(OperandSize(op.operand));
            if (op.operand == kSwitch)
                length += uint64_t(Read32(operand)) * 4;
            const uint32_t next = uint32_t(at + length);
            int pops = op.pops, pushes = op.pushes;
            if (pops == kCall || pushes == kCall)
            {
                MethodShape callee;
                // A return must find exactly its value, or nothing for a method that returns none;
                // a value left over is a failure as well. Its operand is empty, so this case has
                // to come before the one that reads a token.
                if (op.flow == kReturn)
                {
                    pops = m_Method.returnsValue ? 1 : 0;
                    if (height != pops)
                        return FailAt(offset, at, why, Format("a return with %d values on the stack", height));
                }
                else if (!m_Metadata.CallShape(Read32(operand), callee))
                    return FailAt(offset, at, why, Format("a call of the token 0x%08x, which names no method", Read32(operand)));
                else if ((byte == 0x6F || byte == 0x73) && !callee.instance)
                    return FailAt(offset, at, why, Format("a %s of the static method 0x%08x", byte == 0x73 ? "newobj" : "callvirt", Read32(operand)));
                else
                {
                    const bool newObject = byte == 0x73;
                    // A constructor whose signature lists `this` is not handed it by newobj.
                    const int explicitThis = newObject && callee.instance && !callee.hasThis && callee.parameters > 0 ? 1 : 0;
                    // An instance call with 2 parameters takes 3 values, and calli (0x29) takes
                    // one more for the function pointer. A newobj of the same shape takes 2, since
                    // the object is made by the instruction; if the signature lists `this`, there
                    // are 3 parameters and 3 - 1 = 2 again.
                    pops = int(callee.parameters) + (callee.hasThis && !newObject ? 1 : 0) + (byte == 0x29 ? 1 : 0) - explicitThis;
                    // newobj leaves the new object even though its constructor returns nothing.
                    pushes = newObject || callee.returnsValue ? 1 : 0;
                }
            }
            // Must come before the depth is changed: an add on a stack of 1 would end at 1 - 2 + 1
            // = 0, which looks valid, although it took a value that was not there.
            if (height < pops)
                return FailAt(offset, at, why, Format("%d values taken from a stack of %d", pops, height));
            height += pushes - pops;
            if (height > maxStack)
                return FailAt(offset, at, why, Format("the stack %d deep, past its maximum of %u", height, m_MaxStack));
            // Tested after the pops, so endfilter may have its one result on the stack but nothing
            // beneath it.
            if ((op.flow == kEndBlock || op.flow == kJmp) && height != 0)
                return FailAt(offset, at, why, Format("the block ends with %d values on the stack", height));
            // leave throws away whatever is on the stack, so its target is reached with depth 0
            // even when 3 values were there.
            const int branchHeight = op.flow == kLeave ? 0 : height;
            switch (op.operand)
            {
                case kShortBranch:
                    if (!Reach(uint32_t(int64_t(next) + int8_t(operand[0])), branchHeight, why))
                        return FailAt(offset, at);
                    break;
                case kBranch:
                    if (!Reach(uint32_t(int64_t(next) + int32_t(Read32(operand))), branchHeight, why))
                        return FailAt(offset, at);
                    break;
                case kSwitch:
                    // The targets get the depth left after the selector was taken, the same one
                    // the following instruction gets when no target is chosen.
                    for (uint32_t i = 0, count = Read32(operand); i < count; ++i)
                        if (!Reach(uint32_t(int64_t(next) + int32_t(Read32(operand + 4 + 4 * i))), height, why))
                            return FailAt(offset, at);
                    break;
                default:
                    break;
            }
            if (op.flow != kNext && op.flow != kConditional && op.flow != kPrefix)
                return true;
            // An instruction that falls through, such as a call or a conditional branch, cannot be
            // the last one, because there would be nothing after it to run.
            if (next >= codeSize)
                return FailAt(offset, at, why, "the code runs on past its end");
            // A prefix and its instruction are one: the depth is noted at the prefix.
            if (op.flow != kPrefix)
            {
                // A depth already known means that the next instruction has been walked or is
                // waiting in the list, so this path can stop if the depths agree. Otherwise the
                // depth is noted without a push, because this same loop goes on with it.
                int32_t& known = m_Heights.data()[next];
                if (known >= 0)
                    return known == height ? true
                                           : FailAt(offset, at, why, Format("the stack %d deep here and %d deep by another path", height, int(known)));
                known = height;
            }
            at = next;
        }
    }

    // A failure at the instruction at `at`, its reason already given or given here.
    static bool FailAt(uint32_t& offset, uint32_t at)
    {
        offset = at;
        return false;
    }
    static bool FailAt(uint32_t& offset, uint32_t at, std::string& why, const std::string& text)
    {
        offset = at;
        return Fail(why, text);
    }

    // Returns false every time, so that a caller can set the reason and leave in a single return
    // statement.
    static bool Fail(std::string& why, const std::string& text)
    {
        why = text;
        return false;
    }

    const MethodShape& m_Method;
    const MethodCodeMetadata& m_Metadata;
    dynamic_array<uint8_t>& m_Starts;
    dynamic_array<int32_t>& m_Heights;
    dynamic_array<Clause>& m_Clauses;
    dynamic_array<uint32_t>& m_Pending;
    // Points into the caller's body and is set once ReadHeader has accepted the sizes.
    const uint8_t* m_Code = nullptr;
    uint32_t m_HeaderSize = 0;
    uint32_t m_CodeSize = 0;
    uint32_t m_MaxStack = 0;
    uint32_t m_Locals = 0;
    bool m_MoreSections = false;
};
}

// The working arrays belong to the checker so that one checker can go through many bodies with
// them. Every check overwrites them, so a checker must not be used by two threads at the same
// time.
MethodCodeChecker::MethodCodeChecker() : m_Starts(kMemTempAlloc), m_Heights(kMemTempAlloc), m_Clauses(kMemTempAlloc), m_Pending(kMemTempAlloc) {}

// Each call makes a new reader, so only the arrays carry over from one body to the next, and the
// reader resets them as it goes. Of `bodyAt`, the body's position in the file, only the remainder
// by 4 counts, for finding the exception sections.
bool MethodCodeChecker::Check(const uint8_t* body, size_t available, uint64_t bodyAt, const MethodShape& method, const MethodCodeMetadata& metadata,
                              uint32_t& offset, std::string& why)
{
    CodeReader reader(method, metadata, m_Starts, m_Heights, m_Clauses, m_Pending);
    return reader.Check(body, available, bodyAt, offset, why);
}

// For a single body: the arrays are made and released within the call. Code that checks many
// methods can keep one MethodCodeChecker instead.
bool CheckMethodCode(const uint8_t* body, size_t available, uint64_t bodyAt, const MethodShape& method, const MethodCodeMetadata& metadata,
                     uint32_t& offset, std::string& why)
{
    MethodCodeChecker checker;
    return checker.Check(body, available, bodyAt, method, metadata, offset, why);
}
