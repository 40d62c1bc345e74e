// hxDeclManagerLocal: declaration types, lookup by canonical name, level loads, the checksum and
// the declarations made in code.
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Checksum.h"
#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/console/CVarSystem.h"
#include "framework/console/CmdSystem.h"
#include "framework/Common.h"
#include "framework/decl/DeclAF.h"
#include "framework/decl/DeclEffect.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclHuffman.h"
#include "framework/decl/DeclLipSync.h"
#include "framework/decl/DeclMatType.h"
#include "framework/decl/DeclPDA.h"
#include "framework/decl/DeclPlayback.h"
#include "framework/decl/DeclPlayerModel.h"
#include "framework/decl/DeclSkin.h"
#include "framework/decl/DeclTable.h"
#include "framework/files/FileSystem.h"
#include "renderer/Material.h"
#include "sound/SoundShader.h"

#include <cstdarg>
#include <vector>

// Keeps, for each declaration type, a list of bookkeeping objects in index order and a hash index
// from canonical names to places in that list, and answers lookups from the two together. A lookup
// by name goes through FindTypeWithoutParsing, which finds or makes the bookkeeping object;
// FindType then attaches the typed object, parses the text on first use and marks it referenced.
// An index is a lasting handle, so list and hash index must change together. Types have to be
// registered before their declarations are asked for, as most entry points treat an unregistered
// type as a fatal error. The insideLevelLoad flag, set between StartLevelLoad and EndLevelLoad,
// decides which declarations the next level load resets.
hxDeclManagerLocal declManagerLocal;

namespace {

// Reads the service pointer on each call, so this object can be constructed before the service is
// set. The pointer is used without a null check, so it must be set before any path that prints or
// warns.
hxCommon* Common() { return hxLib::commonService; }

// Gives each declaration class a plain function that fits hxDeclAllocator. T must derive from
// hxDecl and be default-constructible; the result has no base until MakeTypedObject attaches one.
template <class T>
hxDecl* Allocate() {
    return new T;
}

// Without a cvar service the answer is false, the same as for a cvar that is off.
bool CVarBool(const char* name) { return hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarBool(name); }

}  // namespace

// Any number outside the cases, even one no type holds, falls into group 1.
int SingleDeclFileGroup(int type) {
    switch (type) {
        case DECL_ENTITYDEF:
        case DECL_MODELDEF:
        case DECL_CAMERADEF:
        case DECL_AF:
        case DECL_MODELEXPORT:
        case DECL_PLAYERMODEL:
            return 2;
        default:
            return 1;
    }
}

// Reads one key and value of a declaration body. The end of the source and a closing brace both
// give END, so a caller cannot tell a finished body from a cut-off one by the result. Only the key
// must be quoted; the value may be any token, so in a body like "model" } the brace is taken as
// the value.
hxDeclPair ReadDeclPair(hxLexer& src, hxToken& key, hxToken& value) {
    // The brace is compared by text before the token type is looked at, so a quoted "}" in the
    // key's place ends the body as well.
    if (!src.ReadToken(&key) || key.CompareNoCase("}") == 0) return hxDeclPair::END;
    if (key.type != TOKEN_STRING) {
        src.Warning("Expected quoted string, but found '%s'", key.Text());
        return hxDeclPair::MALFORMED;
    }
    if (!src.ReadToken(&value)) {
        src.Warning("Unexpected end of file");
        return hxDeclPair::MALFORMED;
    }
    return hxDeclPair::READ;
}

hxDeclManagerLocal::hxDeclManagerLocal() {
    declTypes.SetGranularity(16);
    declFolders.SetGranularity(16);
    loadedFiles.SetGranularity(16);
    for (auto& list : linearLists) list.SetGranularity(16);
    // Canonical names of one folder differ in a few characters, so their sums crowd together:
    // more buckets than the index's default keep the chains short.
    for (auto& table : hashTables) table = hxHashIndex(DECL_HASH_SIZE, 1024);
}

// Returns the place the declaration got, which callers store as its index and put into the hash
// index. A full list of 256 entries grows to 512 at once; a shorter one grows by its granularity
// of 16.
int hxDeclManagerLocal::AppendDecl(int type, hxDeclLocal* decl) {
    hxList<hxDeclLocal*>& list = linearLists[type];
    // Doubling past a few hundred: growing by the small step would copy a long list each time.
    if (list.Num() == list.NumAllocated() && list.Num() >= 256) list.Resize(list.Num() * 2);
    return list.Append(decl);
}

