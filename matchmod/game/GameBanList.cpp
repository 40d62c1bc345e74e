// The server's ban list of (name, GUID) pairs in "banlist.txt" under the save path, and the
// answers to a client that lacks paks: a web page, or one download URL per requested pak.
#include "baselib/text/Str.h"
#include "framework/console/CVarSystem.h"
#include "framework/async/AddressBanKey.h"
#include "framework/async/NetworkSystem.h"
#include "framework/files/File.h"
#include "framework/files/FileSystem.h"
#include "gui/UserInterface.h"
#include "matchmod/game/GameCvars.h"
#include "matchmod/game/GameLocal.h"

#include <cstdint>
#include <vector>

namespace {

constexpr const char* BAN_LIST_FILE = "banlist.txt";
// A GUID is kept as a NUL-terminated text of 12 bytes; a shorter one in the file is damage.
constexpr int BAN_GUID_LENGTH = 11;
constexpr int BAN_GUID_MIN_LENGTH = 11;
constexpr int DOWNLOAD_REPLY_SIZE = 1024;
constexpr const char* UNNAMED_BAN = "unnamed";

enum class hxBanString { Read, Empty, Damaged };

// One string of the file system's form: a 32-bit little-endian length and that many bytes. The
// length is checked against what remains of the file before anything is read, so a damaged
// length neither reads past the end nor fills the text with what was not there.
hxBanString ReadBanString(hxFile* file, hxStr& out) {
    out.SetEmpty();
    const int remaining = file->Length() - file->Tell();
    if (remaining <= 0) return hxBanString::Empty;
    int32_t length = 0;
    if (remaining < 4 || file->ReadInt(length) != 4) return hxBanString::Damaged;
    if (length == 0) return hxBanString::Empty;
    if (length < 0 || length > remaining - 4) return hxBanString::Damaged;
    std::vector<char> bytes(static_cast<size_t>(length));
    if (file->Read(bytes.data(), length) != length) return hxBanString::Damaged;
    out.AppendCounted(bytes.data(), length);
    return hxBanString::Read;
}

// The reader's form: the length as 32 bits, little-endian, then the bytes.
void AppendBanString(std::vector<char>& out, const hxStr& text) {
    const uint32_t length = uint32_t(text.Length());
    for (int i = 0; i < 4; i++) out.push_back(char((length >> (8 * i)) & 0xFF));
    out.insert(out.end(), text.Text(), text.Text() + text.Length());
}

hxStr GuidPrefix(const char* guid) {
    const hxStr whole(guid != nullptr ? guid : "");
    return whole.Length() > BAN_GUID_LENGTH ? whole.Prefix(BAN_GUID_LENGTH) : whole;
}

// Split at ";", each element lower-cased; empty elements stay, a trailing one included (the
// reply keeps their place).
hxList<hxStr> SplitLowerList(const char* text) {
    hxList<hxStr> list;
    hxStr element;
    for (const char* p = text != nullptr ? text : ""; *p != '\0'; p++) {
        if (*p == ';') {
            list.Append(element);
            element.SetEmpty();
        } else {
            element.AppendChar(hxStr::ToLower(*p));
        }
    }
    list.Append(element);
    return list;
}

const char* EngineCVarString(const char* name) {
    const char* value = cvarSystem != nullptr ? cvarSystem->GetCVarString(name) : nullptr;
    return value != nullptr ? value : "";
}

}  // namespace

// =============================================================================================
// The list and its file
// =============================================================================================

void hxGameLocal::ReadBanList(hxFile* file, hxList<hxBanEntry>& into) const {
    hxStr name;
    hxStr guid;
    for (;;) {
        const hxBanString nameRead = ReadBanString(file, name);
        if (nameRead == hxBanString::Empty) break;
        if (nameRead == hxBanString::Damaged) {
            // Nothing after a broken length can be found again.
            Warning("hxGameLocal::LoadBanList:  Potential curruption of banlist file (%s).", BAN_LIST_FILE);
            break;
        }
        const hxBanString guidRead = ReadBanString(file, guid);
        if (guidRead == hxBanString::Damaged) {
            Warning("hxGameLocal::LoadBanList:  Potential curruption of banlist file (%s).", BAN_LIST_FILE);
            break;
        }
        if (guidRead == hxBanString::Empty || guid.Length() < BAN_GUID_MIN_LENGTH) {
            Warning("hxGameLocal::LoadBanList:  Potential curruption of banlist file (%s).", BAN_LIST_FILE);
            continue;
        }
        into.Append({name, GuidPrefix(guid.Text())});
    }
}

