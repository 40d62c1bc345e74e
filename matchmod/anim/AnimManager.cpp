// The clip cache (256 buckets, each kept in key order) and the joint-name pool.
#include "matchmod/anim/AnimManager.h"

#include "baselib/Lib.h"
#include "framework/decl/DeclManager.h"
#include "framework/MemInfo.h"
#include "framework/files/FileSystem.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/anim/MD5Anim.h"

#include <algorithm>
#include <cstdint>
#include <memory>

// Loads animation clips on first request, keeps them in hash chains by file name, and hands out
// indices for joint names. GetClip adds entries and FlushUnused removes them, while the reload,
// the listing and the report walk the same table through ForEach. The table owns its clips: a
// pointer from GetClip holds until FlushUnused deletes that clip for lack of references or FreeAll
// empties everything.
hxAnimManager animationLib;

namespace {

size_t StrBytes(const hxStr& s) {
    // Short text sits inside the hxStr object, so heap bytes are added only when the allocation
    // exceeds the internal buffer.
    return sizeof(hxStr) + (s.Allocated() > hxStr::kInternalSize ? size_t(s.Allocated()) : 0);
}

// The thousands-separated figure of the report.
hxStr Grouped(size_t value) {
    hxStr digits = FormatTemp("%zu", value);
    hxStr out;
    const int n = digits.Length();
    for (int i = 0; i < n; i++) {
        // A comma goes in where the digits left are a multiple of three: for 1234567 that is at i
        // = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The i > 0 test keeps 123456 from
        // starting with a comma.
        if (i > 0 && (n - i) % 3 == 0) out.AppendChar(',');
        out.AppendChar(digits[i]);
    }
    return out;
}

}  // namespace

hxAnimManager::hxAnimManager() = default;

hxAnimManager::~hxAnimManager() { FreeAll(); }

int hxAnimManager::NameHash(const char* name) {
    uint32_t hash = 0;
    for (int i = 0; name[i] != '\0'; i++) {
        // The sum is unsigned, so long names wrap instead of overflowing a signed int. For "ab" it
        // is 97 * 119 + 98 * 120 = 23303, which the bucket mask of 255 turns into bucket 7.
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i]))) * uint32_t(119 + i);
    }
    return static_cast<int>(hash);
}

hxMD5Anim* hxAnimManager::GetClip(const char* fileName) {
    if (fileName == nullptr) return nullptr;
    Entry** link = &buckets[NameHash(fileName) & (NUM_BUCKETS - 1)];
    // link addresses the pointer that leads to the current entry. Stopping at the first greater
    // key leaves it exactly where a new entry must be spliced in to keep the chain sorted.
    for (; *link != nullptr; link = &(*link)->next) {
        const int order = hxStr::Compare((*link)->key.Text(), fileName);
        if (order == 0) return (*link)->clip;
        if (order > 0) break;
    }
    hxStr extension;
    hxStr(fileName).ExtensionOf(extension);
    if (hxStr::Compare(extension.Text(), "md5anim") != 0) {
        gameLocal.Warning("Animation '%s' doesn't have the correct extension for an animation file.", fileName);
        return nullptr;
    }
    // A format error in the file leaves by an exception: the clip goes and no entry is made.
    auto clip = std::make_unique<hxMD5Anim>();
    // A failed load still gets an entry, with a null clip, so the next request ends at the lookup
    // without reading the file again. Such entries count in numEntries and stay until FreeAll,
    // since FlushUnused and ReloadAll skip null clips.
    if (!clip->Load(fileName)) {
        gameLocal.Warning("Couldn't load anim: '%s'", fileName);
        clip.reset();
    }
    Entry* entry = new Entry;
    entry->key = fileName;
    entry->clip = clip.release();
    entry->next = *link;
    *link = entry;
    numEntries++;
    return entry->clip;
}

