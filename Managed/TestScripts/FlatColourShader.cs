// The source of a shader that draws every fragment in one colour ("r, g, b"), both faces,
// without writing depth.
public static class FlatColourShader
{
    public static string Source(string name, string rgb)
    {
        return "Shader \"Test/" + name + "\" {\n" +
            "SubShader { Pass { Cull Off ZWrite Off\n" +
            "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n" +
            "#ifdef VERTEX\n" +
            "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n" +
            "#endif\n" +
            "#ifdef FRAGMENT\n" +
            "void main() { gl_FragColor = vec4(" + rgb + ", 1.0); }\n" +
            "#endif\n" +
            "\" } } } } }\n";
    }
}
