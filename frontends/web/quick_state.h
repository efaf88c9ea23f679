#pragma once
// The page's quick save and quick load: asked for at any time by the page
// (game_worker.js), done at the next flip, a frame boundary, where the whole
// console may be taken or put back.

// At each flip: the save or the load the page asked for since the last one.
// The outcome goes to the page (page_state_saved, page_state_loaded).
void quickStateAtFlip();
