// The built-in functions of numbers, time and texts: what a script computes without touching the
// world.
#include "baselib/math/Angles.h"
#include "baselib/math/Math.h"
#include "baselib/math/Vector.h"
#include "baselib/text/Str.h"
#include "matchmod/game/GameLocal.h"
#include "matchmod/script/Thread.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A float argument as an integer, held inside what an int32 holds (NaN is 0).
int ClampedInt(float value) {
    // NaN is the one value that differs from itself. It has to be caught first, because it fails
    // both range tests below and would reach the cast, where converting it is undefined.
    if (!(value == value)) return 0;
    // As a float this constant rounds up to 2147483648, one more than an int holds, so the test
    // must be >=. The next smaller float is 2147483520, which fits, and so whatever passes can be
    // cast.
    if (value >= 2147483647.0f) return 2147483647;
    // Written as a subtraction because 2147483648 does not fit an int, so negating that literal
    // would not give an int constant.
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int>(value);
}

// The characters [start, end) of the text as the script's result.
void ReturnPart(const char* text, size_t start, size_t end) {
    // The length is unsigned, so an end before the start would wrap to a huge count; it becomes 0
    // and the result is empty. Without a return definition nothing is stored.
    if (hxVarDef* def = gameLocal.program.ReturnStringDef()) def->StoreStringPart(text + start, end > start ? end - start : 0);
}

// strnlen's answer one byte at a time: the text was mostly just written, and a wide read of it
// waits for those writes.
size_t LengthUpTo(const char* text, size_t limit) {
    // The limit is tested before the character is read, so no byte at or past the limit is
    // touched.
    size_t length = 0;
    while (length < limit && text[length] != '\0') length++;
    return length;
}

// Script angles for sine and cosine are in degrees, the standard functions take radians: 90
// becomes PI / 2.
constexpr float DegreesToRadians(float degrees) { return degrees * (hxMath::PI / 180.0f); }

}  // namespace

void hxThread::Event_Random(float max) { ReturnFloat(gameLocal.random.RandomFloat() * max); }

// The float limit is clamped before it becomes an int, so a huge or NaN argument still gives a
// defined range end; 7.9 becomes 7.
void hxThread::Event_RandomInt(float max) { ReturnInt(RandomIntRange(0, ClampedInt(max))); }

// Milliseconds to seconds: a frame of 16 gives 0.016.
void hxThread::Event_GetFrameTime() { ReturnFloat(static_cast<float>(gameLocal.frameMsec) * 0.001f); }
void hxThread::Event_GetTicsPerSecond() { ReturnFloat(static_cast<float>(gameLocal.ticRate)); }
void hxThread::Event_IsClient() { ReturnFloat(gameLocal.isClient ? 1.0f : 0.0f); }
void hxThread::Event_IsMultiplayer() { ReturnFloat(gameLocal.isMultiplayer ? 1.0f : 0.0f); }

void hxThread::Event_Sin(float degrees) { ReturnFloat(std::sin(DegreesToRadians(degrees))); }
void hxThread::Event_Cos(float degrees) { ReturnFloat(std::cos(DegreesToRadians(degrees))); }
void hxThread::Event_Asin(float value) { ReturnFloat(std::asin(value)); }
void hxThread::Event_Acos(float value) { ReturnFloat(std::acos(value)); }

// The fast inverse root of 0 is large but finite, so 0 comes back as 0.
void hxThread::Event_Sqrt(float value) { ReturnFloat(value * hxMath::InvSqrt(value)); }

// The squared length times its inverse root is the length: (3, 4, 0) gives 25 * 0.2 = 5, as near
// as InvSqrt comes.
void hxThread::Event_VecLength(const hxVec3* vector) {
    const float squared = vector->LengthSqr();
    ReturnFloat(squared * hxMath::InvSqrt(squared));
}

// A zero vector has no direction and comes back unchanged; (3, 4, 0) becomes about (0.6, 0.8, 0).
void hxThread::Event_VecNormalize(const hxVec3* vector) {
    const float squared = vector->LengthSqr();
    ReturnVector(squared != 0.0f ? *vector * hxMath::InvSqrt(squared) : *vector);
}

void hxThread::Event_DotProduct(const hxVec3* a, const hxVec3* b) { ReturnFloat(*a * *b); }
void hxThread::Event_CrossProduct(const hxVec3* a, const hxVec3* b) { ReturnVector(a->Cross(*b)); }

// The vector's x, y and z are read as pitch, yaw and roll, the same order in which
// Event_VecToAngles writes them.
void hxThread::Event_AngToForward(const hxVec3* angles) {
    ReturnVector(hxAngles(angles->x, angles->y, angles->z).ToForward());
}

