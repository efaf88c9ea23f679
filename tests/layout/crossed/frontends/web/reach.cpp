#include "console/session/stick.h"
#include "frontends/web/input.h"
#include "frontends/desktop/key_map.h"
