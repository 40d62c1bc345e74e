// Languages: the ".lang" string files under "strings", one string table per language, and the
// choice of the current language through sys_lang.
#include "framework/CommonLocal.h"

#include "baselib/Lib.h"
#include "framework/console/CVar.h"
#include "framework/console/CmdSystem.h"
#include "framework/files/FileSystem.h"
#include "sys/Platform.h"

#include <cstring>

namespace {

// The chosen language is held as a name, which SelectLanguage turns into an index into the
// languages list. The value "default" names no language: it makes the code call
// SetLanguageFromPaks before it matches names.
hxCVar sys_lang("sys_lang", "default", CVF_MOTD_STATS | CVF_ARCHIVE | CVF_SYSTEM, "active language");
// LoadLanguages overwrites this and sys_language with the system's locale names each time it runs.
hxCVar sys_country("sys_country", "unknown", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM, "holds system country");
hxCVar sys_language("sys_language", "unknown", CVF_MOTD_STATS | CVF_INIT | CVF_SYSTEM, "holds system language");

// Counted without the terminating zero. It must stay in step with the "strings" directory that
// LoadLanguages lists, since names are cut at this offset.
constexpr int STRINGS_PREFIX_LENGTH = 8;   // "strings/"

// Adds a name once, ignoring case. The first spelling met is kept, and new languages go at the
// end, so existing indexes do not move.
void AddLanguage(std::vector<hxLanguage>& languages, const char* name) {
    for (const hxLanguage& language : languages)
        if (hxStr::CompareNoCase(language.name.Text(), name) == 0) return;
    languages.push_back(hxLanguage{});
    languages.back().name = name;
}

}  // namespace

// Turns a caller's index into a table in steps: the index itself, then the current language, then
// entry 0. With no languages loaded it returns a shared empty entry, so the lookups below need no
// check of their own. The reference points into the vector and does not outlive the next
// LoadLanguages.
const hxLanguage& hxCommonLocal::Language(int language) const {
    static const hxLanguage none;
    if (language < 0 || language >= static_cast<int>(languages.size())) language = currentLanguage;
    // A shorter list after a reload: English until sys_lang picks again.
    if (language < 0 || language >= static_cast<int>(languages.size())) language = 0;
    // Must come before the indexing: the fallback to 0 is no valid index in an empty list.
    if (languages.empty()) return none;
    return languages[static_cast<size_t>(language)];
}

void hxCommonLocal::LoadLanguages() {
    char country[256];
    char language[256];
    Sys_LocaleNames(country, sizeof(country), language, sizeof(language));
    sys_country.SetString(country);
    sys_language.SetString(language);
    // Destroys the old entries, while currentLanguage keeps its old number until SelectLanguage
    // matches the name against the new list.
    languages.clear();
    hxFileNameList* files = hxLib::fileService->ListFilesRecursive("strings", ".lang", true, nullptr);

    // Comes before the test for "default", so a language given on the command line is the one
    // tested.
    ApplyCommandLineSets("sys_lang", false);
    if (hxStr::CompareNoCase(sys_lang.StringValue(), "default") == 0) hxLib::fileService->SetLanguageFromPaks();

    // Added before any file is looked at, so English is entry 0 even with no string files.
    // Language() and the voice flag set below rely on that place.
    AddLanguage(languages, "english");
    const int count = files != nullptr ? files->GetNumFiles() : 0;
    for (int i = 0; i < count; i++) {
        const hxStr name(files->GetFile(i));
        if (name.Length() <= STRINGS_PREFIX_LENGTH) continue;
        const hxStr rest(name.Text() + STRINGS_PREFIX_LENGTH);
        const int underscore = rest.FindChar('_');
        // "strings/french_menu.lang" leaves "french_menu.lang", whose underscore at 6 gives
        // "french". A name with no text before an underscore adds no language.
        if (underscore > 0) AddLanguage(languages, rest.Prefix(underscore).Text());
    }

    Printf("Found default language English with VO\n");
    languages[0].voice = true;
    for (size_t i = 1; i < languages.size(); i++) {
        hxLanguage& language = languages[i];
        hxFileNameList* vo = hxLib::fileService->ListFiles(FormatTemp("sound/vo_%s", language.name.Text()), "/", false,
                                                   false, nullptr);
        language.voice = vo != nullptr && vo->GetNumFiles() > 0;
        if (vo != nullptr) hxLib::fileService->FreeFileList(vo);
        Printf(language.voice ? ".... found additional language '%s' with VO\n"
                              : ".... found additional language '%s' without VO\n",
               language.name.Text());
    }

    // A second pass over the same files, once the list is complete, so each language gathers all
    // files that begin with its name. The underscore is not compared here: "strings/english.lang"
    // adds no language above, yet its strings go to English.
    for (hxLanguage& language : languages) {
        for (int i = 0; i < count; i++) {
            const char* name = files->GetFile(i);
            if (static_cast<int>(std::strlen(name)) < STRINGS_PREFIX_LENGTH) continue;
            if (hxStr::CompareNoCaseLimited(name + STRINGS_PREFIX_LENGTH, language.name.Text(),
                                            language.name.Length()) == 0)
                language.strings.Load(name, false);
        }
    }
    // Freed only now, because both passes over the files read names from this list.
    if (files != nullptr) hxLib::fileService->FreeFileList(files);
    // A new list is matched against sys_lang whether or not it changed.
    SelectLanguage();
}

// Frame calls this before its event loop, so a sys_lang change made by a command in that loop
// takes effect in the next frame.
void hxCommonLocal::ApplyLanguageSelection() {
    if (sys_lang.IsModified()) SelectLanguage();
}

void hxCommonLocal::SelectLanguage() {
    // Two passes at most: the value the reset brings is tried once; when it names no language
    // either, the current language stays.
    for (int pass = 0; pass < 2; pass++) {
        if (hxStr::CompareNoCase(sys_lang.StringValue(), "default") == 0) hxLib::fileService->SetLanguageFromPaks();
        int found = -1;
        for (size_t i = 0; i < languages.size() && found < 0; i++)
            if (hxStr::CompareNoCase(languages[i].name.Text(), sys_lang.StringValue()) == 0)
                found = static_cast<int>(i);
        if (found >= 0) {
            currentLanguage = found;
            break;
        }
        // Run at once rather than queued, since the second pass reads sys_lang straight away.
        if (pass == 0) cmdSystem->BufferCommandText(CMDMODE_NOW, "reset sys_lang");
    }
    // Cleared after the loop, so that a change made by the reset itself does not start another
    // selection next frame.
    sys_lang.ClearModified();
}

hxLanguageEntry hxCommonLocal::GetLanguageKeyValue(int index, int language) {
    const hxStringTable& strings = Language(language).strings;
    // The range is that of the table actually picked, after any fallback to the current language.
    if (index < 0 || index >= strings.Num()) return hxLanguageEntry{"", ""};
    return hxLanguageEntry{strings.GetKey(index), strings.GetValue(index)};
}

const char* hxCommonLocal::GetLocalizedString(const char* name, int language) {
    return Language(language).strings.GetString(name);
}

int hxCommonLocal::LanguageCount() const { return static_cast<int>(languages.size()); }

// The argument is ignored: the count is that of entry 0, English. A caller that walks a shorter
// table up to this count gets empty pairs from GetLanguageKeyValue past its end.
int hxCommonLocal::LanguageStringCount(int) const { return languages.empty() ? 0 : languages[0].strings.Num(); }

const char* hxCommonLocal::GetLanguageName(int language) const { return Language(language).name.Text(); }

bool hxCommonLocal::LanguageHasVoice(int language) const { return Language(language).voice; }
