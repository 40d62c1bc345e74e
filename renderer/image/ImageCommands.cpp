// The image console commands: the two listings with their filters, sorts and folder classes,
// reloading, the search for materials using an image, the cube-strip converter, the batch
// writer of program images and the resource-description export.
#include "renderer/image/ImageCommands.h"

#include "baselib/Lib.h"
#include "baselib/containers/List.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/Tools.h"
#include "framework/decl/DeclManager.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "framework/files/PathValidator.h"
#include "renderer/image/ImageFiles.h"
#include "renderer/image/ImageManager.h"
#include "renderer/image/ImageProcess.h"
#include "renderer/image/ImageProgram.h"
#include "renderer/image/Material.h"
#include "renderer/model/ModelLocal.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/world/RenderDefs.h"
#include "renderer/world/RenderWorldLocal.h"
#include "renderer/world/StaticMemory.h"
#include "sys/Platform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// Holds the console's image tools: handlers parse their own arguments, print a usage line on bad
// ones and then work through the shared image manager. The two listings gather images with
// Collect, which asks Kept about each one and stores its size once, then sort that list and print
// it with totals, by folder class if wanted. The other handlers reload images, trace an image to
// materials and models, join six cube faces into one strip, or run a batch under changed cvars.
// R_AddImageCommands connects the handlers to their command names and needs the command system to
// exist first.
const hxImageClass imageClasses[IMAGE_CLASS_COUNT] = {
    {"models/characters", "Characters", 512, 512},  {"models/weapons", "Weapons", 512, 512},
    {"models/monsters", "Monsters", 512, 512},      {"models/mapobjects", "Model Geometry", 512, 512},
    {"models/items", "Items", 512, 512},            {"models/gibs", "Gibs", 256, 256},
    {"models/vehicles", "Vehicles", 512, 512},      {"models", "Other model textures", 512, 512},
    {"gfx/guis", "Guis", 256, 256},                 {"gfx/decals", "Decals", 256, 256},
    {"gfx/effects", "Effects", 256, 256},           {"gfx/env", "Environment maps", 1024, 1024},
    {"gfx/lights", "Lights", 256, 256},             {"fonts", "Fonts", 1024, 1024},
    {"addnormals", "Local maps", 256, 256},         {"textures", "World Geometry", 256, 256},
    {nullptr, "Other", 256, 256},
};

// Table order decides the result, because several patterns can occur in one name.
// "models/weapons/axe" also contains "models", so the general entry has to stay behind the
// specific ones. Likewise "addnormals(textures/a, b)" is a local map only because "addnormals"
// precedes "textures", while "addnormals(models/items/a, b)" counts as an item.
int ClassifyImageName(const char* name) {
    // The last entry has a null pattern and must not reach FindText, so the loop stops one short
    // and the fallback returns that index.
    for (int i = 0; i < IMAGE_CLASS_COUNT - 1; i++) {
        if (hxStr::FindText(name, imageClasses[i].pattern, false, 0) >= 0) return i;
    }
    return IMAGE_CLASS_COUNT - 1;
}

// Each unit is the whole count of the smaller one divided down, and a part is what remains after
// removing the larger unit. 93785 seconds gives m 1563, h 26 and d 1, so the parts are 1 day,
// 26-24=2 hours, 1563-1560=3 minutes and 93785-93780=5 seconds. The next call overwrites the
// returned text, so print or copy it first.
const char* FormatElapsedTime(float t) {
    static char text[128];
    const float s = std::floor(t);
    const float m = std::floor(s * (1.0f / 60.0f));
    const float h = std::floor(m * (1.0f / 60.0f));
    const float d = std::floor(h * (1.0f / 24.0f));
    text[0] = '\0';
    char part[32];
    auto add = [&](const char* fmt, float value) {
        hxStr::snPrintf(part, sizeof(part), fmt, static_cast<double>(value));
        hxStr::Append(text, sizeof(text), part);
    };
    // Parts equal to zero are left out, so 3600 seconds reads "1h " with no minutes or seconds.
    if (d != 0.0f) add("%gd ", d);
    if (h - 24.0f * d != 0.0f) add("%gh ", h - 24.0f * d);
    if (m - 60.0f * h != 0.0f) add("%gm ", m - 60.0f * h);
    if (s - 60.0f * m != 0.0f) add("%gs ", s - 60.0f * m);
    // Reached when the whole seconds are 0, so a quarter of a second prints as "0.25s" instead of
    // an empty text.
    if (text[0] == '\0') add("%1.3gs", t);
    return text;
}

