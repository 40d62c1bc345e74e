/*
 * Defines the icon manager object that the header declares for sharing.
 */
#include "matchmod/IconManager.h"

hxIconManager iconManagerLocal;