// Runs at program exit for the global manager. After an ordinary Shutdown the lists are already
// empty and there is nothing left to release here.
hxDeclManagerLocal::~hxDeclManagerLocal() { ClearAll(); }

// ---------------------------------------------------------------------------------------------
// Names and types

bool hxDeclManagerLocal::MakeNameCanonical(const char* name, char* result, int maxLength) {
    // Remembers only the last dot, so one extension is dropped: "Textures\Base.Wall.TGA" becomes
    // "textures/base.wall". A dot in a folder name counts too when no later one follows:
    // "models/v1.2/crate" becomes "models/v1".
    int lastDot = -1;
    int i = 0;
    for (; name[i] != '\0'; i++) {
        // The limit applies to the whole name before the extension is cut. The first test leaves
        // room for the terminator in the caller's buffer; on failure the result is an empty
        // string, never a shortened name that could match another declaration.
        if (i >= maxLength - 1 || i >= MAX_DECL_NAME) {
            result[0] = '\0';
            return false;
        }
        const char c = name[i];
        if (c == '\\') {
            result[i] = '/';
        } else {
            if (c == '.') lastDot = i;
            result[i] = hxStr::ToLower(c);
        }
    }
    result[lastDot >= 0 ? lastDot : i] = '\0';
    return true;
}

// Weights each character by its position plus 119, so the same letters in another order usually
// give another sum: "ab" gives 119 * 97 + 120 * 98 = 23303. The value is only a starting point; a
// lookup must still compare names, as different names can share a sum.
int hxDeclManagerLocal::HashName(const char* canonical) {
    uint32_t hash = 0;
    for (uint32_t i = 0; canonical[i] != '\0'; i++) {
        // The cast to signed char gives bytes above 127 the same value on platforms whose plain
        // char is unsigned. The sum is unsigned, so overflow wraps in a defined way.
        hash += (i + 119) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(hxStr::ToLower(canonical[i]))));
    }
    // Clearing the top bit keeps the hash non-negative once it is an int.
    return static_cast<int>(hash & 0x7FFFFFFFu);
}

// True for numbers out of range and for gaps in the table. As RegisterDeclType admits only 0 to
// 31, a type that passes here is also a valid subscript for linearLists and hashTables.
bool hxDeclManagerLocal::IsBadType(int type) const {
    return type < 0 || type >= declTypes.Num() || declTypes[type] == nullptr;
}

const hxDeclTypeInfo* hxDeclManagerLocal::GetDeclType(int type) const {
    return IsBadType(type) ? nullptr : declTypes[type];
}

void hxDeclManagerLocal::RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) {
    // The module may pass any number; the tables behind the types have 32 entries.
    if (type < 0 || type >= DECL_MAX_TYPES) {
        Common()->DeveloperWarning("hxDeclManager::RegisterDeclType: type '%s' has a bad number %d", typeName, type);
        return;
    }
    // The first registration stays in force. Replacing it would leave existing typed objects of
    // one class under a type number that now stands for another, and the casts in FindMaterial and
    // its kin rely on that pairing.
    if (type < declTypes.Num() && declTypes[type] != nullptr) {
        Common()->DeveloperWarning("hxDeclManager::RegisterDeclType: type '%s' already exists", typeName);
        return;
    }
    hxDeclTypeInfo* info = new hxDeclTypeInfo;
    info->typeName = typeName;
    info->type = type;
    info->allocator = allocator;
    while (declTypes.Num() < type + 1) declTypes.Append(nullptr);
    // The table has been padded with nulls up to this slot, so types may be registered in any
    // order: type 17 in an empty table gives 18 entries, of which 0 to 16 are null and count as
    // bad types.
    declTypes[type] = info;
}

// For callers that must already hold a valid type; TypeNameByIndex is the one that accepts any
// number. The pointer refers to the type's own string and ends with it in ClearAll.
const char* hxDeclManagerLocal::GetDeclNameFromType(int type) const {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::GetDeclNameFromType: bad type: %i", type);
        return "";
    }
    return declTypes[type]->typeName.Text();
}

const char* hxDeclManagerLocal::TypeNameByIndex(int type) const {
    return IsBadType(type) ? nullptr : declTypes[type]->typeName.Text();
}

int hxDeclManagerLocal::GetDeclTypeFromName(const char* typeName) const {
    for (int i = 0; i < declTypes.Num(); i++) {
        // Gaps left by unregistered numbers are skipped. Case is ignored, so "entitydef" finds
        // "entityDef".
        if (declTypes[i] != nullptr && declTypes[i]->typeName.CompareNoCase(typeName) == 0) return i;
    }
    return DECL_MAX_TYPES;
}

