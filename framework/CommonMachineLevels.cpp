// Machine specification levels: classifying the machine and the settings of each level.
#include "framework/CommonLocal.h"

#include "framework/console/CVar.h"
#include "renderer/RenderSystem.h"
#include "sys/CpuFeatures.h"
#include "sys/Platform.h"

namespace {

// Sorts the machine into a quality level and turns that level into cvar settings. SetMachineSpec
// measures processor, memory and video card and leaves its verdict, 0 to 2, in com_machineSpec;
// ExecMachineSpec reads that cvar back and writes the image, sound and effect settings, so
// detection has to come first for its result to count. ExecMachineSpec also queries memory and
// card again, and these can override what the level asked for. WriteSpecConfiguration applies the
// level and saves the configuration.
hxCVar com_machineSpec("com_machineSpec", "-1", CVF_MOTD_STATS | CVF_ARCHIVE | CVF_SYSTEM | CVF_INTEGER,
                       "hardware classification, -1 = not detected, 0 = low quality, 1 = medium quality, 2 = high "
                       "quality, 3 = ultra quality");
hxCVar com_videoRam("com_videoRam", "",
                    CVF_MOTD_STATS | CVF_ARCHIVE | CVF_INIT | CVF_NOT_CHEAT | CVF_SYSTEM | CVF_INTEGER,
                    "holds the last amount of detected video ram");
hxCVar com_systemRam("com_systemRam", "512", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM | CVF_INTEGER,
                     "holds number of megs of system memory");
hxCVar com_cpuSpeed("com_cpuSpeed", "1.7", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM, "holds processor speed in GHz");

// The classification thresholds, in single precision.
constexpr float HIGH_QUALITY_GHZ = 2.89f;
// Both limits are inclusive and are compared with the boosted clock: a 64-bit AMD chip at 1.8 GHz
// counts as 2.88, just under the high limit, and gets Medium at best.
constexpr float MEDIUM_QUALITY_GHZ = 2.29f;

// The argument's type picks the overload and with it the cvar setter, so 1, 1.0f and true take
// different paths. A plain double such as 1.0 would be ambiguous and not compile.
void SetArchived(const char* name, int value) { hxLib::cvarService->SetCVarInteger(name, value, CVF_ARCHIVE); }
void SetArchived(const char* name, float value) { hxLib::cvarService->SetCVarFloat(name, value, CVF_ARCHIVE); }
void SetArchived(const char* name, bool value) { hxLib::cvarService->SetCVarBool(name, value, CVF_ARCHIVE); }

}  // namespace

void hxCommonLocal::SetMachineSpec() {
    const int cpuFlags = Sys_ProcessorFlags();
    float ghz = static_cast<float>(Sys_ClockTicksPerSecond() * 1e-9);
    const int videoRam = Sys_VideoRamMB();
    const int systemRam = Sys_SystemRamMB();
    bool oldCard = false;
    bool nv10or20 = false;
    renderSystem->QueryBackEndFlags(oldCard, nv10or20);

    // Printed before the boost below, so the log shows the measured clock and not the one that is
    // classified.
    Printf("Detected\n \t%.2f GHz CPU\n\t%i MB of System memory\n\t%i MB of Video memory on %s\n\n", ghz, systemRam,
           videoRam, oldCard ? "a less than optimal video architecture" : "an optimal video architecture");

    // The 64-bit case must come before the plain AMD one, which would also match it. Only one
    // factor is ever applied.
    if ((cpuFlags & CPUID_AMD) != 0 && (cpuFlags & CPUID_EM64T) != 0) {
        ghz *= 1.6f;
        Printf("... boosting 64 bit AMD chip\n");
    } else if ((cpuFlags & CPUID_AMD) != 0) {
        ghz *= 1.15f;
        Printf("... boosting AMD chip\n");
    } else if ((cpuFlags & CPUID_MOBILE) != 0) {
        ghz *= 1.5f;
        Printf("... boosting Pentium M chip\n");
    }

    // Every condition must hold, so one weak part lowers the whole machine: 3.5 GHz with 128 MB of
    // video memory is still Low. Level 3 is never chosen here.
    if (ghz >= HIGH_QUALITY_GHZ && videoRam >= 160 && systemRam >= 1000 && !oldCard) {
        Printf("This system qualifies for High quality!\n");
        com_machineSpec.SetInteger(2);
    } else if (ghz >= MEDIUM_QUALITY_GHZ && videoRam >= 160 && systemRam >= 750 && !oldCard) {
        Printf("This system qualifies for Medium quality.\n");
        com_machineSpec.SetInteger(1);
    } else {
        Printf("This system qualifies for Low quality.\n");
        com_machineSpec.SetInteger(0);
    }
    com_videoRam.SetInteger(videoRam);
}

