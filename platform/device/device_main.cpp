// The console's entry point: the game reads no command line or environment.
#include "game/main_loop.h"

int main() { return gameMain(); }
