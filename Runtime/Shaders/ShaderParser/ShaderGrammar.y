/* The shader description language: an LALR(1) grammar that builds the parse tree
   bottom-up, keeping the render state of open scopes on the state stack. */

%code requires {
#include "Runtime/Shaders/ShaderParser/ParserShader.h"
struct ParserLiteralVector { float v[4]; };
}

%code {
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/ShaderParser/ShaderGrammarActions.h"
#include "Runtime/Shaders/ShaderParser/ShaderLexer.h"
#include "Runtime/Shaders/ShaderParser/ShaderParserContext.h"

using namespace Techne;

#define YYMALLOC(size) ORLIM_MALLOC(kMemShader, size)
#define YYFREE(ptr) ORLIM_FREE(kMemShader, ptr)
}

%union {
    int ival;
    float fval;
    char* sval;
    unsigned comb;
    Techne::ParserFloatValue flt;
    Techne::ParserVectorValue vec;
    ParserLiteralVector lit;
}

%destructor { ReleaseParserString($$); } <sval>

%token SHADER PROPERTIES CATEGORY SUBSHADER PASS GRABPASS USEPASS FALLBACK DEPENDENCY CUSTOMEDITOR
%token TAGS LOD NAME PROGRAM SUBPROGRAM GPUPROGRAMID RANGE ON OFF
%token CULL ZWRITE ZTEST ALPHATEST ALPHATOMASK OFFSET COLORMASK STENCIL FOG LIGHTING SEPARATESPECULAR
%token COLOR COLORMATERIAL MATERIAL AMBIENT DIFFUSE SPECULAR EMISSION SHININESS BINDCHANNELS BIND
%token BLEND BLENDOP SETTEXTURE FLOAT VECTOR MATRIX MATRIXHALF KEYWORDS CONSTBUFFER BINDCB SETBUFFER
%token VECTORINT SCALARINT VECTORBOOL SCALARBOOL VECTORHALF SCALARHALF VECTORSHORT SCALARSHORT
%token CONSTANTCOLOR COMBINE ONE QUAD DOUBLE LERP DOT3 DOT3RGBA LIGHTMAPMODE TEXGEN
%token MODE DENSITY REF READMASK WRITEMASK COMP COMPFRONT COMPBACK STENCILPASS FAIL ZFAIL
%token PASSFRONT FAILFRONT ZFAILFRONT PASSBACK FAILBACK ZFAILBACK
%token <ival> CULLMODE BLENDFACTOR BLENDOPVALUE TEXDIM COMBSRC FOGMODE STENCILOPVALUE COLORMATMODE
%token <ival> TEXGENMODE VERTEXCOMP CMPFUNC MASKVALUE
%token <fval> NUMBER
%token <sval> REFERENCE IDENTIFIER STRING

%type <flt> scalar onoff cmpvalue factor opvalue stencilop maskvalue
%type <vec> colorvalue
%type <lit> literalvector
%type <ival> switchword combsrc combscale
%type <comb> combiner combop
%type <sval> optplatform

%%

shader
    : SHADER STRING { SetShaderName($2); } '{' optproperties items '}' { ReleaseParserString($2); }
    ;

optproperties
    : %empty
    | PROPERTIES '{' declarations '}'
    ;

declarations
    : %empty
    | declarations declaration
    ;

declaration
    : attributes IDENTIFIER '(' STRING ',' COLOR ')' '=' literalvector { AddColorProperty($2, $4, $9.v); }
    | attributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' NUMBER { AddFloatProperty($2, $4, $9); }
    | attributes IDENTIFIER '(' STRING ',' FLOAT ')' '=' literalvector { AddVectorProperty($2, $4, $9.v); }
    | attributes IDENTIFIER '(' STRING ',' VECTOR ')' '=' literalvector { AddVectorProperty($2, $4, $9.v); }
    | attributes IDENTIFIER '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        { AddRangeProperty($2, $4, $14, $8, $10); }
    | attributes IDENTIFIER '(' STRING ',' TEXDIM ')' '=' STRING opttextureoptions
        { AddTextureProperty($2, $4, $6, $9); }
    ;

