// Whole-entity operations of the map file: resolving an editor's map into the form the game
// spawns from, and exporting entities to a side file and merging that file back three ways.
#include "baselib/Lib.h"
#include "baselib/map/MapFile.h"
#include "baselib/text/BinaryLexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/Common.h"

#include <memory>

namespace {

// Turns a loaded map's entity list into the form the game spawns from, and carries entities out to
// a side file and back. Resolving works in place, with entity 0 as the world, whose keys steer the
// steps. Exporting stores shadow copies of an entity's values beside its keys, and the merge
// compares export file, shadow and map to decide whose change wins. The "export" key links the
// two: 1 asks for an export, 2 marks an entity that a merge has taken in. A temporary "merged" key
// tells the merge's final sweep which entities to keep.
bool DeveloperOn() { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool("developer"); }

// The shadow key holds the value a key had when its entity was exported. It is composed
// without a length limit, so long keys get their shadow too.
hxStr ShadowKey(const hxStr& key) {
    // For "name" this gives "export_name", the key by which the merge finds an entity that was
    // renamed in the export file.
    hxStr shadow = "export_";
    shadow.AppendString(key);
    return shadow;
}

// Seven characters cover the underscore too, so the plain key "export" is not a shadow and gets
// one of its own, "export_export".
bool IsShadowKey(const hxStr& key) { return key.CompareLimited("export_", 7) == 0; }

constexpr uint32_t EXPORT_LEXER_FLAGS = LEXF_NO_STRING_JOINING | LEXF_NO_ESCAPES | LEXF_PATH_NAMES | LEXF_LONG_LITERALS;

// A file without the word counts as the old format, while the word without a number after it on
// the same line gives 0.
int ReadVersion(hxBinaryLexer& src) {
    if (!src.TryString("Version")) return OLD_MAP_VERSION;
    hxToken token;
    if (!src.ReadTokenSameLine(&token)) return 0;
    return token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
}

}  // namespace

void hxMapFile::Resolve() {
    // Such a map is left as it is, and resolved is not set.
    if (!hasPrimitiveData) return;

    if (entities.Num() > 0) {
        // The classes to remove are taken from the world entity before anything goes.
        hxList<hxStr> removeClasses;
        const hxDict& world = entities[0]->epairs;
        // A prefix match lets the world name several classes, one per key, for example under
        // "removeEntities1" and "removeEntities2".
        for (const hxKeyValue* kv = world.MatchPrefix("removeEntities"); kv != nullptr;
             kv = world.MatchPrefix("removeEntities", kv)) {
            removeClasses.Append(kv->Value());
        }
        for (int i = 0; i < removeClasses.Num(); i++) RemoveEntities(removeClasses[i].Text());
    }

    // Asked again because the removals above may have shortened the list.
    if (entities.Num() > 0) {
        const hxKeyValue* overrideKv = entities[0]->epairs.FindKey("overrideMaterial");
        if (overrideKv != nullptr) {
            const hxStr material = overrideKv->Value();
            for (int i = 0; i < entities.Num(); i++) {
                hxMapEntity* ent = entities[i];
                for (int j = 0; j < ent->GetNumPrimitives(); j++) {
                    hxMapPrimitive* p = ent->GetPrimitive(j);
                    // Primitives that are neither brush nor patch keep what they have.
                    if (p->GetType() == hxMapPrimitive::TYPE_BRUSH) {
                        hxMapBrush* brush = static_cast<hxMapBrush*>(p);
                        for (int k = 0; k < brush->GetNumSides(); k++) brush->GetSide(k)->SetMaterial(material.Text());
                    } else if (p->GetType() == hxMapPrimitive::TYPE_PATCH) {
                        static_cast<hxMapPatch*>(p)->SetMaterial(material.Text());
                    }
                }
            }
        }

        // The number in the name is the entity's position after the removals above: an unnamed
        // "light" at position 7 becomes "light7", and one without a classname "forcedName7".
        // Existing names are kept.
        if (entities[0]->epairs.GetInt("forceEntityNames") != 0) {
            for (int i = 1; i < entities.Num(); i++) {
                hxMapEntity* ent = entities[i];
                if (ent->epairs.FindKey("name") == nullptr) {
                    ent->epairs.Set("name", FormatTemp("%s%d", ent->epairs.GetString("classname", "forcedName"), i));
                }
            }
        }

        // func_groups give their primitives back to the world, at the positions the file gave.
        hxMapEntity* worldEnt = entities[0];
        for (int i = 1; i < entities.Num(); i++) {
            hxMapEntity* ent = entities[i];
            if (hxStr::CompareNoCase(ent->epairs.GetString("classname"), "func_group") != 0) continue;
            hxVec3 origin;
            // A group without an origin moves its primitives by zero; with "64 0 0" they shift 64
            // along x before the world takes them.
            ent->epairs.GetVector("origin", "0 0 0", origin);
            for (int j = 0; j < ent->primitives.Num(); j++) {
                hxMapPrimitive* p = ent->primitives[j];
                p->Translate(origin);
                worldEnt->AddPrimitive(p);
            }
            // The world now holds these pointers, so the group must let go of them before
            // RemoveEntities takes the group away.
            ent->primitives.Clear();
        }
        RemoveEntities("func_group");
    }

    resolved = true;
    if (DeveloperOn()) {
        hxLib::commonService->Printf("^2hxMapFile::Resolve has been run on ^0%s^2 so no func_groups exist.\n",
                                     name.Text());
    }
}

