// The tactical sensor lives in AASTactical.h; this name stays for its older includers.
#pragma once

#include "matchmod/ai/AASTactical.h"
