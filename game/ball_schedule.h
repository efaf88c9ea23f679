#pragma once
// The ball formations of a round, parsed from the built-in pattern table.
void buildBallSchedule();
