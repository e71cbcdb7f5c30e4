#pragma once

// An interned shader property name. Ordinary names get consecutive indices from 0;
// built-in parameter names carry one or both of the two top bits, so a program's
// uniforms can be told from material properties by the index alone.

namespace Techne
{
enum
{
    kBuiltinVectorNameBit = 0x80000000u,
    kBuiltinMatrixNameBit = 0x40000000u,
    kBuiltinTexEnvNameBits = 0xC0000000u,
    kBuiltinNameMask = 0xC0000000u,
};

struct FastPropertyName
{
    int index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(int i) : index(i) {}
    explicit FastPropertyName(const char* name) { Init(name); }

    void Init(const char* name);
    const char* GetName() const;
    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (static_cast<unsigned>(index) & kBuiltinNameMask) != 0; }
    bool IsBuiltinVector() const { return IsBuiltin() && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinVectorNameBit; }
    bool IsBuiltinMatrix() const { return IsBuiltin() && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinMatrixNameBit; }
    bool IsBuiltinTexEnv() const { return IsBuiltin() && (static_cast<unsigned>(index) & kBuiltinNameMask) == kBuiltinTexEnvNameBits; }
    int BuiltinIndex() const { return static_cast<int>(static_cast<unsigned>(index) & ~kBuiltinNameMask); }

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }
};
}