int hxDeclManagerLocal::GetNumDecls(int type) {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::GetNumDecls: bad type: %i", type);
        return 0;
    }
    // Counts placeholders and implicit declarations too, so each index below this number is valid
    // for DeclByIndex.
    return linearLists[type].Num();
}

// ---------------------------------------------------------------------------------------------
// Lookup

void hxDeclManagerLocal::MakeTypedObject(hxDeclLocal* decl) {
    // An object that exists is kept, since callers hold pointers to it; this also makes repeated
    // calls harmless.
    if (decl->self != nullptr) return;
    const hxDeclTypeInfo* info = GetDeclType(decl->type);
    decl->self = info != nullptr && info->allocator != nullptr ? info->allocator() : new hxDecl;
    decl->self->base = decl;
}

// The shared lookup behind the finding, creating and renaming methods. It neither parses nor makes
// the typed object, so self can be null in the result. With makeDefault a missing name gets an
// implicit declaration. A negative index appends it; otherwise the caller asks for that exact
// place, and the returned declaration's index tells where it really went.
hxDeclLocal* hxDeclManagerLocal::FindTypeWithoutParsing(int type, const char* name, bool makeDefault, int index) {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::FindTypeWithoutParsing: bad type: %i", type);
        return nullptr;
    }
    char canonical[MAX_DECL_NAME + 1];
    // A name that is too long gives null even with makeDefault, so callers must allow for null in
    // either case.
    if (!MakeNameCanonical(name, canonical, sizeof(canonical))) return nullptr;
    const int hash = HashName(canonical);
    hxList<hxDeclLocal*>& list = linearLists[type];
    for (int i = hashTables[type].First(hash); i != -1; i = hashTables[type].Next(i)) {
        // A hash chain can hold declarations of other names, hence the comparison. The range test
        // guards the list against an index that lies past its end.
        if (i < list.Num() && list[i]->name.CompareNoCase(canonical) == 0) {
            if (hxLib::cvarService != nullptr && hxLib::cvarService->GetCVarInteger("decl_show") > 1) {
                LogMediaUsage("referencing %s %s\n", declTypes[type]->typeName.Text(), name);
            }
            return list[i];
        }
    }
    if (!makeDefault) return nullptr;

    // Builds a declaration that belongs to no real file: its source is implicitDecls, which also
    // keeps it out of GetChecksum. It is not yet in the list or the hash index.
    auto make = [&](const char* declName, int position) {
        hxDeclLocal* decl = new hxDeclLocal;
        decl->name = declName;
        decl->type = type;
        decl->state = DECL_STATE_UNPARSED;
        decl->sourceFile = &implicitDecls;
        decl->parsedOutsideLevelLoad = !insideLevelLoad;
        decl->index = position;
        return decl;
    };

    hxDeclLocal* decl = make(canonical, 0);
    if (index < 0) {
        decl->index = AppendDecl(type, decl);
    } else {
        // Room for the gap at once: growing by the list's small step would copy it over and over.
        if (list.NumAllocated() < index + 1) list.Resize(index + 16);
        // Fills the places below the wanted one so that an index stays equal to a list position.
        // With 3 entries and index 5, placeholders go to 3 and 4 and the declaration is appended
        // at 5. Placeholders are not entered in the hash index here, so no name lookup finds them.
        while (list.Num() < index) {
            hxDeclLocal* placeholder = make("", list.Num());
            placeholder->isPlaceholder = true;
            AppendDecl(type, placeholder);
        }
        if (index == list.Num()) {
            AppendDecl(type, decl);
        } else if (list[index]->isPlaceholder) {
            // Only a placeholder is replaced: a declaration of an empty name may be listed in its
            // file or held by a caller.
            hxDeclLocal* old = list[index];
            hashTables[type].Remove(HashName(old->name.Text()), index);
            if (old->self != nullptr) {
                // The typed object is released first, while the base it may forward to is still
                // alive.
                old->self->FreeData();
                delete old->self;
            }
            delete old;
            list[index] = decl;
        } else {
            // A named declaration holds the place and may be in use: it stays, and the new one
            // goes to the end of the list.
            index = AppendDecl(type, decl);
        }
        decl->index = index;
    }
    // Done last because the final place is known only now; the hash index must hold the index the
    // declaration really has.
    hashTables[type].Add(hash, decl->index);
    return decl;
}

