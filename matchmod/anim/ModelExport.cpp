#include "matchmod/anim/ModelExport.h"

namespace {
hxStr importerResult;
}  // namespace

hxStr& hxModelExport::ResultText() { return importerResult; }
