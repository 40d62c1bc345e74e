// hxMegaTexture: the header, the level window and the tile reads of ".mega" files.
#include "renderer/image/MegaTexture.h"

hxMegaTexture::~hxMegaTexture() {}

bool hxMegaTexture::InitFromMegaFile(const char*) { return false; }