hxDecl* hxDeclManagerLocal::FindType(int type, const char* name, bool makeDefault, bool noCaching) {
    // Null and empty names share one declaration, so a caller with no name still gets an object
    // when makeDefault is set.
    if (name == nullptr || name[0] == '\0') name = "_emptyName";
    hxDeclLocal* decl = FindTypeWithoutParsing(type, name, makeDefault, -1);
    if (decl == nullptr) return nullptr;
    // Has to come before parsing and before the calls through self below, as a declaration fresh
    // from the lookup has no typed object.
    MakeTypedObject(decl);
    if (decl->state == DECL_STATE_UNPARSED) {
        decl->ParseLocal(noCaching);
        // Applies only when this call did the parsing: a declaration that was already parsed is
        // returned as it stands, even with noCaching.
        if (noCaching) decl->Invalidate();
    }
    decl->self->MarkReferenced();
    if (insideLevelLoad) {
        // Use during a level load ties the declaration to levels, even if it was first made
        // outside one. StartLevelLoad will then reset it for the next level.
        decl->parsedOutsideLevelLoad = false;
        if (type == DECL_MATERIAL) static_cast<hxMaterial*>(decl->self)->AddLevelUse();
    }
    return decl->self;
}

// Gives null in two cases: no such declaration, or one whose typed object has not been made yet.
// Even with makeDefault, a declaration created by this call comes back as null, though it is now
// in the list.
hxDecl* hxDeclManagerLocal::FindDeclWithoutParsing(int type, const char* name, bool makeDefault) {
    hxDeclLocal* decl = FindTypeWithoutParsing(type, name, makeDefault, -1);
    return decl != nullptr ? decl->self : nullptr;
}

// Unlike FindType, this makes no MarkReferenced call, so walking a whole type, as a listing does,
// does not by itself mark everything as used. The result may be a placeholder with an empty name.
hxDecl* hxDeclManagerLocal::DeclByIndex(int type, int index, bool forceParse) {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::DeclByIndex: bad type: %i", type);
        return nullptr;
    }
    if (index < 0 || index >= linearLists[type].Num()) {
        Common()->Error("hxDeclManager::DeclByIndex: out of range for type %d (index desired: %d, max: %d)", type,
                        index, linearLists[type].Num());
        return nullptr;
    }
    hxDeclLocal* decl = linearLists[type][index];
    MakeTypedObject(decl);
    // With forceParse off, the caller gets the typed object in whatever state it is, possibly
    // unparsed.
    if (forceParse && decl->state == DECL_STATE_UNPARSED) decl->ParseLocal(false);
    return decl->self;
}

const hxMaterial* hxDeclManagerLocal::FindMaterial(const char* name, bool makeDefault) {
    // The cast rests on Init registering DECL_MATERIAL with the hxMaterial allocator and on
    // RegisterDeclType refusing a second one. A null result stays null through the cast. The
    // finders below work the same way with their own types.
    return static_cast<const hxMaterial*>(FindType(DECL_MATERIAL, name, makeDefault));
}
const hxDeclTable* hxDeclManagerLocal::FindTable(const char* name, bool makeDefault) {
    return static_cast<const hxDeclTable*>(FindType(DECL_TABLE, name, makeDefault));
}
const hxDeclSkin* hxDeclManagerLocal::FindSkin(const char* name, bool makeDefault) {
    return static_cast<const hxDeclSkin*>(FindType(DECL_SKIN, name, makeDefault));
}
const hxSoundShader* hxDeclManagerLocal::FindSound(const char* name, bool makeDefault) {
    return static_cast<const hxSoundShader*>(FindType(DECL_SOUND, name, makeDefault));
}
const wzDeclMatType* hxDeclManagerLocal::FindMaterialType(const char* name, bool makeDefault) {
    return static_cast<const wzDeclMatType*>(FindType(DECL_MATERIALTYPE, name, makeDefault));
}
const wzDeclLipSync* hxDeclManagerLocal::FindLipSync(const char* name, bool makeDefault) {
    return static_cast<const wzDeclLipSync*>(FindType(DECL_LIPSYNC, name, makeDefault));
}
const wzDeclPlayback* hxDeclManagerLocal::FindPlayback(const char* name, bool makeDefault) {
    return static_cast<const wzDeclPlayback*>(FindType(DECL_PLAYBACK, name, makeDefault));
}
const wzDeclEffect* hxDeclManagerLocal::FindEffect(const char* name, bool makeDefault) {
    return static_cast<const wzDeclEffect*>(FindType(DECL_EFFECT, name, makeDefault));
}

