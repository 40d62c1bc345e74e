// The size rule of a client's user info: its length, and the cut a client sends in place of an
// info the server would refuse.
#include "framework/async/UserInfoText.h"

int64_t UserInfoText(const hxDict& info) {
    int64_t length = 0;
    for (int i = 0; i < info.Count(); i++) length += info.PairAt(i)->Key().Length() + info.PairAt(i)->Value().Length();
    return length;
}

hxDict FitUserInfo(const hxDict& info, int64_t limit, hxStr& leftOut) {
    leftOut = hxStr();
    if (UserInfoText(info) <= limit) return info;
    hxDict fitted;
    int64_t used = 0;
    const hxKeyValue* name = info.FindKey("ui_name");
    if (name != nullptr) {
        const int64_t room = limit - name->Key().Length();
        if (room >= 0) {
            // The game keeps a short name anyway; a long one is cut here rather than lost.
            hxStr value;
            value.AppendCounted(name->Value().Text(), int(room < name->Value().Length() ? room : name->Value().Length()));
            fitted.Set(name->Key().Text(), value.Text());
            used = name->Key().Length() + value.Length();
        }
    }
    for (int i = 0; i < info.Count(); i++) {
        const hxKeyValue* pair = info.PairAt(i);
        if (pair == name) continue;
        const int64_t length = pair->Key().Length() + pair->Value().Length();
        if (used + length <= limit) {
            fitted.Set(pair->Key().Text(), pair->Value().Text());
            used += length;
            continue;
        }
        if (leftOut.Length() > 0) leftOut.AppendChar(' ');
        leftOut.AppendText(pair->Key().Text());
    }
    return fitted;
}