namespace {

hxCommon* Out() { return hxLib::commonService; }

// The factor is 1/(1024*1024), so 1572864 bytes print as 1.5.
double Megs(int64_t bytes) { return static_cast<double>(bytes) * (1.0 / 1048576.0); }

// The filters both listings share.
enum ListFilter {
    LF_UNCOMPRESSED = 1 << 0,
    LF_PARTIAL = 1 << 1,
    LF_UNLOADED = 1 << 2,
    LF_CACHED = 1 << 3,
    LF_UNCACHED = 1 << 4,
    LF_TAGGED = 1 << 5,
    LF_DUPLICATED = 1 << 6,
    LF_TOUCHED = 1 << 7,
    LF_INVIEW = 1 << 8,
    LF_OVERSIZED = 1 << 9,
};

struct ListedImage {
    // Borrowed from the image manager; the list neither owns nor deletes it.
    hxImage* image;
    // Position in the image manager, printed by the unsorted listing. The sorted listings print
    // the rank in the list instead.
    int index;
    // StorageBytes as taken by Collect, so sorting, running sums and totals work from the same
    // number.
    int size;
};

// Each set bit can only reject, so an image stays when it passes all the chosen tests, and filters
// of 0 keep everything. The index must be valid in the image manager.
bool Kept(int i, int filters) {
    hxImage* image = imageManager->ImageAt(i);
    // 8-bit palette images are dropped along with the block-compressed formats, since they too are
    // stored reduced.
    if ((filters & LF_UNCOMPRESSED) != 0 &&
        (R_IsCompressedFormat(image->internalFormat) || image->internalFormat == GL_COLOR_INDEX8_EXT)) {
        return false;
    }
    if ((filters & LF_PARTIAL) != 0 && !image->isPartial) return false;
    if ((filters & LF_UNLOADED) != 0 && image->textureNumber != -1) return false;
    // Cached and uncached both require a partial image; they differ only in whether the full
    // texture currently has a number. -1 means that no texture exists.
    if ((filters & LF_CACHED) != 0 && (image->partialImage == nullptr || image->textureNumber == -1)) return false;
    if ((filters & LF_UNCACHED) != 0 && (image->partialImage == nullptr || image->textureNumber != -1)) return false;
    if ((filters & LF_TAGGED) != 0 && image->tag != 1) return false;
    if ((filters & LF_DUPLICATED) != 0) {
        bool later = false;
        // Only later images are searched, so the last of a set of equal names is not kept. With
        // one name at positions 2, 5 and 9, the listing shows 2 and 5. The scan runs for each
        // image tested, which makes this filter quadratic in the number of images.
        for (int j = i + 1; j < imageManager->NumImages() && !later; j++) {
            later = image->name.CompareNoCase(imageManager->ImageAt(j)->name.Text()) == 0;
        }
        if (!later) return false;
    }
    if ((filters & LF_TOUCHED) != 0 && image->bindCount == 0) return false;
    // Matches only images whose last use carries the current frame number.
    if ((filters & LF_INVIEW) != 0 && image->lastUsedFrame != r_frameCount) return false;
    if ((filters & LF_OVERSIZED) != 0) {
        const hxImageClass& c = imageClasses[ClassifyImageName(image->name.Text())];
        // One side reaching the class limit is enough to stay: a 256x32 decal is kept, a 128x128
        // one is dropped.
        if (image->uploadWidth < c.maxWidth && image->uploadHeight < c.maxHeight) return false;
    }
    return true;
}

// Walks the manager in order, so the result is in index order until a caller sorts it. The total
// covers only the images kept and is reset here, whatever the caller passed in.
std::vector<ListedImage> Collect(int filters, int64_t& total) {
    std::vector<ListedImage> listed;
    total = 0;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        if (!Kept(i, filters)) continue;
        hxImage* image = imageManager->ImageAt(i);
        listed.push_back({image, i, image->StorageBytes()});
        total += listed.back().size;
        // Listing touched images clears their bind counts, so the next such listing shows what was
        // bound since this one. Images rejected by another filter keep their count.
        if ((filters & LF_TOUCHED) != 0) image->bindCount = 0;
    }
    return listed;
}

