// Image files: TGA and JPEG read into 32-bit RGBA pixels (rows top to bottom), cube maps from six
// face files, and TGA writing. Pixels come from R_StaticAlloc and go back through R_StaticRelease.
#pragma once

#include <cstdint>

// The timestamp of a file that is not there.
constexpr uint32_t IMAGE_FILE_MISSING = 0xFFFFFFFFu;

// Every output may be null. A name without an extension is tried as ".tga", then ".jpg". With
// makePowerOfTwo, sides that are not powers of two shrink to the next lower one.
void R_LoadImagePixels(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       bool makePowerOfTwo);
// The same for images that come with no promise about their contents (hit images): a damaged
// file is a warning and null pixels rather than the error that ends the map.
void R_TryLoadImagePixels(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp);

// With pixels null only the timestamp is fetched. A damaged TGA is the error that ends the map.
void LoadTGA(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp);
void LoadJPEGImage(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp);

// kind 1: "_px" ... "_nz" faces as loaded; kind 2: "_forward" ... "_down", turned into place.
// With pixels null only timestamps are gathered. True when all six faces loaded at one size.
bool R_LoadCubeMapFaces(const char* baseName, int kind, uint8_t* pixels[6], int* size, uint32_t* timestamp);

// 32-bit TGA; rows in the caller's order, marked top-first unless flipVertical.
void R_SaveTGAFile(const char* name, const uint8_t* pixels, int width, int height, bool flipVertical);

// The smallest power of two >= n; 1 for n <= 1.
int NextPowerOfTwo(int n);

// The decoders over a file image in memory; null for anything they refuse, never an error.
uint8_t* R_DecodeTGA(const uint8_t* data, int length, int* width, int* height);
uint8_t* R_DecodeJPG(const uint8_t* data, int length, int* width, int* height);
