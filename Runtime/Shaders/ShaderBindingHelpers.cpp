// What the shader bindings convert from script values: a script string read straight into
// a property name. The shader level keeps no script strings of its own.

#include <mono/metadata/object.h>
#include <string>
#include "Runtime/Scripting/Backend/Mono/ScriptingBackendApi_Mono.h"
#include "Runtime/Shaders/FastPropertyName.h"

Techne::FastPropertyName ScriptingStringToProperty(const ICallString& name)
{
    Techne::FastPropertyName property;
    if (name.IsNull())
        return property;
    enum { kLocalBufferSize = 256 };
    const int length = name.Length();
    if (length < kLocalBufferSize)
    {
        char buffer[kLocalBufferSize];
        const uint16_t* units = reinterpret_cast<const uint16_t*>(mono_string_chars(name.GetScriptingString()));
        if (FastTestAndConvertUtf16ToAscii(buffer, units, length))
        {
            buffer[length] = '\0';
            property.Init(buffer);
            return property;
        }
    }
    const std::string utf8 = name.AsUTF8();
    property.Init(utf8.c_str());
    return property;
}
