#pragma once

// A method's code is outside input too: with its verifier off the runtime's compiler
// trusts every opcode, operand, branch and token, and crashes on one it cannot follow.
// Each body is read here as the compiler will read it, before the first frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include "Runtime/Utilities/dynamic_array.h"

// What a call does to the evaluation stack.
struct MethodShape
{
    uint32_t parameters = 0;
    // An argument for `this` not counted in `parameters`.
    bool hasThis = false;
    // An instance method, also when its signature lists `this` among the parameters.
    bool instance = false;
    bool returnsValue = false;
};

// What the code's tokens are checked against: the assembly's tables and heaps.
class MethodCodeMetadata
{
public:
    virtual ~MethodCodeMetadata() {}
    virtual uint32_t Rows(int table) const = 0;
    virtual uint32_t UserStringHeapSize() const = 0;
    // The shape of the method a call token names (or, for a stand-alone signature, of
    // the call through a pointer); false when the token names no method signature.
    virtual bool CallShape(uint32_t token, MethodShape& shape) const = 0;
    // The number of locals of a local-variable signature token; false when it names none.
    virtual bool LocalCount(uint32_t token, uint32_t& count) const = 0;
};

// An exception clause's blocks, in offsets of the code.
struct MethodCodeClause
{
    uint32_t flags, tryStart, tryEnd, handlerStart, handlerEnd, filterStart;
};

// Checks bodies one after another, its buffers kept from one body to the next: the tens of
// thousands of bodies of a large assembly allocate only while the largest grows.
class MethodCodeChecker
{
public:
    MethodCodeChecker();

    // True when the body at `body` (at most `available` bytes of the file from there, the
    // body at `bodyAt` of its file) is one the compiler can follow: its header, code, every
    // instruction and exception clause. Otherwise false, with the IL offset at fault and why.
    // The exception sections follow the code at the file's next four-byte boundary, where the
    // runtime, which maps the whole file, reads them.
    bool Check(const uint8_t* body, size_t available, uint64_t bodyAt, const MethodShape& method, const MethodCodeMetadata& metadata,
               uint32_t& offset, std::string& why);

private:
    dynamic_array<uint8_t> m_Starts;
    dynamic_array<int32_t> m_Heights;
    dynamic_array<MethodCodeClause> m_Clauses;
    dynamic_array<uint32_t> m_Pending;
};

// One body alone, as MethodCodeChecker::Check.
bool CheckMethodCode(const uint8_t* body, size_t available, uint64_t bodyAt, const MethodShape& method, const MethodCodeMetadata& metadata,
                     uint32_t& offset, std::string& why);
