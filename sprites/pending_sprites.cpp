// Operations of the sprites and text that are not built yet; each goes when it lands.
#include "platform/display.h"
#include "sprites/compose.h"
#include "sprites/distance.h"
#include "sprites/font.h"
#include "sprites/sprites.h"

void buildGlyphSprites() {}
void buildBallSprites() {}
void composeFrame() { presentCanvas(); }
