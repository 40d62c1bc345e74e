// hxDeclManagerLocal, hxDeclLocal and their records: the engine's declaration manager, the
// bookkeeping object behind each typed declaration, the loaded files, folders and guides.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/containers/List.h"
#include "baselib/text/Str.h"
#include "framework/decl/DeclManager.h"

#include <cstdint>

class hxDeclLocal;
class hxLexer;
class hxToken;
class hxDeclSourceFile;
class hxDeclManagerLocal;
class hxFileNameList;

// The lexer flags of all declaration text: errors as warnings, no string joining, no escapes,
// path names, long literals and backslash joining.
constexpr uint32_t DECL_LEXER_FLAGS = 0x189C;
// Longest canonical name; longer names are refused rather than cut, as cutting would make two
// names one.
constexpr int MAX_DECL_NAME = 1023;
// Highest index a single declaration file may name; each gap below it becomes a placeholder.
constexpr int MAX_SINGLE_FILE_INDEX = 1048576;
constexpr int MAX_GUIDE_PARMS = 20;
constexpr int DECL_HASH_SIZE = 4096;
constexpr int MAX_GUIDE_TEXT = 20480;

class hxDeclLocal final : public hxDeclBase {
public:
    hxDeclLocal() = default;
    ~hxDeclLocal() override;

    const char* GetName() const override { return name.Text(); }
    int GetType() const override { return type; }
    hxDeclState GetState() const override { return state; }
    bool IsImplicit() const override;
    bool IsValid() const override { return state != DECL_STATE_UNPARSED; }
    void Invalidate() override { state = DECL_STATE_UNPARSED; }
    void Reload() override;
    void EnsureParsed() override;
    int Index() const override { return index; }
    int GetLineNumber() const override { return sourceLine; }
    const char* GetFileName() const override;
    void GetText(char* buffer) const override;
    int GetTextLength() const override { return textLength; }
    int GetCompressedLength() const override { return compressedLength; }
    void SetText(const char* text) override;
    bool SaveToSourceFile() override;
    bool IsSourceModified() const override;
    void MakeDefault() override;
    bool WasEverReferenced() const override { return everReferenced; }
    bool MarkReferenced() override;
    bool GenerateDefaultText() override { return false; }
    const char* DefaultDefinition() const override { return "{ }"; }
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override {}
    int Size() const override;
    void List() const override;
    void Print() const override {}
    bool RebuildText() override { return false; }
    bool TestText(const char* text, int textLength, hxStr& report) override;

    void ParseLocal(bool noCaching);
    void SetTextLocal(const char* text, int length);
    // Frees the compressed text; the declaration keeps its data.
    void FreeText();
    bool HasText() const { return textSource != nullptr; }

    hxDecl* self = nullptr;
    hxStr name = "unnamed";
    uint8_t* textSource = nullptr;
    int textLength = 0;
    int compressedLength = 0;
    hxDeclSourceFile* sourceFile = nullptr;
    int sourceTextOffset = 0;
    int sourceTextLength = 0;
    int sourceLine = 0;
    uint32_t checksum = 0;
    int type = DECL_ENTITYDEF;
    hxDeclState state = DECL_STATE_UNPARSED;
    int index = 0;
    bool parsedOutsideLevelLoad = false;
    bool everReferenced = false;
    bool referencedThisLevel = false;
    bool redefinedInReload = false;
    hxDeclLocal* nextInFile = nullptr;
    bool isStub = false;
    // Holds a slot below a single-file record's index until a record names it; never handed out.
    bool isPlaceholder = false;
};

class hxDeclSourceFile {
public:
    hxDeclSourceFile() = default;
    hxDeclSourceFile(const char* fileName_, int defaultType_) : fileName(fileName_), defaultType(defaultType_) {}

    // The file's checksum, 0 when it could not be read or lexed.
    uint32_t LoadAndParse(bool checkFileName);
    void Reload(bool force);

    hxStr fileName;
    int defaultType = DECL_MAX_TYPES;
    uint32_t timestamp = 0;
    uint32_t checksum = 0;
    int fileSize = 0;
    int numLines = 0;
    hxDeclLocal* decls = nullptr;
};

struct hxDeclFolderInfo {
    hxStr folder;
    hxStr extension;
    int defaultType = DECL_MAX_TYPES;
};

