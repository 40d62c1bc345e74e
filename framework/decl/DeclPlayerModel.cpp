// The player-model declaration: quoted key and value pairs, and the media handed to the game.
#include "framework/decl/DeclPlayerModel.h"

#include "baselib/Lib.h"
#include "baselib/text/Lexer.h"
#include "framework/Common.h"
#include "framework/decl/DeclEntityDef.h"
#include "framework/decl/DeclManagerLocal.h"

namespace {

// Reads a player character from quoted key and value pairs, reports its memory use and fields, and
// hands its media to the game. Parse fills the strings and the sound dictionary, then passes the
// media names on through a hook in hxDeclEntityDef if one is set. Malformed text and a missing
// model both end in MakeDefault, which relies on the text from DefaultDefinition.
int HeapBytes(const hxStr& s) { return s.Allocated() > hxStr::kInternalSize ? s.Allocated() : 0; }

}  // namespace

// This text must name a model that is not empty, since Parse answers a missing one with
// MakeDefault.
const char* wzDeclPlayerModel::DefaultDefinition() const {
    return "{\n\t\"model\"\t\"model_player_marine\"\n\t\"def_head\"\t\"char_marinehead_dovo2_client\"\n}";
}

bool wzDeclPlayerModel::Parse(const char* text, int textLength, bool noCaching) {
    hxLexer src(DECL_LEXER_FLAGS);
    src.LoadMemory(text, textLength, GetFileName(), GetLineNumber());
    src.SkipPastString("{");
    hxToken key;
    hxToken value;
    hxDeclPair read;
    // Keys are matched without regard to case, unknown ones are passed over, and a repeated key
    // overwrites the earlier value.
    while ((read = ReadDeclPair(src, key, value)) == hxDeclPair::READ) {
        if (key.CompareNoCase("model") == 0) {
            model = value.Text();
        } else if (key.CompareNoCase("def_head") == 0) {
            head = value.Text();
        } else if (key.CompareNoCase("def_head_ui") == 0) {
            uiHead = value.Text();
        } else if (key.CompareNoCase("skin") == 0) {
            skin = value.Text();
        } else if (key.CompareNoCase("team") == 0) {
            team = value.Text();
        } else if (key.CompareNoCase("description") == 0) {
            // Any key starting with these four characters, such as snd_pain, is kept under its
            // full name.
            description = value.Text();
        } else if (hxStr::CompareNoCaseLimited(key.Text(), "snd_", 4) == 0) {
            sounds.Set(key.Text(), value.Text());
        } else if (key.CompareNoCase("head_offset") == 0) {
            // The token read as the value is passed by; the offset is the group that follows.
            float v[3];
            if (src.ParseFloatArray(3, v)) headOffset = hxVec3(v[0], v[1], v[2]);
        }
    }
    if (read == hxDeclPair::MALFORMED) {
        MakeDefault();
        return false;
    }
    // Unlike malformed text, a missing model does not fail the parse: after the warning, the media
    // step below still runs and the result is true.
    if (model.Length() == 0) {
        src.Warning("playerModel decl '%s' without model declaration", GetName());
        MakeDefault();
    }
    if (!noCaching && hxDeclEntityDef::precacheDictMedia != nullptr) {
        // The dictionary uses the same key names as the declaration text. It lives on the stack,
        // so the hook must not keep the pointer after it returns.
        hxDict media;
        media.Set("model", model.Text());
        media.Set("def_head", head.Text());
        media.Set("def_head_ui", uiHead.Text());
        media.Set("skin", skin.Text());
        for (int i = 0; i < sounds.Count(); i++) {
            const hxKeyValue* pair = sounds.PairAt(i);
            media.Set(pair->Key().Text(), pair->Value().Text());
        }
        hxDeclEntityDef::precacheDictMedia(&media);
    }
    return true;
}

void wzDeclPlayerModel::FreeData() {
    model.FreeData();
    head.FreeData();
    uiHead.FreeData();
    team.FreeData();
    skin.FreeData();
    description.FreeData();
    sounds.Clear();
}

// Adds heap memory to the size of the object. A string short enough for its internal buffer counts
// as zero, because sizeof already covers that buffer.
int wzDeclPlayerModel::Size() const {
    return static_cast<int>(sizeof(wzDeclPlayerModel)) + HeapBytes(model) + HeapBytes(head) + HeapBytes(uiHead) +
           HeapBytes(team) + HeapBytes(skin) + HeapBytes(description) + static_cast<int>(sounds.Allocated());
}

bool wzDeclPlayerModel::TestText(const char* text, int textLength, hxStr&) {
    return declManagerLocal.ParseScratch(DECL_PLAYERMODEL, text, textLength, false);
}

void wzDeclPlayerModel::PrintFields() const {
    hxCommon* out = hxLib::commonService;
    out->Printf("model = %s", model.Text());
    out->Printf("head = %s", head.Text());
    out->Printf("ui head = %s", uiHead.Text());
    out->Printf("skin = %s", skin.Text());
    out->Printf("team = %s", team.Text());
    out->Printf("description = %s", description.Text());
    out->Printf("sounds (count) = %d", sounds.Count());
}
