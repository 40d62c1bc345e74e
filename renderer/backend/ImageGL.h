// Images reaching OpenGL: the upload description becomes a texture object, and a bind makes it
// current on the selected unit. Without a running context both do nothing.
#pragma once

#include <cstdint>

class hxImage;
struct hxImageUpload;

// Installed while GL runs: takes an upload (level 0, frames and cube faces) and its mip levels,
// DDS levels and their read-back for the DDS writer, and mega-texture tiles.
void RB_InstallImageUploads(bool install);
void RB_BindImageTexture(hxImage& image);
// Leaves the selected unit without a texture (nothing sampled there by fixed-function stages).
void RB_BindNullTexture();
// Copies a rectangle of the frame into the image; the texture may be larger than the rectangle
// (its size then stays a power of two and the copy fills the bottom left).
void RB_CopyFramebufferToImage(hxImage& image, int x, int y, int width, int height);
// Gives an uploaded texture the manager's present filter, anisotropy and LOD bias (the filters
// only to images that follow the manager's filter).
void RB_ApplyTextureFilterSettings(hxImage& image);
// A GL texture name for an image without one, while OpenGL runs.
void RB_GenerateImageTexture(hxImage& image);
// The colour a clamp-to-border 2D texture samples outside its edges.
void RB_SetImageBorderColor(hxImage& image, const float colour[4]);
// The back buffer's rectangle into the image's texture, (re)defined at the texture size first when
// define is set; linear filters, and the frame-buffer copy counted.
void RB_CopyRenderedFrame(hxImage& image, int x, int y, int width, int height, int textureWidth, int textureHeight,
                          bool define);
// The 256 RGB entries as the shared texture palette of 8-bit normal maps, enabled.
void RB_LoadSharedPalette(const uint8_t* palette);
void RB_DeleteImageTexture(hxImage& image);
// After the context is gone every texture number is stale: the images load again on next bind.
void RB_ForgetImageTextures();

// 8-bit normal maps: each pixel's palette index, (index(red) << 4) | index(green) through the
// manager's table, 255 for the flat (128, 128, 128) and 254 for any other 255. Rows of out are
// at least 4 bytes long.
void R_NormalMapPaletteIndexes(int width, int height, const uint8_t* rgba, uint8_t* out);
// Uploads the indexes of the pixels as a level of the bound 2D texture where shared palettes exist.
void R_UploadCompressedNormalMap(int width, int height, const uint8_t* rgba, int level);
// Reads the bound texture's level back, moves alpha into red and uploads it as palette indexes.
void R_ConvertToPalettedNormalMap(int width, int height, int level);
