// hxDeclTable: a lookup table (type 0) that material expressions and game code index with a
// fraction, wrapping or clamped, interpolated or snapped.
#pragma once

#include "baselib/containers/List.h"
#include "framework/decl/DeclManager.h"

class hxDeclTable : public hxDecl {
public:
    const char* DefaultDefinition() const override { return "{ { 0 } }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool TestText(const char* text, int textLength, hxStr& report) override;
    virtual float TableLookup(float index) const;

    bool IsClamped() const { return clamp; }
    float MinValue() const { return minValue; }
    float MaxValue() const { return maxValue; }
    // The values as written followed by a copy of the first one.
    const hxList<float>& Values() const { return values; }

private:
    bool clamp = false;
    bool snap = false;
    float minValue = 1e30f;
    float maxValue = -1e30f;
    hxList<float> values;
};
