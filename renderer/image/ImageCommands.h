// The image console commands and their helpers: the folder classes of the listings, the
// elapsed-time text and the handlers the image manager registers.
#pragma once

#include "baselib/containers/CmdArgs.h"

constexpr int IMAGE_CLASS_COUNT = 17;
struct hxImageClass {
    const char* pattern;   // searched anywhere in the name, any case; null for the last class
    const char* name;
    int maxWidth;
    int maxHeight;
};
extern const hxImageClass imageClasses[IMAGE_CLASS_COUNT];
// The first class whose pattern occurs in the name; 16 ("Other") when none does.
int ClassifyImageName(const char* name);

// "1d 2h 3m 5s " style; "%1.3gs" when every part is 0. The text lives in a static buffer.
const char* FormatElapsedTime(float seconds);

// Registers the image commands (not "imageStats", which the manager registers earlier).
void R_AddImageCommands();

// "MakeMegaTexture", which the render system registers at start-up (the builder's file holds it).
void R_AddMegaTextureCommand();

void R_ReloadImages_f(const hxCmdArgs& args);
void R_ListImages_f(const hxCmdArgs& args);
void R_ListImagesWozar_f(const hxCmdArgs& args);
void R_ListImageReferences_f(const hxCmdArgs& args);
void R_CombineCubeImages_f(const hxCmdArgs& args);
void R_WriteProgramImages_f(const hxCmdArgs& args);
void R_WriteRDF_f(const hxCmdArgs& args);
