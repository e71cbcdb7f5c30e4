#pragma once

// An interned shader property name. Ordinary names get consecutive indices from 0;
// names of the device's built-in parameters carry a tag in the two top bits and the
// table index below it, so they address the device's value storage directly.

#include <cstdint>

struct ICallString;

namespace Techne
{
enum
{
    kBuiltinVectorNameBit = 0x40000000u,
    kBuiltinMatrixNameBit = 0x80000000u,
    kBuiltinTexEnvNameBits = 0xC0000000u,
    kBuiltinNameMask = 0xC0000000u,
};

struct FastPropertyName
{
    int index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int i) : index(i) {}
    explicit FastPropertyName(const char* name) { Init(name); }

    // Before the registry exists the name is queued and reads -1 until start-up;
    // the text must stay alive until then.
    void Init(const char* name);
    void InitBy28BitHash(uint32_t hash);
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (static_cast<unsigned>(index) & kBuiltinNameMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinVectorNameBit; }
    bool IsBuiltinMatrix() const { return index != -1 && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinMatrixNameBit; }
    bool IsBuiltinTexEnv() const { return index != -1 && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinTexEnvNameBits; }
    int BuiltinIndex() const { return static_cast<int>(static_cast<unsigned>(index) & ~kBuiltinNameMask); }

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }
};

// The CRC-32 of the name masked to 28 bits: how animation bindings name a property.
uint32_t GenerateFastPropertyName28BitHash(const char* name);
int GetFastPropertyIndexByName(const char* name);

namespace CommonPropertyNames
{
    void StaticInitialize(void* userData);
    void StaticCleanup(void* userData);
}
}

// Defined with the shader bindings, which read the script string's characters.
Techne::FastPropertyName ScriptingStringToProperty(const ICallString& name);
