// Guide templates: text with named parameters that a declaration file calls as a whole body
// ("guide" entries) or inside a body ("inlineGuide"). Expansion is plain text substitution done
// before the declaration's text is stored.
#include "framework/decl/DeclManagerLocal.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/files/FileSystem.h"

#include <string>

namespace {

// Keeps a hash table of text templates and pastes their expansions into declaration texts.
// LoadGuides empties the table and fills it through ParseGuide. Later the declaration loader calls
// ExpandGuide for a whole body and ExpandInlineGuides for calls inside one, and both rely on
// ExpandGuideCall to swap parameters for values. Results are stored as plain text, so loading
// guides again does not alter declarations already read.
hxCommon* Common() { return hxLib::commonService; }
hxFileSystem* Files() { return hxLib::fileService; }

// The bucket of a guide name: characters as written, positions from 0.
int GuideBucket(const char* name) {
    uint32_t hash = 0;
    for (uint32_t i = 0; name[i] != '\0'; i++) {
        // The position is part of the weight, so the order of letters matters: "ab" falls in
        // bucket 7 and "ba" in bucket 6. The cast to signed char gives bytes above 127 the same
        // bucket on platforms where plain char is unsigned.
        hash += (i + 119) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(name[i])));
    }
    return static_cast<int>(hash & 255u);
}

}  // namespace

hxDeclGuide* hxDeclManagerLocal::FindGuide(const char* name) const {
    for (const GuideNode* node = guideTable[GuideBucket(name)]; node != nullptr; node = node->next) {
        // Case counts in guide names, though the keywords "guide" and "inlineGuide" match in any
        // case.
        if (node->key.Compare(name) == 0) return node->guide;
    }
    return nullptr;
}

void hxDeclManagerLocal::FreeGuides() {
    // The head is a reference to the table's slot, so each slot is null when its chain is gone and
    // the table can be filled again.
    for (GuideNode*& head : guideTable) {
        while (head != nullptr) {
            GuideNode* next = head->next;
            delete head->guide;
            delete head;
            head = next;
        }
    }
    numGuides = 0;
}

bool hxDeclManagerLocal::ParseGuide(hxLexer& src, const char* path, bool inlineGuide) {
    hxToken token;
    if (!src.ReadToken(&token)) {
        Common()->Printf("Guide file '%s' has unknown token '%s'\n", path, "");
        return false;
    }
    // The guide loaded first keeps the name; a later one with the same name is not stored.
    if (FindGuide(token.Text()) != nullptr) {
        Common()->Printf("Guide file '%s' contains duplicate guide '%s'\n", path, token.Text());
        src.SkipBracedSection(true);
        return false;
    }
    hxDeclGuide* guide = new hxDeclGuide;
    guide->name = token;
    if (!src.RequireString("(")) {
        // Not in the table yet, so nothing else would free it.
        delete guide;
        return false;
    }
    int commas = 0;
    while (src.ReadToken(&token) && token.Compare(")") != 0) {
        if (token == ",") {
            commas++;
            continue;
        }
        // Names beyond the array are dropped but still counted. Such a guide is stored, yet no
        // call can supply that many values, so ExpandGuideCall refuses each one.
        if (guide->numParameters < MAX_GUIDE_PARMS) guide->parameters[guide->numParameters] = token;
        guide->numParameters++;
    }
    // A check for typing errors only: "(a, b, c)" has 3 names and 2 commas and passes, while "(a
    // b)" draws the warning and is still loaded.
    if (guide->numParameters != commas + 1) {
        src.Warning("Guide name '%s' only contains %d commas for %d args, expecting %d! Typo?\n", guide->name.Text(),
                    commas, guide->numParameters, guide->numParameters - 1);
    }
    src.ParseBracedSectionExact(guide->definition, -1);
    if (inlineGuide) {
        // Only the inside of the braces is pasted into a declaration's text.
        hxStr& def = guide->definition;
        const int close = def.FindLast('}');
        if (close >= 0) def = def.Prefix(close > 0 ? close - 1 : 0);
        const int open = def.FindChar('{');
        if (open >= 0) def = def.Substring(open + 1, def.Length() - open - 1);
    }

    // Sorted by case-sensitive comparison within the bucket.
    GuideNode** link = &guideTable[GuideBucket(guide->name.Text())];
    while (*link != nullptr && (*link)->key.Compare(guide->name.Text()) < 0) link = &(*link)->next;
    *link = new GuideNode{guide->name, guide, *link};
    numGuides++;
    return true;
}