const hxMaterial* hxDeclManagerLocal::MaterialByIndex(int index, bool forceParse) {
    hxMaterial* material = static_cast<hxMaterial*>(DeclByIndex(DECL_MATERIAL, index, forceParse));
    // FindType counts level use for materials, but DeclByIndex does not, so it is counted here to
    // make both routes add up alike.
    if (material != nullptr && insideLevelLoad) material->AddLevelUse();
    return material;
}
const hxDeclTable* hxDeclManagerLocal::TableByIndex(int index, bool forceParse) {
    return static_cast<const hxDeclTable*>(DeclByIndex(DECL_TABLE, index, forceParse));
}
const hxDeclSkin* hxDeclManagerLocal::SkinByIndex(int index, bool forceParse) {
    return static_cast<const hxDeclSkin*>(DeclByIndex(DECL_SKIN, index, forceParse));
}
const hxSoundShader* hxDeclManagerLocal::SoundByIndex(int index, bool forceParse) {
    return static_cast<const hxSoundShader*>(DeclByIndex(DECL_SOUND, index, forceParse));
}
const wzDeclMatType* hxDeclManagerLocal::MaterialTypeByIndex(int index, bool forceParse) {
    return static_cast<const wzDeclMatType*>(DeclByIndex(DECL_MATERIALTYPE, index, forceParse));
}
const wzDeclLipSync* hxDeclManagerLocal::LipSyncByIndex(int index, bool forceParse) {
    return static_cast<const wzDeclLipSync*>(DeclByIndex(DECL_LIPSYNC, index, forceParse));
}
const wzDeclPlayback* hxDeclManagerLocal::PlaybackByIndex(int index, bool forceParse) {
    return static_cast<const wzDeclPlayback*>(DeclByIndex(DECL_PLAYBACK, index, forceParse));
}
const wzDeclEffect* hxDeclManagerLocal::EffectByIndex(int index, bool forceParse) {
    return static_cast<const wzDeclEffect*>(DeclByIndex(DECL_EFFECT, index, forceParse));
}

// Recording clears the playback; each frame then adds a sample at its time in seconds.
void hxDeclManagerLocal::StartPlaybackRecord(wzDeclPlayback* playback) { playback->StartRecording(); }
bool hxDeclManagerLocal::SetPlaybackData(wzDeclPlayback* playback, int now, int control, wzPlaybackFrame* frame) {
    // Turns milliseconds into seconds: 1500 becomes 1.5.
    return playback->AddFrame(static_cast<float>(now) * 0.001f, control, frame);
}
bool hxDeclManagerLocal::GetPlaybackData(wzDeclPlayback* playback, int control, int now, int last,
                                         wzPlaybackFrame* frame) {
    // No playback counts as success and leaves the frame untouched, so the caller's frame must
    // already hold usable values.
    if (playback == nullptr) return true;
    return playback->ReadFrame(control, static_cast<float>(now) * 0.001f, static_cast<float>(last) * 0.001f, frame);
}
bool hxDeclManagerLocal::FinishPlayback(wzDeclPlayback* playback) { return playback->Resample(-1.0f); }

// ---------------------------------------------------------------------------------------------
// Declarations made in code

hxDeclSourceFile* hxDeclManagerLocal::FindLoadedFile(const char* fileName) {
    for (int i = 0; i < loadedFiles.Num(); i++) {
        if (loadedFiles[i]->fileName.CompareNoCase(fileName) == 0) return loadedFiles[i];
    }
    return nullptr;
}