struct hxDeclTypeInfo {
    hxStr typeName;
    int type = 0;
    hxDeclAllocator allocator = nullptr;
};

struct hxDeclGuide {
    hxStr name;
    hxStr parameters[MAX_GUIDE_PARMS];
    hxStr definition;
    int numParameters = 0;
};

class hxDeclManagerLocal final : public hxDeclManager {
public:
    hxDeclManagerLocal();
    ~hxDeclManagerLocal() override;

    void SetInsideLevelLoad(bool inside) override { insideLevelLoad = inside; }
    bool IsInsideLevelLoad() const override { return insideLevelLoad; }
    void Init() override;
    void Shutdown() override;
    void Reload(bool force) override;
    void StartLevelLoad() override;
    void EndLevelLoad() override;
    void RegisterDeclType(const char* typeName, int type, hxDeclAllocator allocator) override;
    void OpenSingleDeclFile() override;
    void CloseSingleDeclFile() override;
    void LoadSingleDeclFile() override;
    void WriteSingleDeclFile() override;
    void FlushDecls() override;
    void RegisterDeclFolder(const char* folder, const char* extension, int defaultType, bool checkFileName,
                            bool noSubfolders) override;
    uint32_t GetChecksum() const override;
    int GetNumDeclTypes() const override { return declTypes.Num(); }
    const char* GetDeclNameFromType(int type) const override;
    int GetDeclTypeFromName(const char* typeName) const override;
    hxDecl* FindType(int type, const char* name, bool makeDefault = true, bool noCaching = false) override;
    hxDecl* FindDeclWithoutParsing(int type, const char* name, bool makeDefault = true) override;
    void ReloadFile(const char* fileName, bool force) override;
    int GetNumDecls(int type) override;
    hxDecl* DeclByIndex(int type, int index, bool forceParse = true) override;
    void ListType(const hxCmdArgs& args, int type) override;
    void PrintType(const hxCmdArgs& args, int type) override;
    hxDecl* CreateNewDecl(int type, const char* name, const char* fileName) override;
    bool RenameDecl(int type, const char* oldName, const char* newName) override;
    void LogMediaUsage(const char* fmt, ...) override __attribute__((format(printf, 2, 3)));
    void WriteTouchCommands(hxFile* file) override;
    void LoadGuides() override;
    void FreeGuides() override;
    bool ExpandGuide(const hxStr& declName, hxLexer& source, hxStr& out) override;
    bool ExpandInlineGuides(const hxStr& declName, hxStr& text) override;
    const hxMaterial* FindMaterial(const char* name, bool makeDefault = true) override;
    const hxDeclTable* FindTable(const char* name, bool makeDefault = true) override;
    const hxDeclSkin* FindSkin(const char* name, bool makeDefault = true) override;
    const hxSoundShader* FindSound(const char* name, bool makeDefault = true) override;
    const wzDeclMatType* FindMaterialType(const char* name, bool makeDefault = true) override;
    const wzDeclLipSync* FindLipSync(const char* name, bool makeDefault = true) override;
    const wzDeclPlayback* FindPlayback(const char* name, bool makeDefault = true) override;
    const wzDeclEffect* FindEffect(const char* name, bool makeDefault = true) override;
    const hxMaterial* MaterialByIndex(int index, bool forceParse = true) override;
    const hxDeclTable* TableByIndex(int index, bool forceParse = true) override;
    const hxDeclSkin* SkinByIndex(int index, bool forceParse = true) override;
    const hxSoundShader* SoundByIndex(int index, bool forceParse = true) override;
    const wzDeclMatType* MaterialTypeByIndex(int index, bool forceParse = true) override;
    const wzDeclLipSync* LipSyncByIndex(int index, bool forceParse = true) override;
    const wzDeclPlayback* PlaybackByIndex(int index, bool forceParse = true) override;
    const wzDeclEffect* EffectByIndex(int index, bool forceParse = true) override;
    void StartPlaybackRecord(wzDeclPlayback* playback) override;
    bool SetPlaybackData(wzDeclPlayback* playback, int now, int control, wzPlaybackFrame* frame) override;
    bool GetPlaybackData(wzDeclPlayback* playback, int control, int now, int last, wzPlaybackFrame* frame) override;
    bool FinishPlayback(wzDeclPlayback* playback) override;
    hxStr MakeUniqueName(int type, const char* base) override;
    const char* TypeNameByIndex(int type) const override;
    int PrintMemorySummary() override;
    void RemoveDeclFile(const char* fileName) override;
    bool TestDecl(int type, int index, hxStr& report) override;
    hxDecl* AllocateDecl(int type) override;
    // Parses text into a throwaway decl of the type; true when it parsed cleanly.
    bool ParseScratch(int type, const char* text, int textLength, bool noCaching);

