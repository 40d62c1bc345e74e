// hxModelExport: turns source scenes of an outside modelling tool into MD5 meshes, anims and
// cameras through the outside exporter library, as "export" declarations of ".def" files ask.
// It builds the converter's command line, skips targets already up to date and reports failures.
#pragma once

#include "baselib/text/Str.h"

class hxLexer;
class hxParser;

class hxModelExport {
public:
    // The converter's interface version, and its entry points' names.
    static constexpr int EXPORTER_VERSION = 10;
    static constexpr const char* LIBRARY_NAME = "MayaImport";

    hxModelExport() { Reset(); }
    void Reset();

    // The successful conversions of every "export" declaration of the file.
    int ExportDefFile(const char* path);
    // One declaration, the parser just past the word "export".
    int ExportDeclaration(hxParser& parser);
    // Exporting every model is an empty operation.
    static int ExportAllModels() { return 0; }
    bool ExportMesh(const char* source);
    bool ExportAnim(const char* source);
    // The source, options and target of one entry.
    bool ParseOptions(hxLexer& lexer);
    bool ConvertToMD5();

    // Binds the converter when it sits in the program's folder; a library without the three
    // entry points, or one that refuses to start, is a game error.
    static void LoadExporterLibrary();
    static void UnloadExporterLibrary();
    // Whether a converter library sits in the program's folder; none ships.
    static bool ToolInstalled();

    // The converter's last answer or the last error.
    static hxStr& ResultText();
    // "reexportmodels" sets it while it runs: every target is converted again.
    static void SetReexport(bool on);

    hxStr commandLine;
    hxStr source;
    hxStr target;
    bool force;

private:
    bool ExportSingle(const char* file, const char* kind, const char* extension, const char* game);
    int ExportEntry(hxParser& parser, const char* kind, const hxStr& defaultOptions);
};
