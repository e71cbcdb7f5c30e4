// Sources of shaders that draw every fragment in one colour, both faces, without writing
// depth: a fixed colour ("r, g, b"), or the material's "_Color".
public static class FlatColourShader
{
    public static string Source(string name, string rgb)
    {
        return Build(name, "", "", "gl_FragColor = vec4(" + rgb + ", 1.0);", "fragColor = vec4(" + rgb + ", 1.0);");
    }

    public static string Tinted(string name)
    {
        return Build(name, "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n", "uniform vec4 _Color;\n",
                     "gl_FragColor = vec4(_Color.rgb, 1.0);", "fragColor = vec4(_Color.rgb, 1.0);");
    }

    // A program for the legacy GL device and one for the GL core device.
    static string Build(string name, string properties, string uniforms, string legacyColour, string coreColour)
    {
        return "Shader \"Test/" + name + "\" {\n" + properties +
            "SubShader { Pass { Cull Off ZWrite Off\n" +
            "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
            "#ifdef VERTEX\n" +
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n" +
            "#endif\n" +
            "#ifdef FRAGMENT\n" + uniforms + "void main() { " + legacyColour + " }\n" +
            "#endif\n" +
            "\" }\n" +
            "SubProgram \"glcore \" { \"!!GL3x\n" +
            "#version 330\n" +
            "#ifdef VERTEX\n" +
            "in vec4 _glesVertex;\n" +
            "uniform mat4 glstate_matrix_mvp;\n" +
            "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n" +
            "#endif\n" +
            "#ifdef FRAGMENT\n" + uniforms + "out vec4 fragColor;\n" + "void main() { " + coreColour + " }\n" +
            "#endif\n" +
            "\" } } } } }\n";
    }
}