// Largest first, with equal sizes in name order regardless of case. The sort is stable, so images
// equal in both keep the manager's order.
void SortBySize(std::vector<ListedImage>& listed) {
    std::stable_sort(listed.begin(), listed.end(), [](const ListedImage& a, const ListedImage& b) {
        if (a.size != b.size) return a.size > b.size;
        return hxStr::CompareNoCase(a.image->name.Text(), b.image->name.Text()) < 0;
    });
}

// Leaves filter untouched when the word is unknown. "oversized" is not in the table because the
// callers treat it differently: listImages turns it into a classified report, listImagesWozar into
// a filter.
bool FilterWord(const char* word, int& filter) {
    static const struct {
        const char* word;
        int filter;
    } words[] = {{"uncompressed", LF_UNCOMPRESSED}, {"partial", LF_PARTIAL}, {"unloaded", LF_UNLOADED},
                 {"cached", LF_CACHED},             {"uncached", LF_UNCACHED}, {"tagged", LF_TAGGED},
                 {"duplicated", LF_DUPLICATED},     {"touched", LF_TOUCHED}, {"inview", LF_INVIEW}};
    for (const auto& w : words) {
        if (hxStr::CompareNoCase(word, w.word) == 0) {
            filter = w.filter;
            return true;
        }
    }
    return false;
}

}  // namespace

// Accepts at most one word, which is either a filter or a report mode, so the two cannot be
// combined here. Classify implies sorted, and oversized implies both.
void R_ListImages_f(const hxCmdArgs& args) {
    hxCommon* out = Out();
    int filters = 0;
    bool sorted = false;
    bool classify = false;
    bool oversized = false;
    bool usage = args.Argc() > 2;
    if (args.Argc() == 2) {
        const char* word = args.Argv(1);
        int filter = 0;
        if (FilterWord(word, filter)) {
            filters = filter;
        } else if (hxStr::CompareNoCase(word, "sorted") == 0) {
            sorted = true;
        } else if (hxStr::CompareNoCase(word, "classify") == 0) {
            sorted = classify = true;
        } else if (hxStr::CompareNoCase(word, "oversized") == 0) {
            sorted = classify = oversized = true;
        } else {
            usage = true;
        }
    }
    if (usage) {
        out->Printf("usage: listImages [ sorted | partial | unloaded | cached | uncached | tagged | duplicated | "
                    "touched | classify | showOverSized | inview ]\n");
        return;
    }
    // The arguments are checked first, so the usage text is available even before an image manager
    // exists.
    if (imageManager == nullptr) return;
    const char* header = "       -w-- -h-- filt -fmt- wrap   use  size  --name-------\n";
    out->Printf("\n%s", header);
    int64_t total = 0;
    std::vector<ListedImage> listed = Collect(filters, total);
    if (!sorted) {
        for (const ListedImage& l : listed) {
            out->Printf("%4i:", l.index);
            l.image->PrintListLine();
        }
    } else {
        SortBySize(listed);
        int64_t running = 0;
        for (size_t i = 0; i < listed.size(); i++) {
            out->Printf("%4i:", static_cast<int>(i));
            listed[i].image->PrintListLine();
            running += listed[i].size;
            // A subtotal follows each full group of ten: 25 images give one after the 10th and one
            // after the 20th, and the last five are covered by the total below.
            if ((i + 1) % 10 == 0) {
                out->Printf("-------- %5.1f of %5.1f megs --------\n", Megs(running), Megs(total));
            }
        }
    }
    out->Printf("%s", header);
    out->Printf(" %i images (%i total)\n", static_cast<int>(listed.size()), imageManager->NumImages());
    out->Printf(" %5.1f total megabytes of images\n\n\n", Megs(total));
    if (!classify) return;
    // Goes through the whole list once per class. An image falls in exactly one class, so the
    // class counts add up to the number listed, and empty classes are printed with 0.
    for (int c = 0; c < IMAGE_CLASS_COUNT; c++) {
        int count = 0;
        int64_t bytes = 0;
        std::vector<const ListedImage*> big;
        for (const ListedImage& l : listed) {
            if (ClassifyImageName(l.image->name.Text()) != c) continue;
            count++;
            bytes += l.size;
            // Both sides must exceed the class limits: in a 512 class a 1024x1024 image is named,
            // a 1024x512 one is not. The pointers in big stay valid because listed no longer
            // changes.
            if (oversized && l.image->uploadWidth > imageClasses[c].maxWidth &&
                l.image->uploadHeight > imageClasses[c].maxHeight) {
                big.push_back(&l);
            }
        }
        out->Printf(" Classification %s contains %i images using %5.1f megabytes\n", imageClasses[c].name, count,
                    Megs(bytes));
        if (!big.empty()) {
            out->Printf("  The following images may be oversized\n");
            for (const ListedImage* l : big) {
                out->Printf("    ");
                l->image->PrintListLine();
                out->Printf("\n");
            }
        }
    }
}

