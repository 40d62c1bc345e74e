// The numbers of the connected-mode messages between a server (or relay) and its clients: the
// unreliable message types in each direction and the reliable message numbers.
#pragma once

// A client's game initialisation number while it loads a map.
constexpr int GAME_INIT_ID_MAP_LOAD = -2;

enum hxServerUnreliableMessage : int {
    SERVER_UNREL_EMPTY = 0,
    SERVER_UNREL_PING = 1,
    SERVER_UNREL_GAME_INIT = 2,
    SERVER_UNREL_SNAPSHOT = 3,
};

enum hxServerReliableMessage : int {
    SERVER_REL_PURE_LIST = 0,
    SERVER_REL_RELOAD = 1,
    SERVER_REL_USER_INFO = 2,
    SERVER_REL_SYNCED_VARS = 3,
    SERVER_REL_CLIENT_DROPPED = 4,
    SERVER_REL_APPLY_SNAPSHOT = 5,
    SERVER_REL_GAME = 6,
    SERVER_REL_ENTER_GAME = 7,
    SERVER_REL_GUID_LIST = 8,
};

enum hxClientUnreliableMessage : int {
    CLIENT_UNREL_EMPTY = 0,
    CLIENT_UNREL_PING_REPLY = 1,
    CLIENT_UNREL_USER_CMDS = 2,
    CLIENT_UNREL_VIEW_ORIGIN = 3,
};

enum hxClientReliableMessage : int {
    CLIENT_REL_PURE_REPLY = 0,
    CLIENT_REL_USER_INFO = 1,
    CLIENT_REL_DISCONNECT = 2,
    CLIENT_REL_GAME = 3,
    CLIENT_REL_REQUEST_USER_INFO = 6,
};

// The end of the relayed user-command blocks of a snapshot, and of the server information's
// client list.
constexpr int CLIENT_LIST_END = 32;