attributes
    : %empty { ClearPropertyAttributes(); }
    | attributes REFERENCE { AddPropertyAttribute($2); }
    ;

opttextureoptions
    : %empty
    | '{' textureoptions '}'
    ;

textureoptions
    : %empty
    | textureoptions textureoption
    ;

textureoption
    : TEXDIM
    | TEXGEN TEXGENMODE { AddParserError("Fixed function TexGen used; it doesn't do anything now", true); }
    | MATRIX REFERENCE { WarnTextureMatrix($2); }
    | LIGHTMAPMODE
    ;

literalvector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParserLiteralVector{{$2, $4, $6, $8}}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')' { $$ = ParserLiteralVector{{$2, $4, $6, 1.0f}}; }
    ;

items
    : %empty
    | items item
    ;

item
    : category
    | subshader
    | FALLBACK STRING { SetFallback($2); }
    | FALLBACK STRING ',' NUMBER { SetFallback($2); }
    | FALLBACK OFF { g_ParserCurrentShader->fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING { AddDependency($2, $4); }
    | CUSTOMEDITOR STRING { SetCustomEditor($2); }
    ;

category
    : CATEGORY '{' { PushStateScope(); } statecommands items '}' { PopStateScope(); }
    ;

subshader
    : SUBSHADER '{' { BeginSubShader(); } passgroups '}' { EndSubShader(); }
    ;

passgroups
    : passgroup
    | passgroups passgroup
    ;

passgroup
    : statecommands pass
    ;

pass
    : PASS '{' { BeginPass(); } statecommands texturestages '}' { EndPass(); }
    | GRABPASS '{' { BeginGrabPass(); } grabitems '}' { EndGrabPass(); }
    | USEPASS STRING { AddUsePass($2); }
    ;

grabitems
    : %empty
    | grabitems grabitem
    ;

grabitem
    : tagsblock { MergeTagBlockIntoGrabPass(); }
    | NAME STRING { SetGrabPassName($2); }
    | STRING { SetGrabPassTexture($1); }
    ;

statecommands
    : %empty
    | statecommands statecommand
    ;

statecommand
    : LOD NUMBER { TopParserState()->lod = ParserNumberToInt($2); }
    | NAME STRING { SetPassName($2); }
    | tagsblock { MergeTagBlockIntoState(); }
    | BINDCHANNELS '{' { BeginBindChannels(); } bindings '}' { EndBindChannels(); }
    | MATERIAL '{' { PushBlockScope(); } materialsettings '}' { EndMaterialBlock(); }
    | FOG '{' { PushBlockScope(); } fogsettings '}' { EndFogBlock(); }
    | STENCIL '{' { PushBlockScope(); } stencilsettings '}' { EndStencilBlock(); }
    | COLOR colorvalue { TopParserState()->color = $2; }
    | LIGHTING switchword { TopParserState()->lighting = $2 != 0; }
    | SEPARATESPECULAR switchword { TopParserState()->separateSpecular = $2 != 0; }
    | ALPHATOMASK onoff { TopParserState()->alphaToMask = $2; }
    | ZWRITE onoff { TopParserState()->zWrite = $2; }
    | ZTEST cmpvalue { TopParserState()->zTest = $2; }
    | ZTEST ON { TopParserState()->zTest = MakeParserFloat(4); }
    | ZTEST OFF { TopParserState()->zTest = MakeParserFloat(0); }
    | ALPHATEST cmpvalue scalar { TopParserState()->alphaTest = $2; TopParserState()->alphaTestRef = $3; }
    | ALPHATEST ON scalar { TopParserState()->alphaTest = MakeParserFloat(4); TopParserState()->alphaTestRef = $3; }
    | ALPHATEST OFF { TopParserState()->alphaTest = MakeParserFloat(0); }
    | COLORMASK maskvalue { TopParserState()->colorMask = $2; }
    | COLORMATERIAL COLORMATMODE { TopParserState()->colorMaterial = $2; }
    | CULL CULLMODE { TopParserState()->culling = MakeParserFloat(static_cast<float>($2)); }
    | CULL REFERENCE { TopParserState()->culling = ReferenceValue($2); }
    | CULL OFF { TopParserState()->culling = MakeParserFloat(0); }
    | BLEND factor factor ',' factor factor { SetBlend($2, $3, $5, $6); }
    | BLEND factor factor { SetBlend($2, $3, $2, $3); }
    | BLEND OFF { SetBlend(MakeParserFloat(1), MakeParserFloat(0), MakeParserFloat(1), MakeParserFloat(0)); }
    | BLENDOP opvalue ',' opvalue { TopParserState()->blendOp = $2; TopParserState()->blendOpAlpha = $4; }
    | BLENDOP opvalue { TopParserState()->blendOp = $2; TopParserState()->blendOpAlpha = $2; }
    | OFFSET scalar ',' scalar { TopParserState()->offsetFactor = $2; TopParserState()->offsetUnits = $4; }
    | GPUPROGRAMID NUMBER { TopParserState()->gpuProgramID = ParserNumberToInt($2); }
    | program
    ;

scalar
    : NUMBER { $$ = MakeParserFloat($1); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

colorvalue
    : '(' scalar ',' scalar ',' scalar ',' scalar ')' { $$ = ParserVectorValue{$2, $4, $6, $8, -1}; }
    | '(' scalar ',' scalar ',' scalar ')' { $$ = ParserVectorValue{$2, $4, $6, MakeParserFloat(1), -1}; }
    | REFERENCE { $$ = ReferenceVector($1); }
    ;

switchword
    : ON { $$ = 1; }
    | OFF { $$ = 0; }
    ;

onoff
    : ON { $$ = MakeParserFloat(1); }
    | OFF { $$ = MakeParserFloat(0); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

cmpvalue
    : CMPFUNC { $$ = MakeParserFloat(static_cast<float>($1)); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

factor
    : BLENDFACTOR { $$ = MakeParserFloat(static_cast<float>($1)); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

opvalue
    : BLENDOPVALUE { $$ = MakeParserFloat(static_cast<float>($1)); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

stencilop
    : STENCILOPVALUE { $$ = MakeParserFloat(static_cast<float>($1)); }
    | REFERENCE { $$ = ReferenceValue($1); }
    ;

maskvalue
    : MASKVALUE { $$ = MakeParserFloat(static_cast<float>($1)); }
    | REFERENCE { $$ = ReferenceValue($1); }
    | OFF { $$ = MakeParserFloat(0); }
    ;

materialsettings
    : %empty
    | materialsettings materialsetting
    ;

materialsetting
    : AMBIENT colorvalue { TopParserState()->matAmbient = $2; }
    | DIFFUSE colorvalue { TopParserState()->matDiffuse = $2; }
    | SPECULAR colorvalue { TopParserState()->matSpecular = $2; }
    | EMISSION colorvalue { TopParserState()->matEmission = $2; }
    | SHININESS scalar { TopParserState()->shininess = $2; }
    ;

fogsettings
    : %empty
    | fogsettings fogsetting
    ;

fogsetting
    : COLOR colorvalue { TopParserState()->fogColor = $2; }
    | MODE FOGMODE { TopParserState()->fogMode = $2; }
    | DENSITY scalar { TopParserState()->fogDensity = $2; }
    | RANGE scalar ',' scalar { TopParserState()->fogStart = $2; TopParserState()->fogEnd = $4; }
    ;

stencilsettings
    : %empty
    | stencilsettings stencilsetting
    ;

stencilsetting
    : REF scalar { TopParserState()->stencilRef = $2; }
    | READMASK scalar { TopParserState()->stencilReadMask = $2; }
    | WRITEMASK scalar { TopParserState()->stencilWriteMask = $2; }
    | COMP cmpvalue { TopParserState()->stencilOp[kStencilComp] = $2; }
    | COMPFRONT cmpvalue { TopParserState()->stencilOpFront[kStencilComp] = $2; }
    | COMPBACK cmpvalue { TopParserState()->stencilOpBack[kStencilComp] = $2; }
    | STENCILPASS stencilop { TopParserState()->stencilOp[kStencilPass] = $2; }
    | FAIL stencilop { TopParserState()->stencilOp[kStencilFail] = $2; }
    | ZFAIL stencilop { TopParserState()->stencilOp[kStencilZFail] = $2; }
    | PASSFRONT stencilop { TopParserState()->stencilOpFront[kStencilPass] = $2; }
    | FAILFRONT stencilop { TopParserState()->stencilOpFront[kStencilFail] = $2; }
    | ZFAILFRONT stencilop { TopParserState()->stencilOpFront[kStencilZFail] = $2; }
    | PASSBACK stencilop { TopParserState()->stencilOpBack[kStencilPass] = $2; }
    | FAILBACK stencilop { TopParserState()->stencilOpBack[kStencilFail] = $2; }
    | ZFAILBACK stencilop { TopParserState()->stencilOpBack[kStencilZFail] = $2; }
    ;

tagsblock
    : TAGS '{' { ClearTagBlock(); } tagpairs '}'
    ;

tagpairs
    : %empty
    | tagpairs tagpair
    ;

tagpair
    : IDENTIFIER '=' IDENTIFIER { AddTagPair($1, $3); }
    | STRING '=' STRING { AddTagPair($1, $3); }
    ;

bindings
    : binding
    | bindings binding
    ;

binding
    : BIND STRING ',' VERTEXCOMP { AddChannelBinding($2, $4); }
    ;

texturestages
    : %empty
    | texturestages texturestage
    ;

texturestage
    : SETTEXTURE REFERENCE { BeginTextureStage($2); } optstagesettings { EndTextureStage(); ReleaseParserString($2); }
    ;

optstagesettings
    : %empty
    | '{' stagesettings '}'
    ;

stagesettings
    : %empty
    | stagesettings stagesetting
    ;

stagesetting
    : CONSTANTCOLOR colorvalue { SetStageConstantColor($2); }
    | COMBINE combiner { SetStageCombiners($2, $2); }
    | COMBINE combiner ',' combiner { SetStageCombiners($2, $4 | kCombinerAlphaSources); }
    | MATRIX REFERENCE { SetStageMatrix($2); }
    ;

combiner
    : combsrc combscale { $$ = EncodeCombiner($2, $1, kCombinerOpReplace, 0); }
    | combsrc combop combsrc combscale { $$ = EncodeCombiner($4, $1, $2, $3); }
    | combsrc '*' combsrc combscale { $$ = EncodeCombiner($4, $1, kCombinerOpModulate, $3); }
    | combsrc '*' combsrc '+' combsrc combscale { $$ = EncodeCombiner($6, $1, kCombinerOpMultiplyAdd | $3, $5); }
    | combsrc '*' combsrc '+' '-' combsrc combscale
        { AddParserError("Support for SetTexture combiner *+- has been removed", true);
          $$ = EncodeCombiner($7, $1, kCombinerOpMultiplyAdd | $3, $6); }
    | combsrc '*' combsrc '-' combsrc combscale
        { AddParserError("Support for SetTexture combiner *- has been removed", true);
          $$ = EncodeCombiner($6, $1, kCombinerOpMultiplyAdd | $3, $5); }
    ;

combop
    : '+' { $$ = kCombinerOpAdd; }
    | '-' { $$ = kCombinerOpSubtract; }
    | '+' '-' { AddParserError("Support for SetTexture combiner +- has been removed", true); $$ = kCombinerOpAdd; }
    | DOT3 { AddParserError("Support for SetTexture combiner dot3 has been removed", true); $$ = kCombinerOpAdd; }
    | DOT3RGBA { AddParserError("Support for SetTexture combiner dot3rgba has been removed", true); $$ = kCombinerOpAdd; }
    | LERP '(' COMBSRC ')' { $$ = kCombinerOpLerp + $3; }
    ;

combsrc
    : COMBSRC { $$ = $1; }
    | ONE '-' COMBSRC { $$ = $3 + kCombinerSourceOneMinus; }
    ;

combscale
    : %empty { $$ = 1; }
    | DOUBLE { $$ = 2; }
    | QUAD { $$ = 4; }
    ;

program
    : PROGRAM STRING { BeginProgram($2); } '{' subprograms '}' { EndProgram(); ReleaseParserString($2); }
    ;

subprograms
    : %empty
    | subprograms subprogram
    ;

subprogram
    : SUBPROGRAM optplatform '{' { BeginSubProgram($2); } subprogramentries '}' { EndSubProgram(); ReleaseParserString($2); }
    ;

optplatform
    : %empty { $$ = nullptr; }
    | STRING { $$ = $1; }
    ;

subprogramentries
    : %empty
    | subprogramentries subprogramentry
    ;

subprogramentry
    : STRING { SetProgramCode($1); }
    | KEYWORDS '{' { ClearProgramKeywords(); } keywordstrings '}' { SetProgramKeywords(); }
    | BIND STRING VERTEXCOMP { BindProgramInput($2, $3); }
    | FLOAT NUMBER REFERENCE { AddProgramVector(0, $2, $3, 1); }
    | VECTOR NUMBER REFERENCE { AddProgramVector(0, $2, $3, 4); }
    | VECTOR NUMBER REFERENCE NUMBER { AddProgramVector(0, $2, $3, ParserNumberToInt($4)); }
    | SCALARINT NUMBER REFERENCE { AddProgramVector(1, $2, $3, 1); }
    | VECTORINT NUMBER REFERENCE NUMBER { AddProgramVector(1, $2, $3, ParserNumberToInt($4)); }
    | SCALARBOOL NUMBER REFERENCE { AddProgramVector(2, $2, $3, 1); }
    | VECTORBOOL NUMBER REFERENCE NUMBER { AddProgramVector(2, $2, $3, ParserNumberToInt($4)); }
    | SCALARHALF NUMBER REFERENCE { AddProgramVector(3, $2, $3, 1); }
    | VECTORHALF NUMBER REFERENCE NUMBER { AddProgramVector(3, $2, $3, ParserNumberToInt($4)); }
    | SCALARSHORT NUMBER REFERENCE { AddProgramVector(4, $2, $3, 1); }
    | VECTORSHORT NUMBER REFERENCE NUMBER { AddProgramVector(4, $2, $3, ParserNumberToInt($4)); }
    | MATRIX NUMBER REFERENCE { AddProgramMatrix(0, $2, $3, 4); }
    | MATRIX NUMBER REFERENCE NUMBER { AddProgramMatrix(0, $2, $3, ParserNumberToInt($4)); }
    | MATRIXHALF NUMBER REFERENCE { AddProgramMatrix(3, $2, $3, 4); }
    | MATRIXHALF NUMBER REFERENCE NUMBER { AddProgramMatrix(3, $2, $3, ParserNumberToInt($4)); }
    | SETTEXTURE NUMBER REFERENCE TEXDIM NUMBER { AddProgramTexture(ParserNumberToInt($2), $3, $4, ParserNumberToInt($5)); }
    | SETTEXTURE NUMBER REFERENCE TEXDIM { AddProgramTexture(ParserNumberToInt($2), $3, $4, ParserNumberToInt($2)); }
    | SETTEXTURE REFERENCE TEXDIM { AddProgramTexture(-1, $2, $3, -1); }
    | CONSTBUFFER STRING NUMBER { SetProgramConstBuffer($2, $3); }
    | BINDCB STRING NUMBER { BindProgramConstBuffer($2, $3); }
    | SETBUFFER NUMBER REFERENCE { AddProgramBuffer($2, $3); }
    ;

keywordstrings
    : %empty
    | keywordstrings STRING { AddProgramKeyword($2); }
    ;

%%
