// R_LoadImagePixels: an image file read into 32-bit RGBA pixels, red in the lowest byte, rows
// from the top. TGA (uncompressed and run-length, grey, 24 and 32 bits) and JPEG.
#pragma once

#include <cstdint>

// Pixels live in the renderer's static memory.
void* R_StaticAlloc(int bytes);
void R_StaticFree(void* data);

// A name without an extension is tried as ".tga", then ".jpg". On failure *pixels stays null.
// timestamp may be null; makePowerOf2 is accepted for the callers' sake and changes nothing here.
void R_LoadImagePixels(const char* name, uint8_t** pixels, int* width, int* height, uint32_t* timestamp,
                       bool makePowerOf2);

// The decoders over a file image in memory, for the loader and its tests.
uint8_t* R_DecodeTGA(const uint8_t* data, int length, int* width, int* height);
uint8_t* R_DecodeJPG(const uint8_t* data, int length, int* width, int* height);
