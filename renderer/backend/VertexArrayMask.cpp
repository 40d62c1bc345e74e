// The back end's switch of vertex arrays by a render-mesh format's array mask: bits 0-2 are the
// fixed vertex, normal and colour arrays, bit 16 + n generic attribute n.
#include "renderer/backend/GLState.h"

#include <cstdint>

// The attribute arrays the draw paths read (1 and 5-11); the mask's others (4, 12-15) are
// carried by formats but never enabled here.
constexpr uint32_t kUsedArrayBits = GA_VERTEX | GA_NORMAL | GA_COLOR | GA_ATTRIB1 | GA_ATTRIB5 | GA_ATTRIB6 |
                                    GA_ATTRIB7 | GA_ATTRIB8 | GA_ATTRIB9 | GA_ATTRIB10 | GA_ATTRIB11;

void RB_SetVertexArrayMask(uint32_t mask) { GL_SetArrayState(mask & kUsedArrayBits); }
