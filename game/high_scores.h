#pragma once
// The six-entry high-score table, kept in "q1scores.dat" in the working directory.
void loadHighScores();
void insertHighScore();
void saveHighScores();
void editInitials(int joystickDirection);
bool highScoreEditing();
