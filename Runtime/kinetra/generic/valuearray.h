#pragma once

// Value layouts, value arrays and masks: every generic value animation evaluation
// moves (controller parameters, animated floats, ints, positions, rotations,
// scales) lives in one of six typed parts, addressed through an immutable layout.
// The per-frame operations allocate nothing.

#include <cstddef>
#include <cstdint>
#include "Runtime/Serialize/Blobification/OffsetPtr.h"
#include "Runtime/kinetra/math/float4.h"

namespace kinetra
{
namespace memory { class Allocator; class RecordSize; }

// Stored in files.
enum ValueType
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeRotation = 7,
    kValueTypeScale = 8,
    kValueTypeTrigger = 9,
    kValueTypeUnset = 10,
};

struct ValueConstant
{
    uint32_t m_ID;
    uint32_t m_TypeID; // stored for the layout's builder; no operation reads it
    uint32_t m_Type;
    uint32_t m_Index;  // slot within the typed part of m_Type

    ValueConstant() : m_ID(0), m_TypeID(0), m_Type(kValueTypeUnset), m_Index(0) {}

    static const char* GetTypeString() { return "ValueConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueArrayConstant
{
    uint32_t m_Count;
    OffsetPtr<ValueConstant> m_ValueArray;

    ValueArrayConstant() : m_Count(0) {}

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct ValueArray
{
    uint32_t m_BoolCount;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<math::float4> m_ScaleValues;

    ValueArray() : m_BoolCount(0), m_IntCount(0), m_FloatCount(0), m_PositionCount(0), m_QuaternionCount(0), m_ScaleCount(0) {}

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// One flag per slot; the bool part of a mask made by CreateValueArrayMask is empty.
struct ValueArrayMask
{
    uint32_t m_BoolCount;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount;
    OffsetPtr<bool> m_IntValues;
    uint32_t m_FloatCount;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_PositionCount;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount;
    OffsetPtr<bool> m_ScaleValues;

    ValueArrayMask() : m_BoolCount(0), m_IntCount(0), m_FloatCount(0), m_PositionCount(0), m_QuaternionCount(0), m_ScaleCount(0) {}

    static const char* GetTypeString() { return "ValueArrayMask"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Layouts.
void SetupValueArrayConstant(ValueArrayConstant* constant, ValueType type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(ValueType type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstant(const uint32_t* types, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CreateValueArrayConstantCopy(const ValueArrayConstant* source, uint32_t count, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// Values and masks.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
// The bytes of the one block an array or a mask of this layout is made in, its header first.
size_t GetValueArrayBlockSize(const ValueArrayConstant* constant);
size_t GetValueArrayMaskBlockSize(const ValueArrayConstant* constant);
// What CreateValueArray and CreateValueArrayMask ask of their allocator, added to size.
void AddValueArraySize(const ValueArrayConstant* constant, memory::RecordSize& size);
void AddValueArrayMaskSize(const ValueArrayConstant* constant, memory::RecordSize& size);
void SetValueMask(ValueArrayMask* mask, bool value);
void CopyValueMask(ValueArrayMask* destination, const ValueArrayMask* source);
void OrValueMask(ValueArrayMask* destination, const ValueArrayMask* source);
void AndValueMask(ValueArrayMask* destination, const ValueArrayMask* source);
void InvertValueMask(ValueArrayMask* mask);
// The destination's flags are the inverse of the source's.
void CopyInvertedValueMask(ValueArrayMask* destination, const ValueArrayMask* source);

// Copies; the destination is written in place.
void ValueArrayCopy(const ValueArray* source, ValueArray* destination);
void ValueArrayCopy(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                    const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);
void ValueArrayReverseCopy(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                           const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);
void ValueArrayCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
void ValueArrayCopyInverseMask(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);

// Blending; all arrays of one call come from the same layout.
void ValueArrayBlend(const ValueArray* defaults, ValueArray* output, const ValueArray* const* sources,
                     const float* weights, uint32_t count, const ValueArrayMask* mask);
void ValueArrayAdd(const ValueArray* defaults, const ValueArray* values, const ValueArrayMask* mask, float weight,
                   bool additive, ValueArray* output, ValueArrayMask* pendingMask);
void ValueArraySub(const ValueArray* reference, ValueArray* values, const ValueArrayMask* mask);
void ValueArrayLoop(const ValueArray* start, const ValueArray* stop, ValueArray* values, float loopWeight, const ValueArrayMask* mask);
}