void hxAnimManager::FlushUnused() {
    std::vector<hxMD5Anim*> unused;
    // Clips are collected first and deleted afterwards, because ForEach reads e->next after the
    // visit and would touch a freed entry.
    ForEach([&](const Entry& e) {
        if (e.clip != nullptr && e.clip->RefCount() <= 0) unused.push_back(e.clip);
    });
    for (hxMD5Anim* clip : unused) {
        Entry** link = &buckets[NameHash(clip->FileName()) & (NUM_BUCKETS - 1)];
        while (*link != nullptr && (*link)->clip != clip) link = &(*link)->next;
        // Found by its own pointer, so an entry never outlives its clip.
        for (int b = 0; *link == nullptr && b < NUM_BUCKETS; b++) {
            link = &buckets[b];
            while (*link != nullptr && (*link)->clip != clip) link = &(*link)->next;
        }
        if (*link != nullptr) {
            Entry* dead = *link;
            *link = dead->next;
            delete dead;
            numEntries--;
        }
        delete clip;
    }
}

void hxAnimManager::ReloadAll() {
    ForEach([](const Entry& e) {
        if (e.clip != nullptr) e.clip->LoadAgain();
    });
}

size_t hxAnimManager::ClipBytes(const hxMD5Anim& clip) { return sizeof(hxMD5Anim) + clip.MemorySize(); }

size_t hxAnimManager::JointNameBytes() const {
    size_t names = 0;
    for (const hxStr& s : jointNames) names += StrBytes(s);
    // The list object and its names, the hash index, and the names a second time as the pool
    // figure has always counted them.
    return sizeof(jointNames) + names + jointNameHash.Size() + names;
}

void hxAnimManager::ListClips() const {
    size_t total = 0;
    int count = 0;
    ForEach([&](const Entry& e) {
        if (e.clip == nullptr) return;
        const size_t size = ClipBytes(*e.clip);
        gameLocal.Printf("%8zu bytes : %2d refs : %s\n", size, e.clip->RefCount(), e.clip->FileName());
        total += size;
        count++;
    });
    gameLocal.Printf("\n%zu memory used in %d anims\n", total, count);
    gameLocal.Printf("%zu memory used in %d joint names\n", JointNameBytes(), JointNameCount());
}

void hxAnimManager::WriteMemoryReport(hxMemInfo& stats) const {
    hxFileSystem* fs = hxLib::fileService;
    if (fs == nullptr) return;
    hxStr fileName = stats.fileName + "_anim.txt";
    hxFile* file = fs->OpenFileWrite(fileName.Text(), "fs_savepath", false);
    if (file == nullptr) return;
    size_t total = 0;
    int count = 0;
    ForEach([&](const Entry& e) {
        if (e.clip == nullptr) return;
        const size_t size = ClipBytes(*e.clip);
        file->Printf("%8zu: %s\n", size, e.clip->FileName());
        total += size;
        count++;
    });
    stats.animItemCount = count;
    // The sum is capped at INT32_MAX so the cast cannot turn negative; the total written below is
    // this capped figure.
    stats.animBytes = int32_t(std::min<size_t>(total + JointNameBytes(), INT32_MAX));
    file->Printf("\nTotal anim bytes allocated: %s (%s items)\n", Grouped(size_t(stats.animBytes)).Text(),
                 Grouped(size_t(count)).Text());
    fs->CloseFile(file);
}

void hxAnimManager::FreeAll() {
    // head is a reference to the bucket, so each one ends up null and a second call, such as the
    // destructor's after Shutdown, finds nothing left to delete.
    for (Entry*& head : buckets) {
        while (head != nullptr) {
            Entry* dead = head;
            head = dead->next;
            delete dead->clip;
            delete dead;
        }
    }
    numEntries = 0;
    // The names and their hash index must be emptied together, as the index stores positions in
    // this vector. Joint indices handed out earlier are void from here on.
    std::vector<hxStr>().swap(jointNames);
    jointNameHash.Free();
}

int hxAnimManager::InternJointName(const char* name) {
    const int hash = NameHash(name);
    // Different names can share a hash, so each candidate's text is compared as well.
    const int found = jointNameHash.FindFirst(hash, [&](int i) { return jointNames[size_t(i)] == name; });
    if (found >= 0) return found;
    const int index = int(jointNames.size());
    jointNames.emplace_back(name);
    jointNameHash.Add(hash, index);
    return index;
}

void hxAnimManager::ListModelDefs(const hxCmdArgs& args) { declManager->ListType(args, DECL_MODELDEF); }
void hxAnimManager::PrintModelDefs(const hxCmdArgs& args) { declManager->PrintType(args, DECL_MODELDEF); }
