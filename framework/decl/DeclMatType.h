// wzDeclMatType: a kind of surface with its colour (type 6), and the hit-material maps that
// say texel by texel which material type a surface has.
#pragma once

#include "framework/decl/DeclManager.h"

#include <cstdint>

class wzDeclMatType : public hxDecl {
public:
    const char* DefaultDefinition() const override { return "{ description \"<DEFAULTED>\" rgb 0,0,0 }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    bool RebuildText() override { return false; }
    bool TestText(const char* text, int textLength, hxStr& report) override;

    hxStr description;
    // red | green << 8 | blue << 16 | 255 << 24
    uint32_t rgb = 0;
};

// The first material type in index order whose colour is the pixel exactly; null when none is.
const wzDeclMatType* FindMaterialTypeByColor(uint32_t pixel);
// The material type nearest the pixel in red, green and blue (alpha is not compared); ties keep
// the lower index; null when there are no material types.
const wzDeclMatType* FindNearestMaterialType(uint32_t pixel);

// The map of material-type indexes of an image, one byte a texel, from its ".hit" cache when
// one is usable, else built from the image. Allocated with new[]; the caller owns it.
uint8_t* LoadHitMaterialImage(const hxStr& imageName, int* width, int* height);
// The map built from RGBA pixels, red in the lowest byte (new[]; the caller owns it).
uint8_t* BuildHitMaterialMap(const uint8_t* pixels, int width, int height);
// A ".hit" file image checked and read; null unless both sizes are positive and their product
// is exactly the bytes after the header.
uint8_t* ReadHitMaterialFile(const uint8_t* data, int length, int* width, int* height);
