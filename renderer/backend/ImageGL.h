// Images reaching OpenGL: the upload description becomes a texture object, and a bind makes it
// current on the selected unit. Without a running context both do nothing.
#pragma once

class hxImage;
struct hxImageUpload;

// Installed while GL runs: takes an upload (level 0, frames and cube faces) and its mip levels.
void RB_InstallImageUploads(bool install);
void RB_BindImageTexture(hxImage& image);
// Leaves the selected unit without a texture (nothing sampled there by fixed-function stages).
void RB_BindNullTexture();
// Copies a rectangle of the frame into the image; the texture may be larger than the rectangle
// (its size then stays a power of two and the copy fills the bottom left).
void RB_CopyFramebufferToImage(hxImage& image, int x, int y, int width, int height);
void RB_DeleteImageTexture(hxImage& image);
// After the context is gone every texture number is stale: the images load again on next bind.
void RB_ForgetImageTextures();
