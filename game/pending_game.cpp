// Operations of the game core that are not built yet; each goes when it lands.
#include "game/ball_schedule.h"
#include "game/high_scores.h"
#include "game/player_bar.h"
#include "platform/clock.h"

namespace {
PlayerBar bar = {94720, 30720, 0.0f, 20.0f, 1.0f, 0, 0, 0, 0};
}
PlayerBar& playerBar() { return bar; }
void updateBar() { startStopwatch(stepWatch); }
void clearLastRoundSample() {}
void buildBallSchedule() {}
void loadHighScores() {}
void insertHighScore() {}
void saveHighScores() {}
void editInitials(int) {}
bool highScoreEditing() { return false; }
