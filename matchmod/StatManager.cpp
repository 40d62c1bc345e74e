#include "matchmod/StatManager.h"

wzStatManager statManagerLocal;
