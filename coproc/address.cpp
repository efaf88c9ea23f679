#include "coproc/address.h"

uint8_t* coprocWindowBase;

void coprocSetWindow(uint8_t* base) { coprocWindowBase = base; }
