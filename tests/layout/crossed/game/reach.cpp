#include "console/machine/console.h"
