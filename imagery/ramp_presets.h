#pragma once
// The game's colour ramps, the preset table and the background style changes.
void setInitialBackgroundStyle();
void initBackgroundRamps();
void initSpriteRamps();
void changeRamp();
void advanceBackgroundFade();
