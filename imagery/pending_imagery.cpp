// Operations of the imagery that are not built yet; each goes when it lands.
#include "imagery/background.h"
#include "imagery/noise.h"
#include "imagery/ramp_presets.h"
#include "imagery/random.h"

void seedRandomFromTimer(uint32_t) {}
void setInitialBackgroundStyle() {}
void initBackgroundRamps() {}
void initSpriteRamps() {}
void changeRamp() {}
void advanceBackgroundFade() {}
void initNoise() {}
void freeNoise() {}
void renderWholeBackground() {}
void scrollBackground() {}
