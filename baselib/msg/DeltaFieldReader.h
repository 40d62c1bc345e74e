// A run of a record's fields read through a delta message in one call: the same values, positions
// and new base as reading them one by one, with the read and write positions kept in registers
// for the run instead of in the messages between fields.
#pragma once

#include <cstdint>

class hxDeltaBitMsg;

// One field of a run: its width as the bit reader takes it (1 to 32, or -1 to -31 for a signed
// field), and whether it travels in delta form against an old value.
struct hxDeltaField {
    int32_t numBits;
    bool delta;
};

// Reads count fields in order, as msg.ReadBits(numBits) and msg.ReadDelta(values[i], numBits)
// would one after another. values[i] holds a delta field's old value on entry and every field's
// value on return. A run that could meet the end of a message, or anything out of the ordinary,
// is read field by field.
void hxReadDeltaFields(hxDeltaBitMsg& msg, const hxDeltaField* fields, int32_t count, int32_t* values);
