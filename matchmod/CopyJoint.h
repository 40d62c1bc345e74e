// Copying one joint of a body onto another animated entity (a head), as attachments and the
// test model's head do every frame.
#pragma once

#include "matchmod/af/AFEntity.h"

// Mode 2 takes the body joint relative to its parent; mode 4 its world transform brought into
// the target's physics frame.
void CopyJointTransform(hxAnimatedEntity& fromBody, hxAnimatedEntity& target, const hxCopyJoint& copy, int time);
