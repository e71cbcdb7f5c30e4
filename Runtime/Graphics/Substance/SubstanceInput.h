#pragma once

// The stored description and value of one input of a procedural material.

#include <cfloat>
#include <cstddef>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"

class Texture2D;
const char* PPtrClassName(const Texture2D*);

enum SubstanceInputFlags
{
    kSubstanceInputNeverHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputCached = 0x4,
    kSubstanceInputRepush = 0x8,
    kSubstanceInputClamped = 0x10,
};

// Property types the script-side description receives; these two mean something here.
enum SubstanceInputPropertyType
{
    kSubstanceInputEnum = 7,
    kSubstanceInputTexture = 8,
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SubstanceEnumItem
{
    int value = 0;
    std::string text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct SubstanceInput
{
    std::string name;
    std::string label;
    std::string group;
    int type = 1;
    SubstanceValue value;
    int internalType = 0;
    unsigned internalIndex = 0;
    unsigned internalIdentifier = 0;
    std::vector<std::string> componentLabels;
    float minimum = -FLT_MAX;
    float maximum = FLT_MAX;
    float step = 0.0f;
    unsigned flags = kSubstanceInputRepush;
    std::set<unsigned> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;
    // The input's UID in the current linked data; run time only.
    unsigned shuffledIdentifier = 0;

    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Kit memory under kMemSubstance; null (not a fatal error) when there is none, so each
// caller reports it with its own message.
void* SubstanceAllocate(size_t size, size_t alignment);

// Value components of a kit input type: 0, 4 -> 1; 1, 8 -> 2; 2, 9 -> 3; 3, 10 -> 4; else 0.
int GetSubstanceComponentCount(int internalType);
bool IsSubstanceIntegerType(int internalType);

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
    transfer.Align();
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
}
