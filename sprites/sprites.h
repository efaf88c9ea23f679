#pragma once
// The title-logo glyph sprites and the ball glow sprites, built at start-up.
void buildGlyphSprites();
void buildBallSprites();
