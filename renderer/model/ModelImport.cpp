// The importers' entry points. The ASE, LWO and Maya readers are not part of this build yet:
// a model of those kinds fails to load and the static model stands in its default cube.
#include "renderer/model/ModelImport.h"

bool R_LoadASEModel(hxRenderModelStatic&, const char*) { return false; }
bool R_LoadLWOModel(hxRenderModelStatic&, const char*) { return false; }
bool R_LoadMAModel(hxRenderModelStatic&, const char*) { return false; }
