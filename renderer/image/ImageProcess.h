// Pixel arithmetic on 32-bit RGBA buffers (rows top to bottom, no padding): resampling, mip
// levels, borders, tinting, mirroring, channel operations and the normal-map operations.
// Buffers returned come from R_StaticAlloc and belong to the caller.
#pragma once

#include <cstdint>

// Output sides are limited to 4096 each, the size of the column tables.
uint8_t* R_Resample4Tap(const uint8_t* in, int inWidth, int inHeight, int outWidth, int outHeight);
uint8_t* R_PointSample(const uint8_t* in, int inWidth, int inHeight, int outWidth, int outHeight);
// max(w/2, 1) x max(h/2, 1); a 1 x 1 or empty source is fatal.
uint8_t* R_MipMap(const uint8_t* in, int width, int height, bool keepBorder);

void R_FillBorder(uint8_t* pixels, int width, int height, const uint8_t color[4]);
void R_TintTexels(uint8_t* pixels, int pixelCount, const uint8_t color[4]);
void R_MirrorRows(uint8_t* pixels, int width, int height);
void R_FlipColumns(uint8_t* pixels, int width, int height);
void R_TransposeSquare(uint8_t* pixels, int side);

void R_ScaleChannels(int width, uint8_t* pixels, int height, const float factors[4]);
void R_InvertAlphaChannel(int width, uint8_t* pixels, int height);
void R_InvertColorChannels(int width, uint8_t* pixels, int height);
// first := first + second per byte, saturating; the second is point-sampled when sizes differ.
void R_AddImages(int secondWidth, int secondHeight, const uint8_t* second, uint8_t* first, int width, int height);

// Heights in the red bytes become a normal map, in place; name is for the warning only.
void R_NormalsFromHeight(uint8_t* pixels, int width, int height, float scale, const char* name);
void R_CombineNormalMaps(uint8_t* first, int width, int height, const uint8_t* second, int secondWidth,
                         int secondHeight);
void R_BlurNormalMap(uint8_t* pixels, int width, int height);