// Reads its words left to right. "only" and "sort" consume the word after them and may be
// repeated; as the last word they have no value and lead to the usage text.
void R_ListImagesWozar_f(const hxCmdArgs& args) {
    hxCommon* out = Out();
    bool brief = false;
    int filters = 0;
    bool byMemsize = false;
    bool byClass = false;
    bool byDims = false;
    bool usage = false;
    for (int i = 1; i < args.Argc() && !usage; i++) {
        const char* word = args.Argv(i);
        if (hxStr::CompareNoCase(word, "brief") == 0) {
            brief = true;
        } else if (hxStr::CompareNoCase(word, "only") == 0 && i + 1 < args.Argc()) {
            const char* what = args.Argv(++i);
            int filter = 0;
            if (FilterWord(what, filter)) {
                // Repeated filters narrow the list: "only partial only touched" keeps images that
                // are both.
                filters |= filter;
            } else if (hxStr::CompareNoCase(what, "oversized") == 0) {
                filters |= LF_OVERSIZED;
            } else {
                usage = true;
            }
        } else if (hxStr::CompareNoCase(word, "sort") == 0 && i + 1 < args.Argc()) {
            const char* key = args.Argv(++i);
            if (hxStr::CompareNoCase(key, "memsize") == 0) {
                byMemsize = true;
            } else if (hxStr::CompareNoCase(key, "dims") == 0) {
                byDims = true;
            } else if (hxStr::CompareNoCase(key, "class") == 0) {
                byClass = true;
            } else {
                usage = true;
            }
        } else {
            usage = true;
        }
    }
    if (usage) {
        out->Printf("usage: listImagesWozar [ brief ] [ only < uncompressed | partial | unloaded | cached | "
                    "uncached | tagged | duplicated | touched | oversized | inview > ] [ sort < memsize | dims | "
                    "class > ] \n");
        return;
    }
    if (imageManager == nullptr) return;
    // Settles on one order when several or none were asked for: memsize beats class, class beats
    // dims, and memsize is the default. The branches below rely on a single flag being set.
    if (!byClass && !byDims) byMemsize = true;
    if (byMemsize) byClass = byDims = false;
    if (byClass) byDims = false;

    int64_t total = 0;
    // Runs for a brief listing too, so the totals are right and "only touched" still clears the
    // bind counts.
    std::vector<ListedImage> listed = Collect(filters, total);
    if (!brief) {
        out->Printf("\n%s", "       -w-- -h-- filt -fmt-- wrap  size --name-------\n");
        if (byDims) {
            // Width, then height, then size, all descending. This brings images of equal
            // dimensions next to one another, which the grouping loop below depends on.
            std::stable_sort(listed.begin(), listed.end(), [](const ListedImage& a, const ListedImage& b) {
                if (a.image->uploadWidth != b.image->uploadWidth) return a.image->uploadWidth > b.image->uploadWidth;
                if (a.image->uploadHeight != b.image->uploadHeight) {
                    return a.image->uploadHeight > b.image->uploadHeight;
                }
                return a.size > b.size;
            });
            for (size_t i = 0; i < listed.size(); i++) {
                out->Printf("%4i:", static_cast<int>(i));
                listed[i].image->PrintListLine();
            }
            // Sums runs of equal dimensions. For 512x512, 512x512, 256x256 the first pass covers
            // entries 0 and 1 and the second entry 2. An entry always matches itself, so j moves
            // past i and the loop ends.
            for (size_t i = 0; i < listed.size();) {
                size_t j = i;
                int64_t bytes = 0;
                while (j < listed.size() && listed[j].image->uploadWidth == listed[i].image->uploadWidth &&
                       listed[j].image->uploadHeight == listed[i].image->uploadHeight) {
                    bytes += listed[j++].size;
                }
                char dims[32];
                hxStr::snPrintf(dims, sizeof(dims), "%dx%d", listed[i].image->uploadWidth,
                                listed[i].image->uploadHeight);
                out->Printf(" %10s : %4i images @ %5.1f megabytes\n", dims, static_cast<int>(j - i), Megs(bytes));
                i = j;
            }
        } else {
            SortBySize(listed);
            if (byMemsize) {
                for (size_t i = 0; i < listed.size(); i++) {
                    out->Printf("%4i:", static_cast<int>(i));
                    listed[i].image->PrintListLine();
                }
            } else {
                for (int c = 0; c < IMAGE_CLASS_COUNT; c++) {
                    for (size_t i = 0; i < listed.size(); i++) {
                        if (ClassifyImageName(listed[i].image->name.Text()) != c) continue;
                        // The number is the rank by size in the whole list, so it jumps within a
                        // class but still tells how large the image is among all those listed.
                        out->Printf("%4i:", static_cast<int>(i));
                        listed[i].image->PrintListLine();
                    }
                }
                for (int c = 0; c < IMAGE_CLASS_COUNT; c++) {
                    int count = 0;
                    int64_t bytes = 0;
                    for (const ListedImage& l : listed) {
                        if (ClassifyImageName(l.image->name.Text()) != c) continue;
                        count++;
                        bytes += l.size;
                    }
                    if (count > 0) {
                        out->Printf(" Classification %s contains %i images using %5.1f megabytes\n",
                                    imageClasses[c].name, count, Megs(bytes));
                    }
                }
            }
        }
    }
    out->Printf("\n");
    out->Printf(" %i images (of %i total)\n", static_cast<int>(listed.size()), imageManager->NumImages());
    out->Printf(" %5.1f total megabytes of images\n\n\n", Megs(total));
}

