// hxIconManager: the icons drawn over players' heads on a client, per client slot a team-mate
// icon, a chat icon and a list of timed (award) icons, placed each frame above the player and
// turned towards the local view. An icon is in the render world only while its handle is not -1.
#pragma once

#include "baselib/containers/List.h"
#include "baselib/math/Matrix.h"
#include "matchmod/player/PlayerIcon.h"

inline constexpr int ICON_CLIENTS = 32;

class hxPlayer;

class hxIconManager {
public:
    // How long an award icon stays up.
    static constexpr int TIMED_ICON_MSEC = 2000;

    hxIconManager() = default;
    hxIconManager(const hxIconManager&) = delete;
    hxIconManager& operator=(const hxIconManager&) = delete;
    // At module exit: the icons' objects go, but the render world may be gone already and is
    // left alone (map shutdown has cleared the icons from it).
    ~hxIconManager();

    struct TimedIcon {
        hxPlayerIcon* icon = nullptr;   // owned
        int endTime = 0;
    };

    void UpdateIcons();
    void UpdateTeamIcons();
    void UpdateChatIcons();
    // An award icon over the client for TIMED_ICON_MSEC, of the material the local player's
    // spawn argument of that key names.
    void AddIcon(int clientNum, const char* materialKey);
    void ClearIcons();

    hxList<TimedIcon> iconList[ICON_CLIENTS];
    hxPlayerIcon chatIcons[ICON_CLIENTS];
    hxPlayerIcon teamIcons[ICON_CLIENTS];

private:
    // The viewer's team (the followed player's while spectating), -1 when there is none.
    static int ViewerTeam(const hxPlayer* local);
    static hxMat3 ViewAxis(hxPlayer* local);
    void UpdateTimedIcons();
    void LayOutTimedIcons(const hxMat3& viewAxis);
};

extern hxIconManager iconManagerLocal;
