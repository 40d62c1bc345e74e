// The image manager's report files: the compressor batch ("makedds.bat"), the console bundler's
// resource description with its batch ("makexpr.bat"), and the level's image memory report.
#include "renderer/image/ImageManager.h"

#include "baselib/Lib.h"
#include "framework/Common.h"
#include "framework/MemInfo.h"
#include "framework/session/SessionLocal.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"

#include <cstring>

namespace {

// Turns lists gathered by the image manager into text files written through the file service. The
// batch and resource exports empty their list when they finish, so each export covers what was
// recorded since the one before. The resource export also adds a command to a batch shared by the
// whole run, whose header is written just once. The memory report leaves the image list as it is
// and hands its totals back through the structure it is given.
hxFileSystem* Files() { return hxLib::fileService; }

void WriteBatch(const char* fileName, const hxList<hxStr>& commands) {
    hxFile* f = Files()->OpenFileWrite(fileName, "fs_savepath", false);
    if (f == nullptr) return;
    const int n = commands.Num();
    f->Printf("echo off\n");
    f->Printf("if exist c:\\ddsfail.bat del /F c:\\ddsfail.bat\n");
    for (int i = 0; i < n; i++) {
        f->Printf(":line%d\n", i);
        f->Printf("echo %d / %d\n", i, n);
        f->Printf("%s\n", commands[i].Text());
        f->Printf("if errorlevel 0 goto line%d\n", i + 1);
        f->Printf("echo %s >> c:\\ddsfail.bat\n", commands[i].Text());
        // The cast keeps the division from truncating: the first of 3 commands reports 33.3
        // percent.
        f->Printf("@echo Finished compressing %d of %d.  %.1f percent done.\n", i + 1, n,
                  static_cast<double>(i + 1) / n * 100.0);
    }
    Files()->CloseFile(f);
}

// The first export of a run creates the bundler batch; later ones append to it.
bool bundlerBatchStarted = false;

}  // namespace

// Without merge, the gathered commands become makedds.bat. With merge they are not written: the
// existing makedds.bat is read back and its distinct lines go to makedds2.bat in order of first
// appearance. Both ways clear the gathered commands at the end.
void hxImageManagerLocal::WriteMakeDDSBatch(bool merge) {
    if (Files() == nullptr) return;
    if (!merge) {
        WriteBatch("makedds.bat", precompressCommands);
    } else {
        hxList<hxStr> lines;
        void* buffer = nullptr;
        const int length = Files()->ReadFile("makedds.bat", &buffer, nullptr);
        if (length > 0 && buffer != nullptr) {
            const char* text = static_cast<const char*>(buffer);
            int start = 0;
            while (start < length) {
                int end = start;
                while (end < length && text[end] != '\n') end++;
                // a line without its newline, or an empty one, ends the merge
                if (end >= length || end == start) break;
                hxStr line;
                line.AppendCounted(text + start, end - start + 1);
                bool held = false;
                // A linear search through the lines kept so far, so the lines a, b, a come out as
                // a, b.
                for (int i = 0; i < lines.Num() && !held; i++) held = lines[i].Compare(line.Text()) == 0;
                if (!held) lines.Append(line);
                start = end + 1;
            }
            Files()->FreeFile(buffer);
            WriteBatch("makedds2.bat", lines);
        }
    }
    ClearPrecompressCommands();
}

// The source name alone is the key. A later record with the same name is dropped even if its size,
// format or face differs, so the first one stands.
void hxImageManagerLocal::AddImageRecord(const hxLevelImageRecord& record) {
    for (int i = 0; i < levelImageRecords.Num(); i++) {
        if (levelImageRecords[i].sourceName.Compare(record.sourceName.Text()) == 0) return;
    }
    levelImageRecords.Append(record);
}