void hxThread::Event_AngToRight(const hxVec3* angles) {
    hxVec3 right;
    // ToVectors fills forward, right and up; null is passed for the two that are not wanted.
    hxAngles(angles->x, angles->y, angles->z).ToVectors(nullptr, &right, nullptr);
    ReturnVector(right);
}

void hxThread::Event_AngToUp(const hxVec3* angles) {
    hxVec3 up;
    hxAngles(angles->x, angles->y, angles->z).ToVectors(nullptr, nullptr, &up);
    ReturnVector(up);
}

void hxThread::Event_VecToAngles(const hxVec3* vector) {
    const hxAngles angles = vector->ToAngles();
    ReturnVector(hxVec3(angles.pitch, angles.yaw, angles.roll));
}

// There is no rotation of one vector by another: the first comes back as it is.
void hxThread::Event_VecRotate(const hxVec3* a, const hxVec3*) {
    gameLocal.DeveloperWarning("vecRotate is not available: the vector is returned unrotated");
    ReturnVector(*a);
}

// The minimum wins before the maximum is looked at.
void hxThread::Event_ClampFloat(float min, float max, float value) {
    // With the bounds reversed, as in min 10 and max 5, a value of 7 gives 10 and a value of 12
    // gives 5. NaN fails both comparisons and gives the maximum.
    ReturnFloat(value < min ? min : (value < max ? value : max));
}

void hxThread::Event_MinFloat(float a, float b) { ReturnFloat(a < b ? a : b); }
void hxThread::Event_MaxFloat(float a, float b) { ReturnFloat(a > b ? a : b); }
void hxThread::Event_Ceil(float value) { ReturnFloat(std::ceil(value)); }
void hxThread::Event_Floor(float value) { ReturnFloat(std::floor(value)); }
// Cuts toward zero, so -2.7 gives -2 where Event_Floor gives -3. The result stays a float and
// needs no range check.
void hxThread::Event_IntVal(float value) { ReturnFloat(std::trunc(value)); }

void hxThread::Event_StrLength(const char* text) { ReturnInt(static_cast<int>(std::strlen(text))); }

void hxThread::Event_StrLeft(const char* text, int n) {
    if (n < 0) {
        ReturnString("");
    } else {
        // The scan stops after n characters or at the end of the text, so a long text is not
        // walked whole and a large n is harmless: "hello" with 3 gives "hel".
        ReturnPart(text, 0, LengthUpTo(text, static_cast<size_t>(n)));
    }
}

void hxThread::Event_StrRight(const char* text, int n) {
    const size_t length = std::strlen(text);
    if (n < 0) {
        ReturnString("");
    } else {
        // The comparison comes before the subtraction because the unsigned difference would wrap.
        // "hello" with 2 starts at 5 - 2 = 3 and gives "lo"; with 9 it starts at 0 and gives the
        // whole text.
        ReturnPart(text, static_cast<size_t>(n) > length ? 0 : length - static_cast<size_t>(n), length);
    }
}

void hxThread::Event_StrSkip(const char* text, int n) {
    const size_t length = std::strlen(text);
    if (n < 0) {
        // A negative count skips nothing, while in the left, right and mid functions it gives an
        // empty text.
        ReturnPart(text, 0, length);
    } else {
        // "hello" with 2 gives "llo"; a count past the end starts at the terminator and gives an
        // empty text.
        ReturnPart(text, static_cast<size_t>(n) > length ? length : static_cast<size_t>(n), length);
    }
}

void hxThread::Event_StrMid(const char* text, int start, int n) {
    if (n < 0) {
        ReturnString("");
        return;
    }
    // The sums are done in 64 bits, so a start and a count near the int limit cannot overflow when
    // added.
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // A negative start is moved to 0 without shortening the count: "hello" from -2 for 3 gives
    // "hel".
    int64_t first = start < 0 ? 0 : (start > length ? length : start);
    int64_t last = first + n;
    // "hello" from 3 for 9 would end at 12; it is cut to 5 and gives "lo".
    if (last > length) last = length;
    ReturnPart(text, static_cast<size_t>(first), static_cast<size_t>(last));
}

// A leading number is enough, so "12abc" gives 12; a text that does not begin with a number gives
// 0.
void hxThread::Event_StrToFloat(const char* text) { ReturnFloat(static_cast<float>(std::atof(text))); }

void hxThread::Event_StrFind(const char* text, const char* part) {
    ReturnInt(hxStr::FindText(text, part, true, 0, -1));
}