void hxGameLocal::LoadBanList() {
    hxFile* file = fileSystem != nullptr ? fileSystem->OpenFileRead(BAN_LIST_FILE, false, nullptr) : nullptr;
    // A pure server reads no loose text file through the search path, and a list it never read
    // would be written over by the next ban: the file is read from where bans are saved.
    if (file == nullptr && fileSystem != nullptr) {
        file = fileSystem->OpenExplicitFileRead(fileSystem->RelativePathToOSPath(BAN_LIST_FILE, "fs_savepath"));
    }
    if (file == nullptr) {
        DeveloperPrintf("hxGameLocal::LoadBanList:  unable to open ban list file!\n");
        return;
    }
    hxList<hxBanEntry> read;
    ReadBanList(file, read);
    fileSystem->CloseFile(file);
    for (int i = 0; i < read.Num(); i++) banList.Append(read[i]);
    banListOnDisk = read;
    banListLoaded = true;
    banListChanged = false;
}

namespace {

// Takes out the first entry of that GUID (case ignored); false when there is none.
template <class Entry> bool TakeBan(hxList<Entry>& list, const hxStr& guid) {
    for (int i = 0; i < list.Num(); i++) {
        if (list[i].guid.CompareNoCase(guid.Text()) != 0) continue;
        list.RemoveIndex(i);
        return true;
    }
    return false;
}

}  // namespace

bool hxGameLocal::MergeBanListFile() {
    if (!banListLoaded || fileSystem == nullptr) return false;
    // Only the file that is written counts: one found elsewhere on the search path is no other
    // server's work. A file that is not there tells nothing either way.
    hxFile* file = fileSystem->OpenExplicitFileRead(fileSystem->RelativePathToOSPath(BAN_LIST_FILE, "fs_savepath"));
    if (file == nullptr) return false;
    hxList<hxBanEntry> now;
    ReadBanList(file, now);
    fileSystem->CloseFile(file);
    // What the file lost since this server saw it was lifted there, what it gained was banned
    // there; entries are told apart by their GUID, a GUID banned twice counting twice.
    hxList<hxBanEntry> lifted = banListOnDisk;
    hxList<hxBanEntry> added;
    for (int i = 0; i < now.Num(); i++) {
        if (!TakeBan(lifted, now[i].guid)) added.Append(now[i]);
    }
    bool changed = false;
    for (int i = 0; i < lifted.Num(); i++) changed = TakeBan(banList, lifted[i].guid) || changed;
    for (int i = 0; i < added.Num(); i++) banList.Append(added[i]);
    banListOnDisk = now;
    return changed || added.Num() > 0;
}

void hxGameLocal::SaveBanList() {
    if (!banListChanged) return;
    if (fileSystem == nullptr) return;
    MergeBanListFile();
    std::vector<char> bytes;
    for (int i = 0; i < banList.Num(); i++) {
        // An empty name ends the file for the reader, which would lose this entry and all after
        // it (a GUID banned while nobody of that GUID was on the server has no name).
        AppendBanString(bytes, banList[i].name.Length() > 0 ? banList[i].name : hxStr(UNNAMED_BAN));
        AppendBanString(bytes, GuidPrefix(banList[i].guid.Text()));
    }
    // Written whole beside the old file and put in its place: a full disk, a write error or a kill
    // part way leaves every earlier ban in the old file.
    const bool written = fileSystem->ReplaceFile(BAN_LIST_FILE, bytes.data(), int(bytes.size()), "fs_savepath");
    if (!written) {
        DeveloperPrintf("hxGameLocal::SaveBanList:  unable to open ban list file!\n");
        // The server goes on refusing the list's players; only a restart would forget them.
        Warning("couldn't save the ban list (%s): %d bans hold only until the server stops", BAN_LIST_FILE,
                banList.Num());
        return;
    }
    banListOnDisk = banList;
    banListChanged = false;
    // The file now holds the list: loading it again would append every entry a second time.
    banListLoaded = true;
}

void hxGameLocal::FreeBanList() {
    banList.Clear();
    banListOnDisk.Clear();
    banListLoaded = false;
    banListChanged = false;
}

void hxGameLocal::EnsureBanListLoaded() {
    if (!banListLoaded) LoadBanList();
}

void hxGameLocal::AddToBanList(const char* guid) {
    EnsureBanListLoaded();
    if (guid == nullptr) return;
    char name[64] = "";
    int clientNum = GetClientNumByGuid(guid);
    // An address ban names the player of that address.
    for (int i = 0; clientNum < 0 && IsAddressBanKey(guid) && networkSystem != nullptr && i < MAX_CLIENTS; i++) {
        char key[12];
        if (FormatAddressBanKey(networkSystem->ServerGetClientAddress(i), key) && hxStr::CompareNoCase(key, guid) == 0)
            clientNum = i;
    }
    if (clientNum >= 0) GetClientName(clientNum, name);
    banList.Append({hxStr(name), GuidPrefix(guid)});
    banListChanged = true;
    // Written at once: a server that is killed or crashes never reaches the shutdown save, and a
    // ban that does not outlive the process lets the player straight back in.
    SaveBanList();
}

