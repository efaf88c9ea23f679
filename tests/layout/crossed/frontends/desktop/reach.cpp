#include "frontends/desktop/window.h"