hxDecl* hxDeclManagerLocal::CreateNewDecl(int type, const char* name, const char* fileName) {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::CreateNewDecl: bad type: %i", type);
        return nullptr;
    }
    char canonical[MAX_DECL_NAME + 1];
    if (!MakeNameCanonical(name, canonical, sizeof(canonical))) return nullptr;
    // An existing declaration is returned as it is, whatever file it came from; fileName is then
    // ignored and nothing is parsed.
    if (hxDeclLocal* existing = FindTypeWithoutParsing(type, canonical, false)) {
        MakeTypedObject(existing);
        return existing->self;
    }
    hxStr path = fileName;
    path.ReplaceChar('\\', '/');
    hxDeclSourceFile* file = FindLoadedFile(path.Text());
    // An unknown file gets only a record in memory here, with this type as its default;
    // loadedFiles owns it from now on.
    if (file == nullptr) {
        file = new hxDeclSourceFile(path.Text(), type);
        loadedFiles.Append(file);
    }

    hxDeclLocal* decl = new hxDeclLocal;
    decl->name = canonical;
    decl->type = type;
    decl->state = DECL_STATE_UNPARSED;
    // The typed object is needed already for the text, because DefaultDefinition is asked of it.
    MakeTypedObject(decl);
    hxStr text;
    // Builds the text in source form: type name, declaration name, then the default body, so that
    // it goes through the same parser as text from a file.
    FormatToStr(text, "%s %s %s", declTypes[type]->typeName.Text(), canonical, decl->self->DefaultDefinition());
    decl->SetTextLocal(text.Text(), text.Length());
    decl->sourceFile = file;
    // Places the declaration at the end of the file as it is now known, with length zero, because
    // none of its text is in the file yet.
    decl->sourceTextOffset = file->fileSize;
    decl->sourceTextLength = 0;
    decl->sourceLine = file->numLines;
    decl->parsedOutsideLevelLoad = !insideLevelLoad;
    decl->ParseLocal(false);

    // Put at the head of the file's chain, so the newest declaration comes first there, while the
    // type's list keeps the order of creation.
    decl->nextInFile = file->decls;
    file->decls = decl;
    decl->index = AppendDecl(type, decl);
    hashTables[type].Add(HashName(canonical), decl->index);
    return decl->self;
}

bool hxDeclManagerLocal::RenameDecl(int type, const char* oldName, const char* newName) {
    if (IsBadType(type)) return false;
    char oldCanonical[MAX_DECL_NAME + 1];
    char newCanonical[MAX_DECL_NAME + 1];
    if (!MakeNameCanonical(oldName, oldCanonical, sizeof(oldCanonical)) ||
        !MakeNameCanonical(newName, newCanonical, sizeof(newCanonical))) {
        return false;
    }
    // Searched without makeDefault, so renaming a missing declaration fails instead of creating
    // it. Index and typed object stay the same, and pointers held by callers remain good.
    hxDeclLocal* decl = FindTypeWithoutParsing(type, oldCanonical, false);
    if (decl == nullptr) return false;
    decl->name = newCanonical;
    hashTables[type].Add(HashName(newCanonical), decl->index);
    hashTables[type].Remove(HashName(oldCanonical), decl->index);
    return true;
}

// If "crate1" exists and "crate2" does not, the base "crate" gives "crate2". The name is not
// reserved: a second call gives the same one until a declaration of that name is created.
hxStr hxDeclManagerLocal::MakeUniqueName(int type, const char* base) {
    if (IsBadType(type)) {
        Common()->FatalError("hxDeclManager::MakeUniqueName: bad type: %i", type);
        return hxStr("*unknown*");
    }
    for (int n = 1; n < 1024; n++) {
        hxStr name;
        FormatToStr(name, "%s%d", base, n);
        // Searched without makeDefault, otherwise the question itself would create each candidate.
        // FindType parses and marks referenced those that exist.
        if (FindType(type, name.Text(), false, false) == nullptr) return name;
    }
    return hxStr("*unknown*");
}

// The result has no name and appears in neither list nor hash index, so ClearAll will not release
// it.
hxDecl* hxDeclManagerLocal::AllocateDecl(int type) {
    if (IsBadType(type)) return nullptr;
    hxDeclLocal* decl = new hxDeclLocal;
    decl->type = type;
    MakeTypedObject(decl);
    return decl->self;
}

// Parses text without touching any listed declaration. The type must be registered, as the scratch
// object is used straight away.
bool hxDeclManagerLocal::ParseScratch(int type, const char* text, int textLength, bool noCaching) {
    hxDecl* scratch = AllocateDecl(type);
    const bool ok = scratch->Parse(text, textLength, noCaching);
    // FreeData comes before the base is deleted because it may forward to that base. The base must
    // be deleted through the typed object while that still exists, as the pointer to it lives
    // there.
    scratch->FreeData();
    delete scratch->base;
    delete scratch;
    return ok;
}

bool hxDeclManagerLocal::TestDecl(int type, int index, hxStr& report) {
    // Fetched without parsing, so testing a declaration does not change its state.
    hxDecl* decl = DeclByIndex(type, index, false);
    if (decl == nullptr) return false;
    hxDeclLocal* local = static_cast<hxDeclLocal*>(decl->base);
    // One byte more than the text, for the terminator GetText writes.
    std::vector<char> text(static_cast<size_t>(local->textLength) + 1);
    local->GetText(text.data());
    return decl->TestText(text.data(), local->textLength, report);
}

