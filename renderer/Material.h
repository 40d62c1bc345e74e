// The material declaration now lives with the other render resources.
#pragma once

#include "renderer/image/Material.h"
