// The importers' entry points for the static model: each reads its file and converts it into
// the model's surfaces; false when nothing could be read.
#pragma once

class hxRenderModelStatic;

bool R_LoadASEModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadLWOModel(hxRenderModelStatic& model, const char* fileName);
bool R_LoadMAModel(hxRenderModelStatic& model, const char* fileName);
