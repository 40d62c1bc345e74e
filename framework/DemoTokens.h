// The tokens that begin every record of a render demo, one byte each. The session writes the
// version record and reads the tokens; the render world and the sound system write and read the
// records that follow their own tokens.
#pragma once

#include <cstdint>

enum hxRenderDemoToken : uint8_t {
    RDEMO_TOKEN_FINISHED = 0,   // the end of the stream, and what a failed read yields
    RDEMO_TOKEN_RENDER = 1,
    RDEMO_TOKEN_SOUND = 2,
    RDEMO_TOKEN_VERSION = 3,    // a 32-bit little-endian stream version follows
};