// The order matters: the level's values come first, then the limits for little video memory,
// system memory and old cards, each overwriting what came before.
void hxCommonLocal::ExecMachineSpec() {
    hxCVarSystem* cvars = hxLib::cvarService;
    const int level = com_machineSpec.IntegerValue();
    // Down-size, limit, specular down-size, specular limit, bump down-size, bump limit.
    int downSize[6];
    auto setDownSize = [&downSize](int a, int b, int c, int d, int e, int f) {
        downSize[0] = a;
        downSize[1] = b;
        downSize[2] = c;
        downSize[3] = d;
        downSize[4] = e;
        downSize[5] = f;
    };

    if (level == 3) {
        SetArchived("image_useCompression", 0);
        SetArchived("image_useNormalCompression", 0);
        SetArchived("image_usePrecompressedTextures", 0);
        SetArchived("image_lodbias", 0);
        SetArchived("image_anisotropy", 8);
        SetArchived("image_ignoreHighQuality", 0);
        SetArchived("r_mode", 5);
        SetArchived("r_multiSamples", 0);
        SetArchived("g_brassTime", 2.0f);
        SetArchived("bse_scale", 1.2f);
        SetArchived("r_skipNewAmbient", false);
        setDownSize(0, 256, 0, 256, 0, 256);
    } else {
        // Anything but 1, 2 or 3, the undetected -1 included, falls through to the low settings.
        const bool high = level == 2;
        const bool medium = level == 1;
        SetArchived("image_useCompression", 1);
        // Replaces only 0, the value ultra leaves behind; another non-zero choice is kept.
        if (cvars->GetCVarInteger("image_useNormalCompression") == 0) SetArchived("image_useNormalCompression", 2);
        SetArchived("image_usePrecompressedTextures", 1);
        SetArchived("image_lodbias", 0);
        SetArchived("image_anisotropy", high ? 4 : 1);
        SetArchived("image_ignoreHighQuality", high ? 0 : 1);
        SetArchived("r_mode", high ? 4 : 3);
        SetArchived("r_multiSamples", 0);
        SetArchived("g_brassTime", high ? 1.0f : 0.0f);
        SetArchived("bse_scale", high ? 1.0f : medium ? 0.66f : 0.33f);
        SetArchived("r_skipNewAmbient", !high);
        if (high || medium) {
            setDownSize(0, 256, 0, 64, 0, 256);
        } else {
            setDownSize(1, 256, 1, 64, 1, 256);
        }
    }

    // Applies at every level, ultra included.
    if (Sys_VideoRamMB() < 80) {
        SetArchived("image_ignoreHighQuality", true);
        setDownSize(1, 128, 1, 64, 1, 128);
    }
    const int systemRam = Sys_SystemRamMB();
    // Ultra is tested first, so little system memory does not reduce its settings. For the others,
    // 700 MB gives one sound per shader, 800 MB gives 2 and 1000 MB gives 0.
    if (level == 3) {
        SetArchived("com_purgeAll", 1);
        SetArchived("r_forceLoadImages", 0);
        SetArchived("s_maxSoundsPerShader", 0);
    } else if (systemRam < 750) {
        SetArchived("image_ignoreHighQuality", 1);
        SetArchived("s_maxSoundsPerShader", 1);
        SetArchived("com_purgeAll", 1);
        SetArchived("r_forceLoadImages", 1);
    } else {
        SetArchived("s_maxSoundsPerShader", systemRam < 1000 ? 2 : 0);
        SetArchived("com_purgeAll", 0);
        SetArchived("r_forceLoadImages", 0);
    }

    // Must stay in the order of setDownSize's arguments, as the loop pairs them by index.
    const char* const downSizeNames[6] = {"image_downSize",         "image_downSizeLimit",
                                          "image_downSizeSpecular", "image_downSizeSpecularLimit",
                                          "image_downSizeBump",     "image_downSizeBumpLimit"};
    for (int i = 0; i < 6; i++) SetArchived(downSizeNames[i], downSize[i]);

    bool oldCard = false;
    bool nv10or20 = false;
    renderSystem->QueryBackEndFlags(oldCard, nv10or20);
    // On other cards r_skipNewAmbient is left as the level set it.
    if (oldCard) {
        SetArchived("g_decals", 0);
        SetArchived("g_projectileLights", 0);
        SetArchived("r_skipNewAmbient", 1);
    } else {
        SetArchived("g_decals", 1);
        SetArchived("g_projectileLights", 1);
    }
}

void hxCommonLocal::ExecMultiplayerMachineSpec() {
    // Has to run after ExecMachineSpec, which would put the level's own anisotropy back.
    SetArchived("image_anisotropy", 1);
    hxLib::cvarService->SetCVarFloat("r_lod_animations_distance", 1000000.0f, 0);
    hxLib::cvarService->SetCVarInteger("r_lod_shadows", 1, 0);
    hxLib::cvarService->SetCVarInteger("r_lod_entities", 1, 0);
}

void hxCommonLocal::WriteSpecConfiguration() {
    if (specLevel == -1) return;
    // ExecMachineSpec overwrites r_mode, so the current mode is kept and restored before the file
    // is written.
    const int mode = hxLib::cvarService->GetCVarInteger("r_mode");
    ExecMachineSpec();
    hxLib::cvarService->SetCVarInteger("r_mode", mode, 0);
    WriteConfigFile("OrvanConfig.cfg");
}
