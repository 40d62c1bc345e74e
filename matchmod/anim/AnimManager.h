// hxAnimManager: the one cache of md5anim clips, keyed by file name, and the pool of joint names
// the clips refer to by index.
#pragma once

#include "baselib/containers/HashIndex.h"
#include "baselib/text/Str.h"

#include <cstddef>
#include <vector>

class hxCmdArgs;
class hxMD5Anim;
struct hxMemInfo;


class hxAnimManager {
public:
    static constexpr int NUM_BUCKETS = 256;

    hxAnimManager();
    ~hxAnimManager();
    hxAnimManager(const hxAnimManager&) = delete;
    hxAnimManager& operator=(const hxAnimManager&) = delete;

    void Init() {}
    void Shutdown() { FreeAll(); }

    // The clip of that file, loaded on first use; null for a file that failed (asked again, it
    // answers null silently) or one without the md5anim extension.
    hxMD5Anim* GetClip(const char* fileName);
    // Deletes the clips no named anim references.
    void FlushUnused();
    void ReloadAll();
    void ListClips() const;
    void WriteMemoryReport(hxMemInfo& stats) const;
    void FreeAll();
    int ClipCount() const { return numEntries; }

    int InternJointName(const char* name);
    const char* JointNameAt(int index) const { return jointNames[size_t(index)].Text(); }
    int JointNameCount() const { return int(jointNames.size()); }

    // The string hash of keys and joint names: signed characters weighted by 119 + position.
    static int NameHash(const char* name);

    // The handlers of "listModelDefs" and "printModelDefs".
    static void ListModelDefs(const hxCmdArgs& args);
    static void PrintModelDefs(const hxCmdArgs& args);

private:
    struct Entry {
        hxStr key;
        hxMD5Anim* clip = nullptr;
        Entry* next = nullptr;
    };
    // Calls visit(entry) in table order: buckets in turn, each in key order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (Entry* head : buckets) {
            for (Entry* e = head; e != nullptr; e = e->next) visit(*e);
        }
    }
    // A clip's figure in the listing and the report: the object and its heap storage.
    static size_t ClipBytes(const hxMD5Anim& clip);
    size_t JointNameBytes() const;

    Entry* buckets[NUM_BUCKETS] = {};
    int numEntries = 0;
    std::vector<hxStr> jointNames;
    hxHashIndex jointNameHash{1024, 1024};
};

extern hxAnimManager animationLib;
