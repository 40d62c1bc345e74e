// hxNetDemo: network demos as the console and the network layer drive them. Recording asks the
// client (or the server) and the game for the blocks a demo starts from; playback rebuilds them
// and lets the client frame read the recorded packets in place of the port. The file itself is
// hxDemo's (Demo.h).
#pragma once

class hxCmdArgs;

namespace hxNetDemo {

// "recordNetDemo", "stopNetDemo", "playNetDemo", "playNetTimeDemo"; and the channel's demo writer.
void RegisterCommands();

// name may be null or empty: the next numbered name.
bool StartRecording(const char* name);
// fromRemoteConsole: the name came through a remote console, which never opens an OS path.
bool StartPlayback(const char* name, bool timeDemo, bool fromRemoteConsole);
// "stopNetDemo": a playback halts the session, which ends it; a recording stops.
void Stop();

}  // namespace hxNetDemo
