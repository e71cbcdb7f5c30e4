// Presets: the values of every input as a small line-based text. The reader is
// tolerant and line based; it is not an XML parser.
#include <cstdio>
#include <cstdlib>
#include "Runtime/Graphics/Substance/ProceduralMaterial.h"

namespace
{
    // Returns the text from position up to the next '\n', without that character, and moves
    // position past it. With "ab\ncd" the first call gives "ab" and position 3, the second "cd"
    // and position 5, which is the text's size and ends the loop in SetPreset.
    std::string ProceduralPreset_getLine(size_t& position, const std::string& text)
    {
        const size_t end = text.find('\n', position);
        std::string line = text.substr(position, end == std::string::npos ? std::string::npos : end - position);
        position = end == std::string::npos ? text.size() : end + 1;
        return line;
    }

    // Splits key="a,b" into values and returns their number. 0 stands for a missing key, a first
    // match that is not followed by =" or an empty value. An empty piece between commas counts,
    // one at the end does not: "1,,2" gives 3 and "1,2," gives 2.
    int ProceduralPreset_parseValues(std::vector<std::string>& values, const std::string& key, const std::string& line)
    {
        values.clear();
        const size_t found = line.find(key);
        if (found == std::string::npos)
            return 0;
        const std::string rest = line.substr(found + key.size());
        if (rest.size() <= 2 || rest[0] != '=' || rest[1] != '"')
            return 0;
        std::string current;
        for (size_t i = 2; i < rest.size() && rest[i] != '"'; ++i)
        {
            if (rest[i] == ',')
            {
                values.push_back(current);
                current.clear();
            }
            else
                current += rest[i];
        }
        if (!current.empty())
            values.push_back(current);
        return int(values.size());
    }

    // Types above 10 count as -1 and never match a value count.
    int PresetComponentCount(int type)
    {
        // The result here must not be 0, because value="" also parses to 0 values and would then
        // pass the count check in SetPreset.
        return type > 10 ? -1 : GetSubstanceComponentCount(type);
    }
}

std::string ProceduralMaterial::GetPreset() const
{
    std::string text = "<sbspresets formatversion=\"1.0\" count=\"1\">\n";
    text += " <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n";
    char number[64];
    for (const SubstanceInput& input : m_Inputs)
    {
        text += " <presetinput identifier=\"";
        text += input.name;
        // The fixed text and two ints of full width stay under 50 characters, so the 64-byte
        // buffer does not cut them short.
        snprintf(number, sizeof(number), "\" uid=\"%d\" type=\"%d\" value=\"", int(input.internalIdentifier), input.internalType);
        text += number;
        // Inputs with a type above 10 are still listed, but with an empty value, which SetPreset
        // passes over.
        const int count = input.internalType <= 10 ? GetSubstanceComponentCount(input.internalType) : 0;
        for (int c = 0; c < count; ++c)
        {
            if (c > 0)
                text += ",";
            if (IsSubstanceIntegerType(input.internalType))
                snprintf(number, sizeof(number), "%d", int(input.value.scalar[c]));
            else
                snprintf(number, sizeof(number), "%f", input.value.scalar[c]);
            text += number;
        }
        text += "\"/>\n";
    }
    text += " </sbspreset>\n";
    text += "</sbspresets>\n";
    return text;
}

bool ProceduralMaterial::SetPreset(const std::string& text)
{
    size_t position = 0;
    std::string line = ProceduralPreset_getLine(position, text);
    if (line.find("formatversion=\"1.0\"") == std::string::npos)
        return false;
    std::vector<std::string> values;
    while (position < text.size() && line.find("/sbspreset") == std::string::npos)
    {
        line = ProceduralPreset_getLine(position, text);
        if (line.find("presetinput") == std::string::npos)
            continue;
        if (ProceduralPreset_parseValues(values, "identifier", line) != 1)
            continue;
        // Copied, because the next parse clears values.
        const std::string name = values[0];
        const SubstanceInput* input = FindSubstanceInput(name);
        // GetPreset writes these two inputs like the others, but reading leaves them at their
        // current values.
        if (input == nullptr || name == "$normalformat" || name == "$outputsize")
            continue;
        if (ProceduralPreset_parseValues(values, "type", line) != 1)
            continue;
        const int type = atoi(values[0].c_str());
        if (type != input->internalType || type == 5)
            continue;
        const int count = ProceduralPreset_parseValues(values, "value", line);
        if (count != PresetComponentCount(type))
            continue;
        // Components the type lacks stay 0: a value of "0.5,1" is set as (0.5, 1, 0, 0).
        float components[4] = {0, 0, 0, 0};
        for (int c = 0; c < count && c < 4; ++c)
            components[c] = float(atof(values[size_t(c)].c_str()));
        SetSubstanceVector(name, Vector4f(components[0], components[1], components[2], components[3]));
    }
    // Runs once after all lines, even when each of them was passed over; the result only tells
    // that the format version matched.
    RebuildTextures();
    return true;
}
