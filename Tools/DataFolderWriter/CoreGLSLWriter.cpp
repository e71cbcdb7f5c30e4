/*
 * Gives shaders written for legacy OpenGL a second set of programs for the core profile.
 * WithGLCorePrograms walks the shader text and, after each legacy GLSL subprogram, appends a
 * "glcore" twin with the same keywords. CoreGLSLProgram makes the twin's text by splitting the
 * legacy program into its stages and the code they share, and TranslateStage rewrites each stage
 * word by word from the renaming tables. The translation is lexical: nothing is parsed, so a name
 * is replaced wherever it stands as a whole word.
 */
#include "Tools/DataFolderWriter/CoreGLSLWriter.h"

#include <cctype>
#include <cstring>
#include <set>

#include "Runtime/GfxDevice/GLSLUtilities.h"

namespace
{
    enum Stage
    {
        kVertexStage,
        kFragmentStage
    };

    // A legacy name, its core name and, when the core stage must declare it, the declaration.
    struct Renaming
    {
        const char* legacy;
        const char* core;
        const char* declaration;
    };

    // The vertex inputs take the device's attribute names, which it binds to fixed locations;
    // the fixed-function matrices the built-in uniforms the device fills per draw.
    const Renaming kVertexRenamings[] = {
        {"varying", "out", nullptr},
        {"attribute", "in", nullptr},
        {"gl_Vertex", "_glesVertex", "in vec4 _glesVertex;\n"},
        {"gl_Color", "_glesColor", "in vec4 _glesColor;\n"},
        {"gl_Normal", "_glesNormal", "in vec3 _glesNormal;\n"},
        {"gl_MultiTexCoord0", "_glesMultiTexCoord0", "in vec4 _glesMultiTexCoord0;\n"},
        {"gl_MultiTexCoord1", "_glesMultiTexCoord1", "in vec4 _glesMultiTexCoord1;\n"},
        {"gl_MultiTexCoord2", "_glesMultiTexCoord2", "in vec4 _glesMultiTexCoord2;\n"},
        {"gl_MultiTexCoord3", "_glesMultiTexCoord3", "in vec4 _glesMultiTexCoord3;\n"},
        {"gl_MultiTexCoord4", "_glesMultiTexCoord4", "in vec4 _glesMultiTexCoord4;\n"},
        {"gl_MultiTexCoord5", "_glesMultiTexCoord5", "in vec4 _glesMultiTexCoord5;\n"},
        {"gl_MultiTexCoord6", "_glesMultiTexCoord6", "in vec4 _glesMultiTexCoord6;\n"},
        {"gl_MultiTexCoord7", "_glesMultiTexCoord7", "in vec4 _glesMultiTexCoord7;\n"},
    };

    // A varying is an input here and an output in the vertex table, which is why the stages need
    // separate tables. The declared array gives gl_FragData indexes 0 to 3.
    const Renaming kFragmentRenamings[] = {
        {"varying", "in", nullptr},
        {"gl_FragColor", "_glesFragColor", "out vec4 _glesFragColor;\n"},
        {"gl_FragData", "_glesFragData", "out vec4 _glesFragData[4];\n"},
    };