void hxImageManagerLocal::ExportLevelImageList(const char* mapName) {
    hxStr map;
    hxStr filter;
    if (mapName != nullptr) {
        map = mapName;
    } else if (hxSessionLocal* local = dynamic_cast<hxSessionLocal*>(session); local != nullptr) {
        map = local->ServerInfo().GetString("si_map");
    }
    // dynamic_cast gives null for a null session as well as for one of another type, and the
    // filter then stays empty.
    if (hxSessionLocal* local = dynamic_cast<hxSessionLocal*>(session); local != nullptr) {
        filter = local->ServerInfo().GetString("si_entityFilter");
    }
    // No map name from either source means the shared set: it is named "common", and its plain
    // textures are written with Levels 1 instead of 0. Otherwise map maps/a with filter b gives
    // xpr\maps\a-b.
    const bool common = map.Length() == 0;
    hxStr name("xpr\\");
    if (common) {
        name.AppendText("common");
    } else {
        name.AppendText(map.Text());
        if (filter.Length() > 0) {
            name.AppendChar('-');
            name.AppendText(filter.Text());
        }
    }
    name.ToBackSlashes();
    if (Files() == nullptr) {
        // The records are dropped here as well, so they do not carry over into the next level's
        // list.
        levelImageRecords.Clear();
        return;
    }

    hxFile* batch = nullptr;
    const bool creating = !bundlerBatchStarted;
    if (creating) {
        batch = Files()->OpenFileWrite("makexpr.bat", "fs_savepath", false);
    } else {
        batch = Files()->OpenFileAppend("makexpr.bat", false, "fs_basepath");
    }
    if (batch != nullptr) {
        if (creating) {
            batch->Printf("set BUNDLER=Q:\\bin\\dadod\\bundler.exe\n");
            // The doubled percent signs are printf escapes; the batch file receives %BUNDLER%.
            batch->Printf("if not exist %%BUNDLER%% goto fail\n");
            batch->Printf("goto start\n");
            batch->Printf(":fail\n");
            batch->Printf("echo Can't find bundler!\n");
            batch->Printf("pause\n\n");
            batch->Printf(":start\n");
            // Set only once the file is open, so after a failed open the next export tries again
            // to create the batch with its header.
            bundlerBatchStarted = true;
        }
        // Copies, because ReplaceExtension changes the string in place and name is still needed
        // for the description file.
        hxStr rdf(name);
        rdf.ReplaceExtension("rdf");
        hxStr xpr(name);
        xpr.ReplaceExtension("xpr");
        batch->Printf("%%BUNDLER%% %s -a -o %s\n", rdf.Text(), xpr.Text());
        Files()->CloseFile(batch);
    }

    // The batch line needed backslashes, while the file system is given forward slashes.
    name.ToForwardSlashes();
    name.ReplaceExtension("rdf");
    if (hxFile* f = Files()->OpenFileWrite(name.Text(), "fs_savepath", false); f != nullptr) {
        f->Printf("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");
        f->Printf("\n<RDF Version=\"XPR2\">\n");
        // Counts the faces written for the open cube map. The six face records of one cube have to
        // be adjacent in the list, since a plain record between them would be written inside the
        // open element.
        int face = 0;
        for (int i = 0; i < levelImageRecords.Num(); i++) {
            const hxLevelImageRecord& r = levelImageRecords[i];
            if (r.cubeFace == 0) {
                f->Printf("\n<Texture\n");
                f->Printf("\tName\t= \"%s\"\n", r.resourceName.Text());
                f->Printf("\tSource\t= \"%s.tga\"\n", r.sourceName.Text());
                f->Printf("\tFormat\t= \"D3DFMT_%s\"\n", r.formatName.Text());
                f->Printf("\tWidth\t= \"%ld\"\n", static_cast<long>(r.width));
                f->Printf("\tHeight\t= \"%ld\"\n", static_cast<long>(r.height));
                f->Printf("\tLevels\t= \"%d\"\n", common ? 1 : 0);
                f->Printf("/>\n");
                continue;
            }
            if (face == 0) {
                f->Printf("\n<CubeMap\n");
                f->Printf("\tName\t= \"%s\"\n", r.resourceName.Text());
            }
            // The source index is this running count and not the record's cubeFace, so list order
            // decides which face is which.
            f->Printf("\tSource%d\t= \"%s.tga\"\n", face, r.sourceName.Text());
            // The sixth face closes the element and supplies its format and size; the count then
            // returns to 0 for the next cube.
            if (++face == 6) {
                f->Printf("\tFormat\t= \"D3DFMT_%s\"\n", r.formatName.Text());
                f->Printf("\tSize\t= \"%ld\"\n", static_cast<long>(r.width));
                f->Printf("\tLevels\t= \"1\"\n");
                f->Printf("/>\n");
                face = 0;
            }
        }
        f->Printf("</RDF>");
        Files()->CloseFile(f);
    }
    levelImageRecords.Clear();
}

// If the file cannot be opened, the totals in memInfo stay as they were.
void hxImageManagerLocal::WriteImageMemoryReport(hxMemInfo* memInfo) {
    if (memInfo == nullptr || Files() == nullptr) return;
    hxStr fileName(memInfo->fileName);
    fileName.AppendText("_images.txt");
    hxFile* f = Files()->OpenFileWrite(fileName.Text(), "fs_savepath", false);
    if (f == nullptr) return;
    const int n = images.Num();
    hxList<hxImage*> sorted;
    // Sizes are fetched once per image and not at every comparison. The two lists run in parallel,
    // so each swap has to move both entries.
    hxList<int> sizes;
    for (int i = 0; i < n; i++) {
        sorted.Append(images[i]);
        sizes.Append(images[i]->StorageBytes());
    }
    // An exchange sort, largest first: 10, 30, 20 becomes 30, 10, 20 and then 30, 20, 10.
    for (int i = 0; i < n; i++) {
        for (int j = i + 1; j < n; j++) {
            if (sizes[j] > sizes[i]) {
                hxImage* image = sorted[i];
                sorted[i] = sorted[j];
                sorted[j] = image;
                const int size = sizes[i];
                sizes[i] = sizes[j];
                sizes[j] = size;
            }
        }
    }
    int64_t total = 0;
    int count = 0;
    for (int i = 0; i < n; i++) {
        // All images were sorted, but only those referenced in this level are listed and counted.
        if (!sorted[i]->referencedThisLevel) continue;
        f->Printf("%s %3i %s\n", hxStr::FormatNumber(sizes[i]).Text(), sorted[i]->referenceCount,
                  sorted[i]->name.Text());
        total += sizes[i];
        count++;
    }
    // Summed in 64 bits and capped before narrowing: three images of 1073741824 bytes are reported
    // as 2147483647 instead of wrapping.
    const int32_t total32 = total > INT32_MAX ? INT32_MAX : static_cast<int32_t>(total);
    f->Printf("\nTotal image bytes allocated: %s (%s items)\n", hxStr::FormatNumber(total32).Text(),
              hxStr::FormatNumber(count).Text());
    memInfo->imageBytes = total32;
    memInfo->imageItemCount = count;
    Files()->CloseFile(f);
}
