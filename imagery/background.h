#pragma once
// The scrolling noise background; both leave it in the Canvas view.
void renderWholeBackground();
void scrollBackground();