void R_ReloadImages_f(const hxCmdArgs& args) {
    if (imageManager == nullptr) return;
    // Happens before the argument is read, so the filter mode is applied even when the word turns
    // out to be wrong.
    imageManager->ChangeTextureFilterMode();
    bool force = false;
    // Without an argument all images go through Reload unforced and may use a DDS. "all" and
    // "reload" force it; "rebuild" bypasses the precompressed check and is confined to images the
    // current level references.
    bool checkPrecompressed = true;
    bool levelOnly = false;
    if (args.Argc() == 2) {
        const char* word = args.Argv(1);
        if (hxStr::CompareNoCase(word, "all") == 0 || hxStr::CompareNoCase(word, "reload") == 0) {
            force = true;
        } else if (hxStr::CompareNoCase(word, "rebuild") == 0) {
            checkPrecompressed = false;
            levelOnly = true;
        } else {
            Out()->Printf("USAGE: reloadImages <all|reload|rebuild>\n");
            return;
        }
    }
    // Loading is allowed only for the length of the loop and switched off again at the end. The
    // usage return above comes before this line, so the two calls stay paired.
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(true);
    for (int i = 0; i < imageManager->NumImages(); i++) {
        hxImage* image = imageManager->ImageAt(i);
        if (levelOnly && !image->referencedThisLevel) continue;
        image->Reload(checkPrecompressed, force);
        if (editorTools != nullptr) {
            // built whole: a program image's name may be longer than any fixed buffer
            const std::string line =
                std::to_string(i + 1) + "/" + std::to_string(imageManager->NumImages()) + ": " + image->name.Text() + "\n";
            editorTools->ProgressText(line.c_str());
        }
    }
    if (editorTools != nullptr) editorTools->CloseProgress();
    if (hxLib::fileService != nullptr) hxLib::fileService->SetLoadingAllowed(false);
}

