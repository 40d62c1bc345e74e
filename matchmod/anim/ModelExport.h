// hxModelExport: the model importer's status: a model import leaves its result here ("Ok" after
// success, else the failure), and unloading the importer library empties it.
#pragma once

#include "baselib/text/Str.h"

class hxModelExport {
public:
    static hxStr& ResultText();
    // The importer library goes away with its result.
    static void UnloadImporter() { ResultText().Reset(); }
};