void hxGameLocal::RemoveFromBanList(const char* guid) {
    EnsureBanListLoaded();
    if (guid == nullptr) return;
    for (int i = 0; i < banList.Num(); i++) {
        if (banList[i].guid.CompareNoCase(guid) != 0) continue;
        banList.RemoveIndex(i);
        banListChanged = true;
        SaveBanList();
        return;
    }
}

const hxGameLocal::hxBanEntry* hxGameLocal::GetBanEntry(int index) {
    EnsureBanListLoaded();
    return index >= 0 && index < banList.Num() ? &banList[index] : nullptr;
}

int hxGameLocal::GetNumBans() {
    EnsureBanListLoaded();
    return banList.Num();
}

bool hxGameLocal::IsGuidBanned(const char* guid) {
    EnsureBanListLoaded();
    if (guid == nullptr || guid[0] == '\0') return false;
    for (int i = 0; i < banList.Num(); i++) {
        if (banList[i].guid.CompareNoCase(guid) == 0) return true;
    }
    return false;
}

bool hxGameLocal::IsNameBanned(const char* name) {
    EnsureBanListLoaded();
    if (name == nullptr) return false;
    for (int i = 0; i < banList.Num(); i++) {
        if (banList[i].name.CompareNoCase(name) == 0) return true;
    }
    return false;
}

void hxGameLocal::PopulateBanListGui(hxUserInterface* gui) {
    if (gui == nullptr) return;
    EnsureBanListLoaded();
    char key[32];
    for (int i = 0; i < banList.Num(); i++) {
        hxStr::snPrintf(key, sizeof(key), "sa_banList_item_%d", i);
        char number[16];
        hxStr::snPrintf(number, sizeof(number), "%d:  ", i + 1);
        hxStr line(number);
        line.AppendString(banList[i].name);
        line.AppendChar('\t');
        line.AppendString(banList[i].guid);
        gui->SetStateText(key, line.Text());
    }
    hxStr::snPrintf(key, sizeof(key), "sa_banList_item_%d", banList.Num());
    gui->RemoveStateKey(key);
    gui->SetStateText("sa_banList_sel_0", "-1");
    gui->NotifyStateChanged(gameTime);
}

// =============================================================================================
// Download redirection
// =============================================================================================

bool hxGameLocal::HandleDownloadRequest(const char* ip, const char*, const char* paks, char* reply) {
    ip = ip != nullptr ? ip : "";
    const int mode = net_serverDownload.IntegerValue();
    if (mode == 0 || reply == nullptr) return false;

    if (mode == 1) {
        const char* url = si_serverURL.StringValue();
        if (url[0] == '\0') {
            Warning("si_serverURL not set");
            return false;
        }
        hxStr::snPrintf(reply, DOWNLOAD_REPLY_SIZE, "1;%s", url);
        return true;
    }

    hxStr answer("2;");
    const hxList<hxStr> table = SplitLowerList(net_serverDlTable.StringValue());
    const bool everyPak = hxStr::Compare(net_serverDlTable.StringValue(), "*") == 0;
    const hxList<hxStr> requested = SplitLowerList(paks);
    for (int k = 0; k < requested.Num(); k++) {
        if (k > 0) answer.AppendChar(';');
        const hxStr& element = requested[k];
        if (element.Length() == 0) {
            if (k == 0) DeveloperPrintf("no game pak request\n");
            else DeveloperPrintf("no pak %d\n", k);
            continue;
        }
        hxStr url(net_serverDlBaseURL.StringValue());
        if (url.Length() == 0) {
            if (mode == 2) Warning("net_serverDownload == 2 and net_serverDlBaseURL not set");
            else url = EngineCVarString("net_httpServerBaseURL");
        }
        if (everyPak) {
            url.AppendPath(element.Text());
        } else {
            int match = -1;
            for (int t = 0; t < table.Num() && match < 0; t++) {
                if (table[t].CompareNoCase(element.Text()) == 0) match = t;
            }
            if (match < 0) {
                Printf("download for %s: pak not matched: %s\n", ip, element.Text());
                continue;
            }
            url.AppendPath(table[match].Text());
        }
        Printf("download for %s: %s\n", ip, url.Text());
        answer.AppendString(url);
    }
    hxStr::Copynz(reply, answer.Text(), DOWNLOAD_REPLY_SIZE);
    return true;
}

bool hxGameLocal::AllowHttpDownload(const char*, const char* file) {
    if (hxStr::Compare(net_serverDlTable.StringValue(), "*") == 0) return true;
    if (file == nullptr) return false;
    while (*file == '/') file++;
    const hxList<hxStr> table = SplitLowerList(net_serverDlTable.StringValue());
    for (int t = 0; t < table.Num(); t++) {
        if (table[t].CompareNoCase(file) == 0) return true;
    }
    return false;
}