bool hxMapFile::ExportEntities(const char* fileName, bool fromBasePath) {
    for (int i = 0; i < entities.Num(); i++) {
        hxMapEntity* ent = entities[i];
        // An entity that a merge has marked 2 is passed over here and gets no new shadows.
        if (ent->epairs.GetInt("export") != 1) continue;
        // Shadows already present keep the value of the first export.
        hxDict shadows;
        // New shadows are gathered apart and copied in after the loop, so the pair list does not
        // grow while it is being walked.
        for (int j = 0; j < ent->epairs.Count(); j++) {
            const hxKeyValue* kv = ent->epairs.PairAt(j);
            if (IsShadowKey(kv->Key())) continue;
            const hxStr shadow = ShadowKey(kv->Key());
            if (ent->epairs.FindKey(shadow.Text()) == nullptr) shadows.Set(shadow.Text(), kv->Value().Text());
        }
        ent->epairs.Copy(shadows);
    }
    return Write(fileName, "export", fromBasePath, true);
}

// Each entity of the export file is matched to a map entity by name, then by its name at export
// time, and merged key by key or added as new. Map entities that were exported but found no
// partner are deleted at the end. False means that the file did not load, and the entities are
// then untouched.
bool hxMapFile::MergeExportFile(const char* fileName, bool osPath) {
    hasExports = false;
    std::unique_ptr<hxBinaryLexer> src(hxBinaryLexer::Create(EXPORT_LEXER_FLAGS));
    hxStr path = fileName;
    path.ReplaceExtension("export");
    src->LoadFile(path.Text(), osPath);
    if (!src->IsLoaded()) return false;

    version = OLD_MAP_VERSION;
    fileTime = src->GetFileTime();
    exportEntities.DeleteAll();
    version = ReadVersion(*src);
    for (;;) {
        hxMapEntity* mapEnt = hxMapEntity::Parse(*src, false, version);
        if (mapEnt == nullptr) break;
        exportEntities.Append(mapEnt);
    }
    // The flag outlasts the list, which is emptied before returning.
    if (exportEntities.Num() > 0) hasExports = true;

    int added = 0;
    int merged = 0;
    int notMerged = 0;
    int removed = 0;
    // The index advances only past entities that stay in the list.
    for (int i = 0; i < exportEntities.Num();) {
        hxMapEntity* exportEnt = exportEntities[i];
        hxMapEntity* target = FindEntity(exportEnt->epairs.GetString("name"));
        if (target == nullptr) {
            const hxKeyValue* exportName = exportEnt->epairs.FindKey("export_name");
            // An export-time name shows that the entity came from a map. If that name is gone from
            // the map as well, the entity is counted as not merged and is not added back.
            if (exportName != nullptr && exportEnt->epairs.GetInt("original") == 0) {
                target = FindEntity(exportName->Value().Text());
                if (target == nullptr) {
                    notMerged++;
                    i++;
                    continue;
                }
            } else {
                exportEnt->epairs.Set("export", "2");
                exportEnt->epairs.Set("merged", "1");
                exportEnt->epairs.Set("original", "0");
                entities.Append(exportEnt);
                // The entity now belongs to the map's list, so it must leave this one before
                // DeleteAll runs. Removal brings the next entity to position i.
                exportEntities.RemoveIndex(i);
                added++;
                continue;
            }
        }

        // Set before the keys are compared: an unedited "export" of 1 equals its shadow in the
        // file, so the loop leaves the 2 in place.
        target->epairs.Set("export", "2");
        target->epairs.Set("merged", "1");
        const hxDict& source = exportEnt->epairs;
        // Say "health" was 100 at export and is 200 in the file. A map value still at 100 becomes
        // 200, but a map value of 150 stays. Keys found only in the map are not visited and stay
        // too.
        for (int j = 0; j < source.Count(); j++) {
            const hxStr key = source.PairAt(j)->Key();
            const hxStr value = source.PairAt(j)->Value();
            if (IsShadowKey(key)) {
                target->epairs.Set(key.Text(), value.Text());
                continue;
            }
            // The shadow is read from the file's entity, not from the target whose shadows this
            // loop overwrites, so the order of the keys does not matter.
            const hxKeyValue* shadow = source.FindKey(ShadowKey(key).Text());
            const hxKeyValue* current = target->epairs.FindKey(key.Text());
            if (shadow == nullptr) {
                if (current == nullptr) target->epairs.Set(key.Text(), value.Text());
            } else if (current == nullptr) {
                // deleted in the map since the export: it stays deleted
            } else if (shadow->Value() == value) {
                // unchanged in the export file
            } else if (current->Value() == shadow->Value()) {
                // changed only in the export file; when both changed the map's value stays
                target->epairs.Set(key.Text(), value.Text());
            }
        }
        merged++;
        i++;
    }

    // Entities never exported stay, and merged ones lose their temporary mark, so that the next
    // merge starts without it.
    for (int i = 0; i < entities.Num();) {
        hxMapEntity* ent = entities[i];
        if (ent->epairs.GetInt("export") == 0) {
            i++;
        } else if (ent->epairs.GetInt("merged") != 0) {
            ent->epairs.Delete("merged");
            i++;
        } else {
            // exported before and no longer in the export file
            entities.RemoveIndex(i);
            delete ent;
            removed++;
        }
    }

    hxLib::commonService->Printf("Export Merge: %d added, %d merged, %d not merged, %d removed\n", added, merged,
                                 notMerged, removed);
    exportEntities.DeleteAll();
    return true;
}