// Prints every model of the primary world's entities that draws the material: a dynamic model is
// asked for an instance (deleted again), a static one's surfaces are taken through the entity's
// skin and custom material, as the entity would draw them.
static void ListModelsUsingMaterial(hxCommon* out, const hxMaterial* material) {
    // The cast gives null for a missing world as well as for one of another type, and then nothing
    // is listed.
    const auto* world = dynamic_cast<const hxRenderWorldLocal*>(tr.primaryWorld);
    if (world == nullptr) return;
    for (int h = 0; h < world->EntityDefSlots(); h++) {
        hxRenderEntityLocal* def = world->EntityDef(h);
        // Entity slots can be empty, and a model without data has no surfaces worth asking about.
        if (def == nullptr || def->parms.model == nullptr || !def->parms.model->HasData()) continue;
        const hxRenderModel* model = def->parms.model;
        bool uses = false;
        if (model->DynamicKind() != DM_STATIC) {
            hxRenderModel* instance =
                const_cast<hxRenderModel*>(model)->InstantiateDynamicModel(&def->parms, nullptr, nullptr, ~0x40);
            // Nothing was created, so there is nothing to delete. An instance that does exist is
            // owned here and is deleted after its surfaces were compared.
            if (instance == nullptr) continue;
            for (int s = 0; s < instance->SurfaceCount() && !uses; s++) {
                uses = instance->SurfaceAt(s)->material == material;
            }
            delete instance;
        } else {
            for (int s = 0; s < model->SurfaceCount() && !uses; s++) {
                uses = R_ResolveSurfaceMaterial(&def->parms, model->SurfaceAt(s)->material) == material;
            }
        }
        if (uses) out->Printf("\t\tFound model %s\n", model->Name());
    }
}

void R_ListImageReferences_f(const hxCmdArgs& args) {
    hxCommon* out = Out();
    if (args.Argc() < 2) {
        out->Printf("ListImageReferences <image pattern>\n");
        return;
    }
    hxStr pattern;
    // The console splits a program name at its spaces. Joining the words and removing remaining
    // spaces lets "addnormals( a, b )" be typed without quotes and searched as "addnormals(a,b)".
    for (int i = 1; i < args.Argc(); i++) pattern.AppendText(args.Argv(i));
    pattern.Replace(" ", "");
    out->Printf("Searching for '%s'\n\n", pattern.Text());
    if (imageManager == nullptr) return;
    int found = 0;
    for (int i = 0; i < imageManager->NumImages(); i++) {
        hxImage* image = imageManager->ImageAt(i);
        if (!hxStr::MatchWildcard(pattern.Text(), image->name.Text(), false)) continue;
        out->Printf("%d.\tFound image %s\n", ++found, image->name.Text());
        const int count = declManager != nullptr ? declManager->GetNumDecls(DECL_MATERIAL) : 0;
        for (int m = 0; m < count; m++) {
            hxDecl* decl = declManager->DeclByIndex(DECL_MATERIAL, m, false);
            const hxMaterial* material = dynamic_cast<const hxMaterial*>(decl);
            // The null test must come first, as decl is used right after it. Materials that have
            // not been parsed are passed over, so the result covers only what has been used or
            // loaded so far.
            if (material == nullptr || decl->GetState() != DECL_STATE_PARSED) continue;
            bool uses = false;
            for (int s = 0; s < material->GetNumStages() && !uses; s++) {
                const hxMaterialStage* stage = material->GetStage(s);
                // A stage can hold the image directly or among the fragment images of its program;
                // one hit ends the search, so a material is printed once per image.
                uses = stage->image == image;
                if (stage->programStage != nullptr) {
                    for (int f = 0; f < stage->programStage->numFragmentImages && !uses; f++) {
                        uses = stage->programStage->fragmentImages[f] == image;
                    }
                }
            }
            if (!uses) continue;
            out->Printf("\tFound material %s\n", material->GetName());
            ListModelsUsingMaterial(out, material);
        }
        out->Printf("\n");
    }
}