    // Lower-cases, turns backslashes into slashes and cuts at the last dot. False (and an empty
    // result) for names longer than MAX_DECL_NAME.
    static bool MakeNameCanonical(const char* name, char* result, int maxLength);
    static int HashName(const char* canonical);
    // index -1 appends; 0 or more puts the declaration at that place (single declaration file).
    hxDeclLocal* FindTypeWithoutParsing(int type, const char* name, bool makeDefault = true, int index = -1);

    const hxDeclTypeInfo* GetDeclType(int type) const;
    // Records a folder and extension once, the first default type given winning.
    void RememberDeclFolder(const char* folder, const char* extension, int defaultType);
    hxDeclSourceFile* FindLoadedFile(const char* fileName);
    hxDeclSourceFile* ImplicitFile() { return &implicitDecls; }
    void MakeTypedObject(hxDeclLocal* decl);
    // The bookkeeping object at an index, its typed object neither made nor parsed.
    hxDeclLocal* DeclLocalByIndex(int type, int index) { return linearLists[type][index]; }
    // The Huffman-packed text totals since start, for listHuffmanFrequencies.
    int NumLoadedFiles() const { return loadedFiles.Num(); }
    hxDeclSourceFile* LoadedFile(int index) { return loadedFiles[index]; }
    int NumGuides() const { return numGuides; }

    // Shared by every declaration: MakeDefault's nesting and the media log's indentation.
    int makeDefaultNesting = 0;
    int indent = 0;
    uint32_t checksum = 0;

private:
    friend class hxDeclSourceFile;
    struct GuideNode {
        hxStr key;
        hxDeclGuide* guide;
        GuideNode* next;
    };

    hxFile* singleDeclFile = nullptr;
    hxList<hxDeclTypeInfo*> declTypes;
    hxList<hxDeclFolderInfo*> declFolders;
    hxList<hxDeclSourceFile*> loadedFiles;
    hxList<hxDeclSourceFile*> removedFiles;   // taken out by RemoveDeclFile, still chained to decls
    hxHashIndex hashTables[DECL_MAX_TYPES];
    hxList<hxDeclLocal*> linearLists[DECL_MAX_TYPES];
    hxDeclSourceFile implicitDecls{"<implicit file>", DECL_MAX_TYPES};
    GuideNode* guideTable[256] = {};
    int numGuides = 0;
    bool insideLevelLoad = false;

    bool IsBadType(int type) const;
    int AppendDecl(int type, hxDeclLocal* decl);
    void RegisterCommands();
    void ScanFolder(const char* folder, const char* extension, int defaultType, bool checkFileName,
                    bool noSubfolders);
    hxDeclGuide* FindGuide(const char* name) const;
    bool ExpandGuideCall(const hxDeclGuide& guide, hxLexer& source, hxStr& out);
    bool ParseGuide(hxLexer& src, const char* path, bool inlineGuide);
    // False when the rest of the single file cannot be trusted to follow the layout.
    bool LoadSingleDeclRecords(hxDeclSourceFile* file, const char* singlePath);
    void WriteSingleDeclGroup(hxFile* file, int group);
    void ClearAll();
};

extern hxDeclManagerLocal declManagerLocal;

// A file buffer and a file listing of the file system, given back however the scope is left:
// errors unwind by exception through the loaders.
struct hxDeclFileBuffer {
    void* data = nullptr;
    ~hxDeclFileBuffer();
};
struct hxDeclFileList {
    hxFileNameList* list = nullptr;
    ~hxDeclFileList();
};

// Whether a type's declarations go to the first or the second group of the single declaration file.
int SingleDeclFileGroup(int type);

// One step through a decl body of quoted keys, each with a value: a pair read, the body's end
// (its closing brace or the end of the text), or a malformed pair, warned about.
enum class hxDeclPair { READ, END, MALFORMED };
hxDeclPair ReadDeclPair(hxLexer& src, hxToken& key, hxToken& value);
