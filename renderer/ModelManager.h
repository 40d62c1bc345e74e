// The render-model interfaces moved to renderer/model/; callers that name the old place find them.
#pragma once

#include "renderer/model/ModelManager.h"