void R_CombineCubeImages_f(const hxCmdArgs& args) {
    hxCommon* out = Out();
    if (args.Argc() != 2) {
        out->Printf("usage: combineCubeImages <baseName>\n");
        out->Printf(" combines basename[1-6][0001-9999].tga to basenameCM[0001-9999].tga\n");
        out->Printf(" 1: forward 2:right 3:back 4:left 5:up 6:down\n");
        return;
    }
    const char* baseName = args.Argv(1);
    // the names are formed from the argument, which a remote console may have sent
    char probe[256];
    hxStr::snPrintf(probe, sizeof(probe), "%sCM%04i.tga", baseName, 1);
    if (!hxIsSafeRelativePath(probe)) {
        out->Printf("combineCubeImages: '%s' is not a valid file name\n", baseName);
        return;
    }
    // Strip position to file number. The strip runs forward, back, left, right, up, down, while
    // the files count forward, right, back, left, up, down; position 1 therefore reads file 3.
    static const int fileSides[6] = {1, 3, 4, 2, 5, 6};
    out->SetRefreshOnPrint(true);
    // The first incomplete frame ends the run. If frame 5 lacks a face, strips 1 to 4 are already
    // written and frame 6 is never tried.
    for (int frame = 1; frame < 10000; frame++) {
        // Starts as nulls because a face that fails leaves the later ones unread, and the cleanup
        // below goes over all six pointers.
        uint8_t* faces[6] = {};
        int width = 0;
        int height = 0;
        bool complete = true;
        for (int side = 0; side < 6 && complete; side++) {
            char name[256];
            hxStr::snPrintf(name, sizeof(name), "%s%i%04i.tga", baseName, fileSides[side], frame);
            out->Printf("reading %s\n", name);
            int w = 0;
            int h = 0;
            R_LoadImagePixels(name, &faces[side], &w, &h, nullptr, true);
            if (faces[side] == nullptr) {
                out->Printf("not found.\n");
                complete = false;
            } else if (side == 0) {
                width = w;
                height = h;
            } else if (w != width || h != height) {
                // one strip holds six faces of one size; another size would be read past its end
                out->Printf("%s is %ix%i, not %ix%i like the first face.\n", name, w, h, width, height);
                complete = false;
            }
        }
        // The transposes below take one side length and work in place, so only square faces may
        // pass.
        if (!complete || width != height) {
            if (complete) out->Printf("the faces of frame %i are not square.\n", frame);
            for (uint8_t* face : faces) R_StaticRelease(face);
            break;
        }
        // the kind 2 face turns: transpose; transpose, mirror and flip; flip; mirror; transpose; transpose
        R_TransposeSquare(faces[0], width);
        R_TransposeSquare(faces[1], width);
        R_MirrorRows(faces[1], width, height);
        R_FlipColumns(faces[1], width, height);
        R_FlipColumns(faces[2], width, height);
        R_MirrorRows(faces[3], width, height);
        R_TransposeSquare(faces[4], width);
        R_TransposeSquare(faces[5], width);
        // Four bytes per pixel: faces of 256x256 take 262144 bytes each and the strip 1572864,
        // saved as an image of 256x1536.
        const size_t faceBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
        std::vector<uint8_t> strip(faceBytes * 6u);
        for (int side = 0; side < 6; side++) {
            std::memcpy(strip.data() + faceBytes * static_cast<size_t>(side), faces[side], faceBytes);
            // The face is no longer needed once it is copied, so at most one frame's faces and its
            // strip are held.
            R_StaticRelease(faces[side]);
        }
        char name[256];
        hxStr::snPrintf(name, sizeof(name), "%sCM%04i.tga", baseName, frame);
        out->Printf("writing %s\n", name);
        R_SaveTGAFile(name, strip.data(), width, height * 6, false);
    }
    // The loop leaves by break and not by return, so that this reset is always reached.
    out->SetRefreshOnPrint(false);
}

