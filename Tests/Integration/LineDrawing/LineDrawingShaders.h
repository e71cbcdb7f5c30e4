#pragma once

// The strip's own vertex colours, laid over the background by their alpha: what both the
// line and the trail tests draw with.
inline const char* const kVertexColourShader =
    "Shader \"Test/TrailColour\" {\n"
    "SubShader { Tags { \"Queue\"=\"Transparent\" } Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off Cull Off\n"
    "Program \"vp\" { SubProgram \"opengl \" { \"!!GLSL\n"
    "varying vec4 v_Color;\n"
    "#ifdef VERTEX\n"
    "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v_Color = gl_Color; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "void main() { gl_FragColor = v_Color; }\n"
    "#endif\n"
    "\" } } } } }\n";