    // Replacements are not looked up again, so texture2D can become texture while a program's own
    // texture becomes _glesTextureName: "texture2D(texture, uv)" turns into
    // "texture(_glesTextureName, uv)". The helper functions' declarations are not translated
    // either, so their calls to texture stay as written.
    const Renaming kCommonRenamings[] = {
        {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp", "uniform mat4 glstate_matrix_mvp;\n"},
        {"gl_ModelViewMatrix", "glstate_matrix_modelview0", "uniform mat4 glstate_matrix_modelview0;\n"},
        {"gl_ProjectionMatrix", "glstate_matrix_projection", "uniform mat4 glstate_matrix_projection;\n"},
        {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0", "uniform mat4 glstate_matrix_transpose_modelview0;\n"},
        {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0", "uniform mat4 glstate_matrix_invtrans_modelview0;\n"},
        {"gl_NormalMatrix", "_glesNormalMatrix", "uniform mat3 _glesNormalMatrix;\n"},
        {"texture2D", "texture", nullptr},
        {"texture3D", "texture", nullptr},
        {"textureCube", "texture", nullptr},
        {"texture2DProj", "textureProj", nullptr},
        {"texture2DLod", "textureLod", nullptr},
        {"textureCubeLod", "textureLod", nullptr},
        {"texture2DGrad", "textureGrad", nullptr},
        // A shadow lookup is one float in the core language, four equal ones in the legacy.
        {"shadow2D", "_glesShadow2D", "vec4 _glesShadow2D(sampler2DShadow s, vec3 c) { return vec4(texture(s, c)); }\n"},
        {"shadow2DProj", "_glesShadow2DProj", "vec4 _glesShadow2DProj(sampler2DShadow s, vec4 c) { return vec4(textureProj(s, c)); }\n"},
        // Words the core language keeps for itself, free for a legacy program's own names.
        {"texture", "_glesTextureName", nullptr},
        {"sample", "_glesSampleName", nullptr},
        {"smooth", "_glesSmoothName", nullptr},
        {"flat", "_glesFlatName", nullptr},
        {"layout", "_glesLayoutName", nullptr},
        {"patch", "_glesPatchName", nullptr},
    };

    // The stage's own table is searched before the common one, and null means the word stays as it
    // is. The whole word must match, so gl_ModelViewMatrix does not catch
    // gl_ModelViewMatrixTranspose.
    const Renaming* FindRenaming(const std::string& word, Stage stage)
    {
        auto find = [&word](const auto& table) -> const Renaming* {
            for (const Renaming& entry : table)
                if (word == entry.legacy)
                    return &entry;
            return nullptr;
        };
        const Renaming* found = stage == kVertexStage ? find(kVertexRenamings) : find(kFragmentRenamings);
        return found != nullptr ? found : find(kCommonRenamings);
    }

    // The cast matters: isalpha and isalnum are undefined for negative values, which a plain char
    // can hold for bytes above 127.
    bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    bool IsWordPart(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    // The core language has the legacy extensions' functions built in.
    bool IsExtensionLine(const std::string& text, size_t lineStart)
    {
        size_t at = lineStart;
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        return text.compare(at, 10, "#extension") == 0;
    }

    // Copies the text in one pass, swapping renamed words and gathering the declarations they
    // need. Returns the stage's define, then the declarations, then the body, so that each name is
    // declared before its first use.
    std::string TranslateStage(const std::string& legacy, Stage stage)
    {
        std::string body;
        // Keyed by table entry, so a name used many times is declared once, and one never used not
        // at all.
        std::set<const Renaming*> declared;
        std::string declarations;
        size_t at = 0;
        bool lineStart = true;
        while (at < legacy.size())
        {
            // The line goes together with its newline and lineStart stays true, so several such
            // lines in a row are all dropped. Leading blanks are skipped inside the check, because
            // copying even one would clear lineStart.
            if (lineStart && IsExtensionLine(legacy, at))
            {
                const size_t end = legacy.find('\n', at);
                at = end == std::string::npos ? legacy.size() : end + 1;
                continue;
            }
            const char c = legacy[at];
            if (IsWordStart(c))
            {
                size_t end = at;
                // Takes the longest run of word characters, digits included, so that a name is
                // never matched by its beginning alone.
                while (end < legacy.size() && IsWordPart(legacy[end]))
                    ++end;
                const std::string word = legacy.substr(at, end - at);
                const Renaming* renaming = FindRenaming(word, stage);
                if (renaming == nullptr)
                    body += word;
                else
                {
                    body += renaming->core;
                    // The second member of insert's result is true only on the first insertion:
                    // two uses of gl_Vertex add one "in vec4 _glesVertex;".
                    if (renaming->declaration != nullptr && declared.insert(renaming).second)
                        declarations += renaming->declaration;
                }
                at = end;
                lineStart = false;
                continue;
            }
            body += c;
            lineStart = c == '\n';
            ++at;
        }
        // CoreGLSLProgram puts #endif right after this text, and a directive must start on its own
        // line.
        if (!body.empty() && body.back() != '\n')
            body += '\n';
        // The legacy device compiles each stage with its name defined; so does this text.
        const char* define = stage == kVertexStage ? "#define VERTEX\n" : "#define FRAGMENT\n";
        return define + declarations + body;
    }
}

// Both stages come out in one text, each inside its own #ifdef, with the #version line ahead of
// everything else as GLSL demands.
std::string CoreGLSLProgram(const std::string& legacyGLSL)
{
    std::string afterVertex, common;
    const std::string vertex = glsl::ExtractDefineBlock("VERTEX", legacyGLSL, &afterVertex);
    // Works on what the vertex extraction left, so common ends up as the code outside both blocks.
    // It is put before each stage's own code and translated once per stage: a shared "varying vec2
    // uv;" becomes "out vec2 uv;" for the vertex stage and "in vec2 uv;" for the fragment stage.
    const std::string fragment = glsl::ExtractDefineBlock("FRAGMENT", afterVertex, &common);
    return "!!GL3x#version 150\n#ifdef VERTEX\n" + TranslateStage(common + vertex, kVertexStage) + "#endif\n#ifdef FRAGMENT\n" +
           TranslateStage(common + fragment, kFragmentStage) + "#endif\n";
}

// Source text is kept unchanged and in order, with twins only inserted. A shader without legacy
// GLSL programs comes back as it was.
std::string WithGLCorePrograms(const std::string& shaderSource)
{
    static const char kLegacyTag[] = "SubProgram \"opengl \"";
    // Includes the opening quote, so a match means the program's string begins here and the text
    // proper starts 7 characters on.
    static const char kLegacyPrefix[] = "\"!!GLSL";
    std::string result;
    // Everything before this offset is already in result. A skipped subprogram leaves it alone and
    // is copied along with the next append.
    size_t copied = 0;
    // The search runs over the source and not the result, so inserted twins are never scanned.
    for (size_t tag = shaderSource.find(kLegacyTag); tag != std::string::npos; tag = shaderSource.find(kLegacyTag, tag + 1))
    {
        const size_t open = shaderSource.find('{', tag);
        if (open == std::string::npos)
            break;
        // The keywords block, if any, stands between the brace and the program's text.
        size_t program = shaderSource.find_first_not_of(" \t\n", open + 1);
        // The npos test has to come first, since compare throws when its position is past the end
        // of the string.
        if (program != std::string::npos && shaderSource.compare(program, 8, "Keywords") == 0)
        {
            const size_t keywordsEnd = shaderSource.find('}', program);
            program = keywordsEnd == std::string::npos ? keywordsEnd : shaderSource.find_first_not_of(" \t\n", keywordsEnd + 1);
        }
        // A program for another device under the legacy tag has no twin.
        if (program == std::string::npos || shaderSource.compare(program, std::strlen(kLegacyPrefix), kLegacyPrefix) != 0)
            continue;
        // The program text ends at the next double quote, and the subprogram at the first closing
        // brace after that; braces within the GLSL are thus never mistaken for the end.
        const size_t programEnd = shaderSource.find('"', program + 1);
        const size_t close = programEnd == std::string::npos ? programEnd : shaderSource.find('}', programEnd);
        if (close == std::string::npos)
            break;
        // All that stands between the brace and the program's opening quote, blanks included. For
        // a subprogram without keywords this is just white space, and the twin has none either.
        const std::string keywords = shaderSource.substr(open + 1, program - open - 1);
        const size_t textStart = program + std::strlen(kLegacyPrefix);
        const std::string legacy = shaderSource.substr(textStart, programEnd - textStart);
        // Copies up to and including the legacy subprogram's closing brace, so the twin lands
        // directly behind it as a sibling.
        result.append(shaderSource, copied, close + 1 - copied);
        result += "\nSubProgram \"glcore \" {" + keywords + "\"" + CoreGLSLProgram(legacy) + "\" }";
        copied = close + 1;
    }
    // Appends the rest after the last twin, or the whole source when none was made. A break on an
    // unfinished subprogram also ends here, so its text is kept.
    result.append(shaderSource, copied, std::string::npos);
    return result;
}