void hxDeclManagerLocal::LogMediaUsage(const char* fmt, ...) {
    // Silent while decl_show is 0. The line for each lookup in FindTypeWithoutParsing asks for a
    // value above 1, so 1 shows the other messages without it.
    if (hxLib::cvarService == nullptr || hxLib::cvarService->GetCVarInteger("decl_show") == 0) return;
    char text[1024];
    va_list args;
    va_start(args, fmt);
    hxStr::FormatBounded(text, sizeof(text), fmt, args);
    va_end(args);
    // Longer messages are cut to 1023 characters; this makes sure the buffer ends there.
    text[sizeof(text) - 1] = '\0';
    hxStr line;
    // Four spaces for each level of indent, so messages from nested work appear under what caused
    // them.
    for (int i = 0; i < indent; i++) line.AppendText("    ");
    line.AppendText(text);
    // Printed through "%s" because the finished text may contain percent signs from names.
    Common()->Printf("%s", line.Text());
}

// ---------------------------------------------------------------------------------------------
// Checksum and level loads

uint32_t hxDeclManagerLocal::GetChecksum() const {
    std::vector<uint8_t> pairs;
    uint32_t count = 0;
    for (int type = 0; type < DECL_MAX_TYPES; type++) {
        // PDA, video, audio and e-mail declarations may differ between client and server.
        if (type == DECL_PDA || type == DECL_VIDEO || type == DECL_AUDIO || type == DECL_EMAIL) continue;
        const hxList<hxDeclLocal*>& list = linearLists[type];
        for (int i = 0; i < list.Num(); i++) {
            const hxDeclLocal* decl = list[i];
            // Implicit declarations and placeholders depend on what has been looked up so far, so
            // they would make equal installations differ. The skip comes before the count, so they
            // do not shift the numbers of the others.
            if (decl->sourceFile == &implicitDecls) continue;
            const uint32_t words[2] = {count, decl->checksum};
            for (uint32_t word : words) {
                // Writes the low byte first whatever the machine's byte order, so 1 becomes 1, 0,
                // 0, 0 and different platforms can agree.
                for (int b = 0; b < 4; b++) pairs.push_back(static_cast<uint8_t>(word >> (8 * b)));
            }
            count++;
        }
    }
    return BlockChecksumMD5(pairs.data(), static_cast<uint32_t>(pairs.size()));
}

// Returns declarations tied to levels to the unparsed state, so the new level parses only what it
// uses. Objects and indices stay, and pointers held elsewhere remain valid, though their contents
// are defaults until the next parse.
void hxDeclManagerLocal::StartLevelLoad() {
    insideLevelLoad = true;
    for (int type = 0; type < DECL_MAX_TYPES; type++) {
        hxList<hxDeclLocal*>& list = linearLists[type];
        for (int i = 0; i < list.Num(); i++) {
            hxDeclLocal* decl = list[i];
            // Those made outside a level load and not looked up through FindType during one keep
            // their parsed data.
            if (decl->parsedOutsideLevelLoad) continue;
            decl->referencedThisLevel = false;
            decl->MakeDefault();
            // Set after MakeDefault so that unparsed is the state that remains; FindType and
            // DeclByIndex parse again only when they see it.
            decl->state = DECL_STATE_UNPARSED;
        }
    }
    hxList<hxDeclLocal*>& materials = linearLists[DECL_MATERIAL];
    for (int i = 0; i < materials.Num(); i++) {
        // Materials nobody has asked for have no typed object and so no count. The reset covers
        // the ones kept from outside level loads too, so counting starts from the new level alone.
        if (materials[i]->self != nullptr) static_cast<hxMaterial*>(materials[i]->self)->ResetLevelUseCount();
    }
}

void hxDeclManagerLocal::EndLevelLoad() {
    insideLevelLoad = false;
    hxList<hxDeclLocal*>& materials = linearLists[DECL_MATERIAL];
    for (int i = 0; i < materials.Num(); i++) {
        // Runs once the load is over, when the level's uses have been counted by FindType and
        // MaterialByIndex.
        if (materials[i]->self != nullptr) static_cast<hxMaterial*>(materials[i]->self)->AccumulateImageUsage();
    }
}

// ---------------------------------------------------------------------------------------------
// Start and shutdown

