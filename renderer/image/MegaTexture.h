// hxMegaTexture: a very large texture kept on disk as tiles in a ".mega" file, of which a window
// of tiles around the view origin is held in memory per level.
#pragma once

class hxMegaTexture {
public:
    hxMegaTexture() = default;
    hxMegaTexture(const hxMegaTexture&) = delete;
    hxMegaTexture& operator=(const hxMegaTexture&) = delete;
    ~hxMegaTexture();

    bool InitFromMegaFile(const char* fileBase);
};
