// hxDeclEntityDef: an entity definition (type 4) or map definition (type 17): a dictionary of
// keys that inherits the keys of the definitions it names.
#pragma once

#include "baselib/containers/Dict.h"
#include "framework/decl/DeclManager.h"

class hxDeclEntityDef : public hxDecl {
public:
    const char* DefaultDefinition() const override { return "{\n\t\"DEFAULTED\"\t\"1\"\n}"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override { dict.Clear(); }
    int Size() const override { return 52 + static_cast<int>(dict.Allocated()); }
    bool TestText(const char* text, int textLength, hxStr& report) override;
    virtual void PrintKeys() const;

    hxDict dict;

    // The game module's media precache, called with each parsed dictionary unless noCaching;
    // the engine points it at the bound game. Null does nothing.
    static inline void (*precacheDictMedia)(const hxDict* dict) = nullptr;
};
