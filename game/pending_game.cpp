// Operations of the game core that are not built yet; each goes when it lands.
#include "game/high_scores.h"

void loadHighScores() {}
void insertHighScore() {}
void saveHighScores() {}
void editInitials(int) {}
bool highScoreEditing() { return false; }
