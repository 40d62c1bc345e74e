// hxIconManager: the icons drawn over players' heads, a chat icon and a team icon for each client
// slot and a list of further icons per client. An icon is in the render world only while its
// handle is not -1.
#pragma once

#include "baselib/containers/List.h"

inline constexpr int ICON_CLIENTS = 32;

class hxIcon {
public:
    hxIcon() = default;
    hxIcon(const hxIcon&) = delete;
    hxIcon& operator=(const hxIcon&) = delete;
    ~hxIcon() { FreeIcon(); }

    // Takes the icon out of the render world. The render world keeps no entity definitions yet,
    // so no icon ever enters it and there is nothing to remove beyond the handle.
    void FreeIcon() { iconHandle = -1; }
    int GetHandle() const { return iconHandle; }

private:
    int iconHandle = -1;
};

class hxIconManager {
public:
    hxList<int> iconList[ICON_CLIENTS];
    hxIcon chatIcons[ICON_CLIENTS];
    hxIcon teamIcons[ICON_CLIENTS];
};

extern hxIconManager iconManagerLocal;
