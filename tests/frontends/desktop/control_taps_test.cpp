// The window's controls as the game's reads see them: a tap (of a key, a
// button or a pad's stick) quicker than a frame reaches one read, a held
// control is seen at once and its release is never lost.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/session/control_taps.h"
#include "frontends/desktop/key_map.h"
#include "platform/input.h"

namespace {

// What happens between two of the game's reads: P press, R release, or a
// read ("|"), which gives the control's state as the game sees it. The
// control is START on a key, or the left of a pad's stick, whose moves are
// presses only when they steer a new way (a stick held left and nudged is no
// new press).
enum class Source { Key, Stick };

std::string readsFor(const std::string& events, Source source) {
  KeyMap keys(defaultSettings());
  ControlTaps taps;
  ControlSet held = 0;
  std::string seen;
  for (char event : events) {
    if (event == '|') {
      const ConsoleControls read = taps.take();
      seen += (source == Source::Key ? (read.buttons & kButtonStart) != 0 : (read.contacts & kContactLeft) != 0) ? '1' : '0';
      continue;
    }
    const bool press = event == 'P';
    ControlSet pressed = 0;
    if (source == Source::Key) {
      held = press ? controlBit(Control::Start) : 0;
      pressed = held;
    } else {
      const int16_t x = press ? -32767 : 0;
      pressed = keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTX, x);
      // The stick's moves come as many small events: a second one still past
      // the dead zone presses nothing new.
      if (press) pressed |= keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTX, -32000);
      held = keys.stickControls(press ? -32000 : 0, 0);
    }
    ConsoleControls console;
    consoleInputsFor(pressed, console.contacts, console.buttons);
    if (pressed) taps.pressed(console);
    consoleInputsFor(held, console.contacts, console.buttons);
    taps.setHeld(console);  // the window's batch ends
  }
  return seen;
}

TEST(ControlTaps, EveryPressReachesAReadAndEveryReleaseTheNext) {
  struct Case {
    const char* what;
    const char* events;
    const char* seen;
  };
  const Case cases[] = {
      {"a tap between two reads", "|PR||", "010"},
      {"two taps between two reads: one press", "|PRPR||", "010"},
      {"held: seen at the first read, no later", "|P|||R||", "011100"},
      {"held across one read only", "|P|R|", "010"},
      {"a tap, a read, another tap", "PR|PR||", "110"},
      {"released and pressed again between reads", "P|RP||R|", "1110"},
      {"nothing", "|||", "000"},
  };
  for (Source source : {Source::Key, Source::Stick})
    for (const auto& c : cases)
      EXPECT_EQ(readsFor(c.events, source), c.seen) << c.what << (source == Source::Key ? " (key)" : " (stick)");
}

TEST(ControlTaps, AStickPressesOnlyTheDirectionsItNewlySteers) {
  KeyMap keys(defaultSettings());
  constexpr ControlSet kUp = controlBit(Control::Up), kLeft = controlBit(Control::Left);
  EXPECT_EQ(keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTX, -20000), kLeft);
  EXPECT_EQ(keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTY, -20000), kUp) << "on to the diagonal: up is new";
  EXPECT_EQ(keys.stickMoved(1, SDL_CONTROLLER_AXIS_LEFTX, -20000), kLeft) << "each pad's stick is its own";
  EXPECT_EQ(keys.stickMoved(0, SDL_CONTROLLER_AXIS_RIGHTX, 0), 0u) << "the right stick does not steer";
  EXPECT_EQ(keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTX, -5000), 0u) << "back inside the dead zone";
  EXPECT_EQ(keys.stickMoved(0, SDL_CONTROLLER_AXIS_LEFTX, -20000), kLeft) << "and out again";
  keys.stickAt(2, -32767, 0);  // a pad opened while held left
  EXPECT_EQ(keys.stickMoved(2, SDL_CONTROLLER_AXIS_LEFTX, -30000), 0u);
  EXPECT_EQ(keys.stickMoved(kMaxPads, SDL_CONTROLLER_AXIS_LEFTX, -30000), 0u) << "no such pad";
}

// A stick sends a motion event at every step of its travel: out past the
// dead zone and on to its edge, and back to the centre when let go. Only the
// step that crosses into a direction presses it; every other step, and a
// let-go through the positions between, presses nothing.
TEST(ControlTaps, AStickTravellingThroughManyPositionsPressesEachDirectionOnceAsItEnters) {
  constexpr ControlSet kUp = controlBit(Control::Up), kLeft = controlBit(Control::Left);
  constexpr int X = SDL_CONTROLLER_AXIS_LEFTX, Y = SDL_CONTROLLER_AXIS_LEFTY;
  struct Step {
    int axis;
    int16_t value;
    ControlSet pressed;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"pushed left in small steps",
       {{X, -6000, 0}, {X, -14000, kLeft}, {X, -20000, 0}, {X, -26000, 0}, {X, -32768, 0}}},
      {"held left, let go through the positions between, pushed again",
       {{X, -32768, kLeft}, {X, -26000, 0}, {X, -18000, 0}, {X, -13000, 0}, {X, -6000, 0}, {X, 0, 0},
        {X, -20000, kLeft}}},
      {"a diagonal let go one axis at a time",
       {{X, -20000, kLeft}, {Y, -20000, kUp}, {Y, -24000, 0}, {X, -8000, 0}, {X, -16000, kLeft}, {Y, -4000, 0},
        {X, -30000, 0}, {Y, -25000, kUp}}},
  };
  for (const Case& c : cases) {
    KeyMap keys(defaultSettings());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(keys.stickMoved(0, step.axis, step.value), step.pressed) << c.what << ", step " << i;
    }
  }
}

TEST(ControlTaps, LookingDoesNotSpendAPressAndContactsAreLatchedToo) {
  ControlTaps taps;
  taps.pressed({kContactLeft, kButtonA});
  taps.setHeld({});
  for (int look = 0; look < 3; ++look) {
    EXPECT_EQ(taps.peek().contacts, kContactLeft);
    EXPECT_EQ(taps.peek().buttons, kButtonA);
  }
  ConsoleControls read = taps.take();
  EXPECT_EQ(read.contacts, kContactLeft);
  EXPECT_EQ(read.buttons, kButtonA);
  EXPECT_EQ(taps.peek().buttons, 0u);
  EXPECT_EQ(taps.take().contacts, 0);
}

}  // namespace