void hxDeclManagerLocal::LoadGuides() {
    Common()->Printf("Loading guides.... ");
    // Without this, loading a second time would report each guide as a duplicate and keep its old
    // text.
    FreeGuides();
    if (Files() != nullptr) {
        hxDeclFileList listing{Files()->ListFiles("guides", ".guide", true, false, nullptr)};
        hxFileNameList* files = listing.list;
        for (int i = 0; i < files->GetNumFiles(); i++) {
            hxStr path = "guides/";
            path.AppendText(files->GetFile(i));
            hxDeclFileBuffer file;
            const int length = Files()->ReadFile(path.Text(), &file.data, nullptr);
            const void* data = file.data;
            if (length < 0 || data == nullptr) {
                Common()->Printf("\n");
                Common()->FatalError("Couldn't load %s", path.Text());
                return;
            }
            hxLexer src(DECL_LEXER_FLAGS);
            src.LoadMemory(static_cast<const char*>(data), length, path.Text(), 1);
            hxToken token;
            // Tokens other than the two keywords are passed over, so after an entry that failed
            // the loop finds its way to the next keyword.
            while (src.ReadToken(&token)) {
                if (token.CompareNoCase("guide") == 0) {
                    ParseGuide(src, path.Text(), false);
                } else if (token.CompareNoCase("inlineGuide") == 0) {
                    ParseGuide(src, path.Text(), true);
                }
            }
            src.FreeSource();
        }
    }
    Common()->Printf("%d loaded\n", numGuides);
}

// Replaces one parameter at a time through the whole text. The match is plain text, so a name is
// also found inside longer words, and a value that contains a later parameter's name is changed in
// its turn. With parameters A and B and values B and x, "A B" becomes "B B" and then "x x".
bool hxDeclManagerLocal::ExpandGuideCall(const hxDeclGuide& guide, hxLexer& source, hxStr& out) {
    if (!source.RequireString("(")) return false;
    hxStr values[MAX_GUIDE_PARMS];
    int numValues = 0;
    hxToken token;
    while (numValues < MAX_GUIDE_PARMS && source.ReadToken(&token)) {
        if (token.Compare(")") == 0) break;
        if (token == ",") continue;
        values[numValues++] = token;
    }
    // The number of values has to match exactly. On any failure out is left as the caller passed
    // it.
    if (numValues != guide.numParameters) return false;

    std::string text(guide.definition.Text(), static_cast<size_t>(guide.definition.Length()));
    if (text.size() >= MAX_GUIDE_TEXT) text.resize(MAX_GUIDE_TEXT - 1);
    for (int i = 0; i < numValues; i++) {
        const std::string parm = guide.parameters[i].Text();
        if (parm.empty()) continue;
        const std::string value = values[i].Text();
        std::string next;
        size_t from = 0;
        // The search goes on in the old text, behind the match, so a value that contains its own
        // parameter's name cannot loop.
        for (size_t at; (at = text.find(parm, from)) != std::string::npos; from = at + parm.size()) {
            next.append(text, from, at - from);
            next.append(value);
        }
        next.append(text, from, std::string::npos);
        // An expansion that would not fit the work buffers is refused, not cut.
        if (next.size() >= MAX_GUIDE_TEXT) {
            source.Warning("Guide '%s' expands beyond %d bytes", guide.name.Text(), MAX_GUIDE_TEXT);
            return false;
        }
        text.swap(next);
    }
    out = text.c_str();
    return true;
}

bool hxDeclManagerLocal::ExpandGuide(const hxStr& declName, hxLexer& source, hxStr& out) {
    out.SetEmpty();
    hxToken name;
    if (!source.ReadToken(&name)) return false;
    const hxDeclGuide* guide = FindGuide(name.Text());
    if (guide == nullptr) {
        source.Warning("Guide name '%s' not found in '%s'", name.Text(), declName.Text());
        // Drops the call's arguments on this line, so that they are not taken for the next entry.
        source.SkipRestOfLine();
        return false;
    }
    ExpandGuideCall(*guide, source, out);
    return true;
}

bool hxDeclManagerLocal::ExpandInlineGuides(const hxStr& declName, hxStr& text) {
    // Only a text that holds the keyword can hold a call; the rest is not lexed again.
    if (text.FindText("inlineGuide", false) < 0) return true;
    // The lexer reads this copy while text is being rewritten, so its offsets stay those of the
    // original. It also means that a call produced by an expansion is not expanded in this pass.
    const hxStr copy = text;
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(copy.Text(), copy.Length(), declName.Text(), 1);
    int total = 0;
    hxToken token;
    while (!src.EndOfFile()) {
        const int p = src.GetFileOffset();
        if (!src.ReadToken(&token)) break;
        if (token.CompareNoCase("inlineGuide") != 0) continue;
        hxToken name;
        if (!src.ReadToken(&name)) return false;
        const hxDeclGuide* guide = FindGuide(name.Text());
        if (guide == nullptr) return false;
        hxStr expansion;
        ExpandGuideCall(*guide, src, expansion);
        const int q = src.GetFileOffset();
        // The offsets p and q belong to the copy, and total is how much text has grown since. If a
        // call at 10 to 30 expands to 50 characters, total becomes 30, and a call at 60 in the
        // copy is found at 90 in text.
        hxStr replaced = text.Prefix(p + total);
        replaced.AppendString(expansion);
        replaced.AppendText(text.Text() + q + total);
        text = replaced;
        total += expansion.Length() - (q - p);
    }
    return true;
}