void hxDeclManagerLocal::Init() {
    Common()->Printf("------------ Initializing Decls -------------\n");
    checksum = 0;
    // The Huffman tree and the guides are made ready before anything below can load declaration
    // text.
    HuffmanBuildTree();
    LoadGuides();

    // Types come before the folders, which name them as their default types. Model definitions,
    // camera definitions and model exports are not registered here, so their numbers count as bad
    // types until someone registers them.
    RegisterDeclType("table", DECL_TABLE, Allocate<hxDeclTable>);
    RegisterDeclType("material", DECL_MATERIAL, Allocate<hxMaterial>);
    RegisterDeclType("skin", DECL_SKIN, Allocate<hxDeclSkin>);
    RegisterDeclType("sound", DECL_SOUND, Allocate<hxSoundShader>);
    RegisterDeclType("entityDef", DECL_ENTITYDEF, Allocate<hxDeclEntityDef>);
    // Map definitions use the same class as entity definitions but have their own type number, so
    // the two have separate lists and names.
    RegisterDeclType("mapDef", DECL_MAPDEF, Allocate<hxDeclEntityDef>);
    RegisterDeclType("materialType", DECL_MATERIALTYPE, Allocate<wzDeclMatType>);
    RegisterDeclType("lipSync", DECL_LIPSYNC, Allocate<wzDeclLipSync>);
    RegisterDeclType("playback", DECL_PLAYBACK, Allocate<wzDeclPlayback>);
    RegisterDeclType("effect", DECL_EFFECT, Allocate<wzDeclEffect>);
    RegisterDeclType("articulatedFigure", DECL_AF, Allocate<hxDeclAF>);
    RegisterDeclType("pda", DECL_PDA, Allocate<hxDeclPDA>);
    RegisterDeclType("email", DECL_EMAIL, Allocate<hxDeclEmail>);
    RegisterDeclType("video", DECL_VIDEO, Allocate<hxDeclVideo>);
    RegisterDeclType("audio", DECL_AUDIO, Allocate<hxDeclAudio>);
    RegisterDeclType("playerModel", DECL_PLAYERMODEL, Allocate<wzDeclPlayerModel>);

    const bool singleFile = CVarBool("com_SingleDeclFile");
    // Declarations come either from the single file or from the folders, never both in one start.
    if (singleFile) {
        OpenSingleDeclFile();
        LoadSingleDeclFile();
    } else {
        RegisterDeclFolder("materials", ".mtr", DECL_MATERIAL, false, false);
        RegisterDeclFolder("skins", ".skin", DECL_SKIN, false, false);
        RegisterDeclFolder("sound", ".sndshd", DECL_SOUND, false, true);
        RegisterDeclFolder("materials/types", ".mtt", DECL_MATERIALTYPE, false, false);
        RegisterDeclFolder("lipsync", ".lipsync", DECL_LIPSYNC, false, false);
        RegisterDeclFolder("playbacks", ".playback", DECL_PLAYBACK, true, false);
        RegisterDeclFolder("effects", ".fx", DECL_EFFECT, true, false);
    }
    RegisterCommands();
    Common()->Printf("---------------------------------------------\n");
}

// Releases everything and leaves no type registered, so Init must run before declarations can be
// used again. Pointers and indices handed out earlier are invalid afterwards.
void hxDeclManagerLocal::ClearAll() {
    for (int type = 0; type < DECL_MAX_TYPES; type++) {
        hxList<hxDeclLocal*>& list = linearLists[type];
        for (int i = 0; i < list.Num(); i++) {
            hxDeclLocal* decl = list[i];
            if (decl->self != nullptr) {
                // FreeData may forward to the base, so the order is data, typed object, then the
                // bookkeeping object.
                decl->self->FreeData();
                delete decl->self;
            }
            delete decl;
        }
        list.Clear();
        // The hash index holds list positions, which mean nothing once the list is empty.
        hashTables[type].Free();
    }
    loadedFiles.DeleteAll();
    removedFiles.DeleteAll();
    declTypes.DeleteAll();
    declFolders.DeleteAll();
    // The implicit file is a member, not a heap object, so only its chain is dropped; the
    // declarations themselves are already gone.
    implicitDecls.decls = nullptr;
    FreeGuides();
}

void hxDeclManagerLocal::Shutdown() {
    // Comes first, while the declarations and files still exist.
    CloseSingleDeclFile();
    ClearAll();
    // Freed only after ClearAll, so the tree outlives the declarations.
    HuffmanFreeTree();
    // The flags and counters are reset because the global object lives on and a later Init would
    // otherwise start with old values.
    insideLevelLoad = false;
    checksum = 0;
    indent = 0;
    makeDefaultNesting = 0;
}
