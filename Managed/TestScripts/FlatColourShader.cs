// Sources of shaders that draw every fragment in one colour, both faces, without writing
// depth: a fixed colour ("r, g, b"), or the material's "_Color".
public static class FlatColourShader
{
    public static string Source(string name, string rgb)
    {
        return Build(name, "", "void main() { gl_FragColor = vec4(" + rgb + ", 1.0); }\n");
    }

    public static string Tinted(string name)
    {
        return Build(name, "Properties { _Color (\"Color\", Color) = (1, 1, 1, 1) }\n",
                     "uniform vec4 _Color;\nvoid main() { gl_FragColor = vec4(_Color.rgb, 1.0); }\n");
    }

    static string Build(string name, string properties, string fragment)
    {
        return "Shader \"Test/" + name + "\" {\n" + properties +
            "SubShader { Pass { Cull Off ZWrite Off\n" +
            "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
            "#ifdef VERTEX\n" +
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n" +
            "#endif\n" +
            "#ifdef FRAGMENT\n" + fragment +
            "#endif\n" +
            "\" } } } } }\n";
    }
}
