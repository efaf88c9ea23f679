// A tree whose layers reach across: every include below is one the check
// must name.
#include <SDL2/SDL.h>
#include "frontends/desktop/window.h"
