#pragma once

// The saved half of a material's values: texture placements, floats and colours by
// property name, exactly what a material file stores. It is independent of any
// shader, so values for names the current shader does not declare survive a switch
// of shaders.

#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/LabelledAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Texture;

namespace Techne { class PropertySheet; }

struct OrlimTexEnv
{
    Vector2f m_Scale = Vector2f(1.0f, 1.0f);
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    PPtr<Texture> m_Texture;

    static const char* GetTypeString() { return "OrlimTexEnv"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class OrlimPropertySheet
{
public:
    template<class T> using Map = std::map<Techne::FastPropertyName, T, std::less<Techne::FastPropertyName>,
                                           LabelledAllocator<std::pair<const Techne::FastPropertyName, T>, kMemShaderId> >;
    typedef Map<OrlimTexEnv> TexEnvMap;
    typedef Map<float> FloatMap;
    typedef Map<ColorRGBAf> ColorMap;

    static const char* GetTypeString() { return "OrlimPropertySheet"; }

    // Adds the declared properties of a parsed shader's defaults that this set lacks.
    bool AddNewTechneProps(const Techne::PropertySheet& defaults);
    // Copies saved values into the sheet, only for properties it already holds.
    void AssignDefinedPropertiesTo(Techne::PropertySheet& sheet) const;
    void AddNewSerializedProps(const OrlimPropertySheet& other);

    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};

// The entries sorted by name text, the order the files are written in.
void OrlimPropertySheet_MakeSortedTexEnvs(const OrlimPropertySheet::TexEnvMap& map, std::vector<std::pair<Techne::FastPropertyName, OrlimTexEnv> >& out);
void OrlimPropertySheet_MakeSortedFloats(const OrlimPropertySheet::FloatMap& map, std::vector<std::pair<Techne::FastPropertyName, float> >& out);
void OrlimPropertySheet_MakeSortedColors(const OrlimPropertySheet::ColorMap& map, std::vector<std::pair<Techne::FastPropertyName, ColorRGBAf> >& out);
