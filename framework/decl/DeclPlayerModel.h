// wzDeclPlayerModel: a selectable multiplayer character (type 18): model, heads, skin, team,
// description, head offset and sounds.
#pragma once

#include "baselib/containers/Dict.h"
#include "baselib/math/Vector.h"
#include "framework/decl/DeclManager.h"

class wzDeclPlayerModel : public hxDecl {
public:
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override { return false; }
    bool TestText(const char* text, int textLength, hxStr& report) override;
    virtual void PrintFields() const;

    hxStr model;
    hxStr head;
    hxVec3 headOffset{0.0f, 0.0f, 0.0f};
    hxStr uiHead;
    hxStr team;
    hxStr skin;
    hxStr description;
    hxDict sounds;
};