void R_WriteProgramImages_f(const hxCmdArgs& args) {
    const int start = Sys_ElapsedMs();
    hxFileSystem* files = hxLib::fileService;
    uint32_t stamp = IMAGE_FILE_MISSING;
    // The log doubles as a time mark: its file time says when the batch last ran and becomes the
    // reference time. It must be read before the log is rewritten below. Without a log the
    // reference is -1.
    if (files != nullptr && files->ReadFile("ProgramImagesLog.txt", nullptr, &stamp) >= 0) {
        programReferenceTime = static_cast<int>(stamp);
    } else {
        programReferenceTime = -1;
    }
    hxCVarSystem* cvars = hxLib::cvarService;
    if (cvars != nullptr) {
        cvars->SetCVarBool("image_writeProgramImages", true);
        cvars->SetCVarBool("image_preload", true);
        cvars->SetCVarBool("image_writeTGA", false);
        cvars->SetCVarBool("image_writeNormalTGA", false);
        // Mode 2 matters in CheckPrecompressedImage, which then refuses the DDS of an image marked
        // for program writing, so that it is made from its source again.
        cvars->SetCVarInteger("image_usePrecompressedTextures", 2);
    }
    // Must run while the switches above are set; they are changed back only after the log is
    // written.
    if (declManager != nullptr) declManager->RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL, false, false);
    if (files != nullptr) {
        if (hxFile* log = files->OpenFileWrite("ProgramImagesLog.txt", "fs_savepath", false); log != nullptr) {
            log->Printf("\nTime elapsed: %s\n", FormatElapsedTime((Sys_ElapsedMs() - start) * 0.001f));
            files->CloseFile(log);
        }
    }
    if (cvars != nullptr) {
        // These get fixed values, not the ones they had before the command.
        cvars->SetCVarBool("image_writeProgramImages", false);
        cvars->SetCVarInteger("image_usePrecompressedTextures", 1);
    }
    // Comes last, after the log is closed, so that an unattended run leaves its time mark before
    // the program ends.
    if (args.Argc() > 1 && hxStr::CompareNoCase(args.Argv(1), "quit") == 0) Out()->Quit();
}

void R_WriteRDF_f(const hxCmdArgs&) {
    if (imageManager != nullptr) imageManager->ExportLevelImageList(nullptr);
}

void R_AddImageCommands() {
    if (cmdSystem == nullptr) return;
    cmdSystem->AddCommand("reloadImages", R_ReloadImages_f, CMDFLAG_RENDERER, "reloads images");
    cmdSystem->AddCommand("listImages", R_ListImages_f, CMDFLAG_RENDERER, "lists images");
    cmdSystem->AddCommand("listImageReferences", R_ListImageReferences_f, CMDFLAG_RENDERER,
                          "lists materials and models referencing an image pattern");
    cmdSystem->AddCommand("listImagesWozar", R_ListImagesWozar_f, CMDFLAG_RENDERER, "lists images (Wozar)");
    cmdSystem->AddCommand("combineCubeImages", R_CombineCubeImages_f, CMDFLAG_RENDERER,
                          "combines six images for roq compression");
    cmdSystem->AddCommand("writeProgramImages", R_WriteProgramImages_f, CMDFLAG_RENDERER,
                          "write program formulated targas to compression dir");
    cmdSystem->AddCommand("writeRDF", R_WriteRDF_f, CMDFLAG_RENDERER, "write RDF file");
}
