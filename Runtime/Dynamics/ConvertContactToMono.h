#pragma once

// A recorded collision as the script object its receiving side sees.

typedef struct _MonoObject MonoObject;
struct Collision;

MonoObject* ConvertContactToMono(Collision* collision);
