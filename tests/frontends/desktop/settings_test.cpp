// The settings file: defaults written and read back, remapped and bad
// entries, the never-replaced first-start file, the README's and the page's key tables.
#include "frontends/desktop/settings.h"

#include <gtest/gtest.h>
#include <SDL.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frontends/desktop/window_state.h"
#include "frontends/desktop/xdg_dirs.h"

namespace {

// Runs the settings and window placement code on real files in new temporary directories. Most
// tests write a text, load it into a struct and compare the struct and the list of warnings with
// what is expected. What the struct holds beforehand matters: an empty one shows that the file
// supplies everything, a filled one that rejected input leaves values alone. The later tests cover
// the choice of the window's start, the XDG directories, which depend on environment variables set
// here, and writing where a link is in the way.
std::string scratchDir() {
  char pattern[] = "/tmp/quibbo-settings-XXXXXX";
  const char* dir = mkdtemp(pattern);
  return dir ? dir : "/tmp";
}

// The stream is a temporary that closes at the end of its statement, so the text can be read back
// by the time the path is returned. Returning the path lets a call stand directly as a loader's
// argument.
std::string writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  return path;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares field by field, so that a failure names the control. A field added to Settings needs a
// line here too, or the round trip will not notice when it is lost.
void expectSameSettings(const Settings& a, const Settings& b) {
  for (int i = 0; i < kControlCount; ++i) {
    EXPECT_EQ(a.keys[i], b.keys[i]) << controlName(static_cast<Control>(i));
    EXPECT_EQ(a.padButtons[i], b.padButtons[i]) << controlName(static_cast<Control>(i));
  }
  EXPECT_EQ(a.padLeftStick, b.padLeftStick);
  EXPECT_EQ(a.padDeadZone, b.padDeadZone);
  EXPECT_EQ(a.scale, b.scale);
  EXPECT_EQ(a.fullscreen, b.fullscreen);
  EXPECT_EQ(a.rememberWindow, b.rememberWindow);
  EXPECT_EQ(a.pauseOnFocusLoss, b.pauseOnFocusLoss);
  EXPECT_EQ(a.mute, b.mute);
}

TEST(Settings, TheFirstStartFileReadsBackAsTheDefaults) {
  const Settings defaults = defaultSettings();
  EXPECT_EQ(controlKeysText(defaults, Control::A), "Z, Left Ctrl");
  EXPECT_EQ(controlKeysText(defaults, Control::Fullscreen), "Alt+Return, F11");
  // The stick is part of Up's text although it is kept in padLeftStick, not in the control's
  // button list.
  EXPECT_EQ(controlPadText(defaults, Control::Up), "dpup, left stick");
  const std::string path = writeFile(scratchDir() + "/quibbo.ini", defaultSettingsText());
  Settings read;  // empty key lists: everything must come from the file
  std::vector<std::string> warnings;
  ASSERT_TRUE(loadSettings(path, read, warnings));
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  expectSameSettings(read, defaults);
}

TEST(Settings, RemappedEntriesCountAndEachBadOneIsReportedOnceAndKeepsItsDefault) {
  const std::string path = scratchDir() + "/quibbo.ini";
  writeFile(path,
            "[keys]\n"                  // 1
            "start = S, Alt+Space\n"    // 2
            "a = space ,  ;\n"          // 3: names in any case, ';' is a key
            "x = Zed\n"                 // 4
            "volume_up = Q,,W\n"        // 5
            "pause =\n"                 // 6: no keys at all
            "[gamepad]\n"               // 7
            "a = b, y\n"                // 8
            "start = select\n"          // 9
            "dead_zone = 40000\n"       // 10
            "[window]\n"                // 11
            "scale = 5\n"               // 12
            "fullscreen = maybe\n"      // 13
            "mute = yes\n"              // 14
            "[sound]\n"                 // 15
            "mute = on\n"               // 16
            "this line has no value\n"  // 17
            "# the end\n");
  // Starting from the defaults, a rejected entry shows as an unchanged value and an accepted one
  // as a changed value.
  Settings s = defaultSettings();
  std::vector<std::string> warnings;
  ASSERT_TRUE(loadSettings(path, s, warnings));

  const std::vector<std::string> expected = {
      path + ":4: [keys] x: unknown key 'Zed'; using the default 'X, Escape'",
      path + ":5: [keys] volume_up: an empty key between commas; using the default '=, Keypad +'",
      path + ":9: [gamepad] start: unknown controller button 'select'; using the default 'start'",
      path + ":10: [gamepad] dead_zone: '40000' is not 0 to 32767; using the default '12000'",
      path + ":13: [window] fullscreen: 'maybe' is not yes or no; using the default 'no'",
      path + ":14: [window] mute: no such setting; ignored",
      path + ":17: neither 'name = value' nor a [section]; ignored",
  };
  EXPECT_EQ(warnings, expected);

  const Settings defaults = defaultSettings();
  EXPECT_EQ(controlKeysText(s, Control::Start), "S, Alt+Space");
  EXPECT_EQ(controlKeysText(s, Control::A), "Space, ;");
  EXPECT_EQ(s.keys[int(Control::X)], defaults.keys[int(Control::X)]);
  EXPECT_EQ(s.keys[int(Control::VolumeUp)], defaults.keys[int(Control::VolumeUp)]);
  // Nothing at all after '=' is a valid way to unbind a control and gives no warning, unlike an
  // empty place between commas.
  EXPECT_TRUE(s.keys[int(Control::Pause)].empty());
  EXPECT_EQ(s.padButtons[int(Control::A)], (std::vector<int>{SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_Y}));
  EXPECT_EQ(s.padButtons[int(Control::Start)], defaults.padButtons[int(Control::Start)]);
  EXPECT_EQ(s.padDeadZone, defaults.padDeadZone);
  EXPECT_EQ(s.scale, 5);
  EXPECT_FALSE(s.fullscreen);
  EXPECT_TRUE(s.mute);
}

// Found by the settings fuzzer: a byte SDL cannot decode before a letter made
// a key code no keyboard sends (and whose name reads back as another key).
TEST(Settings, AKeyNameThatDoesNotReadBackAsItsKeyIsUnknown) {
  // The escape ends before Z, which is no hex digit, so the name is the byte C1 followed by Z. C1
  // never occurs in valid UTF-8.
  const std::string path = writeFile(scratchDir() + "/quibbo.ini", "[keys]\na = \xC1Z, Space\n");
  Settings s = defaultSettings();
  std::vector<std::string> warnings;
  ASSERT_TRUE(loadSettings(path, s, warnings));
  const std::vector<std::string> expected = {
      path + ":2: [keys] a: unknown key '\xC1Z'; using the default 'Z, Left Ctrl'"};
  EXPECT_EQ(warnings, expected);
  EXPECT_EQ(s.keys[int(Control::A)], defaultSettings().keys[int(Control::A)]);
}

TEST(Settings, TheFirstStartWritesTheDefaultsButNeverReplacesAFile) {
  const std::string dir = scratchDir();
  std::string error;
  ASSERT_TRUE(writeDefaultSettings(dir + "/quibbo.ini", error)) << error;
  EXPECT_EQ(readFile(dir + "/quibbo.ini"), defaultSettingsText());

  writeFile(dir + "/mine.ini", "[keys]\nstart = S\n");
  // False is returned both for a file that is already there and for a failed write; only the error
  // text tells them apart, empty here and filled for the missing directory below.
  EXPECT_FALSE(writeDefaultSettings(dir + "/mine.ini", error));
  EXPECT_EQ(error, "") << "an existing file is no error";
  EXPECT_EQ(readFile(dir + "/mine.ini"), "[keys]\nstart = S\n");

  EXPECT_FALSE(writeDefaultSettings(dir + "/no/such/dir/quibbo.ini", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// The README's key table and the browser page's key help are written from the
// same defaults, so they agree; QUIBBO_RECORD_README=1 rewrites both.
TEST(Settings, TheReadmeAndThePageShowTheLaunchersDefaultKeys) {
  struct GeneratedTable {
    const char* file;
    const char* end;  // the end marker, as indented in the file
    std::string table;
  };
  const GeneratedTable cases[] = {
      {QUIBBO_README, "<!-- end of key table -->", defaultKeyTableMarkdown()},
      {QUIBBO_WEB_PAGE, "  <!-- end of key table -->", defaultKeyTableHtml(kPageControls)},
  };
  const std::string begin = "<!-- key table: generated from frontends/desktop/settings.cpp -->\n";
  for (const GeneratedTable& c : cases) {
    const std::string text = readFile(c.file);
    // The opening marker is sought without its indentation, so one string serves both files. The
    // closing one includes the page's two spaces, which keeps them out of the compared table.
    size_t from = text.find(begin), to = text.find(c.end);
    ASSERT_NE(from, std::string::npos) << c.file << " lacks the key table's markers";
    ASSERT_NE(to, std::string::npos) << c.file;
    from += begin.size();
    if (std::getenv("QUIBBO_RECORD_README")) {
      // The whole file was read into text before this stream empties it. Both markers are written
      // back around the new table, so the next run finds them again.
      std::ofstream(c.file) << text.substr(0, from) + c.table + text.substr(to);
      continue;
    }
    EXPECT_EQ(text.substr(from, to - from), c.table)
        << c.file << ": the key table differs from the defaults; rewrite it with\n"
           "  QUIBBO_RECORD_README=1 build/host/tests/frontends/desktop/desktop_test --gtest_filter='*Keys*'";
  }
  // A recording run compares nothing, so it is reported as skipped, not as passed.
  if (std::getenv("QUIBBO_RECORD_README")) GTEST_SKIP() << "the key tables rewritten";
}

TEST(WindowPlacement, RoundTripsAndAnIncompleteFileIsNotUsed) {
  const std::string dir = scratchDir();
  // The negative x must survive the round trip: a window may stand partly beyond the left edge of
  // the screen.
  WindowPlacement saved{-40, 25, 1280, 960, true}, read;
  std::string error;
  std::vector<std::string> warnings;
  ASSERT_TRUE(saveWindowPlacement(dir + "/window.ini", saved, error)) << error;
  ASSERT_TRUE(loadWindowPlacement(dir + "/window.ini", read, warnings));
  EXPECT_EQ(read.x, -40);
  EXPECT_EQ(read.y, 25);
  EXPECT_EQ(read.width, 1280);
  EXPECT_EQ(read.height, 960);
  EXPECT_TRUE(read.fullscreen);

  const char* const bad[] = {"[window]\nx = 1\ny = 2\nwidth = 640\n",                          // no height
                             "[window]\nx = 1\ny = 2\nwidth = 640\nheight = 0\nfullscreen = 0\n",  // no size
                             "[window]\nx = 1\ny = 2\nwidth = 640px\nheight = 480\nfullscreen = 0\n"};
  for (const char* text : bad) {
    // The sevens are values that no bad file contains. The first text has a readable width of 640,
    // yet the 7 must remain: a placement is taken whole or not at all.
    WindowPlacement untouched{7, 7, 7, 7, false};
    EXPECT_FALSE(loadWindowPlacement(writeFile(dir + "/bad.ini", text), untouched, warnings)) << text;
    EXPECT_EQ(untouched.width, 7);
  }
  EXPECT_FALSE(loadWindowPlacement(dir + "/missing.ini", read, warnings));
  EXPECT_TRUE(warnings.empty()) << "a missing or unusable file is no news: " << warnings[0];
}

TEST(WindowPlacement, TheCommandLineThenTheRememberedPlacementThenTheSettings) {
  Settings settings = defaultSettings();
  settings.scale = 2;
  settings.fullscreen = true;
  const WindowPlacement left{100, 50, 700, 500, false};
  // A null placement means that none is remembered, and a scale of 0 that no scale option was
  // given.
  struct Case {
    const WindowPlacement* remembered;
    int scale;
    bool fullscreen, windowed;
    WindowStart expected;
  };
  // Sizes are multiples of 320x240: the settings' scale 2 gives 640x480, the option 4 gives
  // 1280x960. The third case takes the remembered 700x500 and its windowed state over the
  // settings' fullscreen. In the last, option 1 replaces the remembered size with 320x240 but
  // keeps the position 100,50.
  const Case cases[] = {
      {nullptr, 0, false, false, {false, 0, 0, 640, 480, true}},
      {nullptr, 4, false, true, {false, 0, 0, 1280, 960, false}},
      {&left, 0, false, false, {true, 100, 50, 700, 500, false}},
      {&left, 1, true, false, {true, 100, 50, 320, 240, true}},
  };
  for (const Case& c : cases) {
    WindowStart s = chooseWindowStart(settings, c.remembered, c.scale, c.fullscreen, c.windowed);
    const WindowStart& e = c.expected;
    EXPECT_EQ(s.positioned, e.positioned);
    EXPECT_EQ(s.x, e.x);
    EXPECT_EQ(s.y, e.y);
    EXPECT_EQ(s.width, e.width) << "scale option " << c.scale;
    EXPECT_EQ(s.height, e.height) << "scale option " << c.scale;
    EXPECT_EQ(s.fullscreen, e.fullscreen) << "scale option " << c.scale;
  }
}

TEST(XdgDirs, AnUnsetEmptyOrRelativeVariableFallsBackUnderHome) {
  // HOME is fixed so that the expected paths do not depend on who runs the test. It stays set for
  // whatever runs later in this process.
  setenv("HOME", "/home/player", 1);
  const std::pair<const char*, std::string> cases[] = {
      {nullptr, "/home/player/.config/quibbo"},
      {"", "/home/player/.config/quibbo"},
      {"relative/config", "/home/player/.config/quibbo"},
      {"/etc/xdg-player", "/etc/xdg-player/quibbo"},
  };
  for (const auto& [value, expected] : cases) {
    // setenv needs a string, so the null case removes the variable; an empty value is a case of
    // its own.
    if (value) setenv("XDG_CONFIG_HOME", value, 1);
    else unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(xdgConfigDir(), expected) << (value ? value : "(unset)");
  }
  setenv("XDG_STATE_HOME", "/var/state", 1);
  EXPECT_EQ(xdgStateDir(), "/var/state/quibbo");
  unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(xdgStateDir(), "/home/player/.local/state/quibbo");
}

// A link left at a temporary's name (by an earlier run, or planted) is never
// written through: the window's place and the first settings go to a
// temporary of their own, and the files they replace or create are regular.
TEST(PlayerFiles, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
  struct Case {
    const char* file;
    const char* planted;
    // A plain function pointer is enough: the lambdas capture nothing and convert to it, and
    // writeDefaultSettings fits as it is.
    bool (*write)(const std::string& path, std::string& error);
  };
  const Case cases[] = {
      {"window.ini", "window.ini.new",
       [](const std::string& path, std::string& error) { return saveWindowPlacement(path, {1, 2, 3, 4, false}, error); }},
      {"window.ini", "window.ini.new-0",
       [](const std::string& path, std::string& error) { return saveWindowPlacement(path, {1, 2, 3, 4, false}, error); }},
      {"quibbo.ini", "quibbo.ini.new", writeDefaultSettings},
      {"quibbo.ini", "quibbo.ini.new-0", writeDefaultSettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planted);
    const std::string dir = scratchDir();
    // The victim lies in another directory, so it can only be reached from the first one by
    // following the link.
    const std::string victim = writeFile(scratchDir() + "/victim", "not yours\n");
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/" + c.planted).c_str()), 0);
    std::string error;
    // The write must still succeed with the name taken, so giving up at the sight of the link
    // would fail here.
    EXPECT_TRUE(c.write(dir + "/" + c.file, error)) << error;
    EXPECT_EQ(readFile(victim), "not yours\n");
    struct stat written;
    // lstat looks at the name itself; stat would follow a link left in place and report the
    // regular file behind it.
    ASSERT_EQ(lstat((dir + "/" + c.file).c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode)) << c.file << " is not a regular file";
  }
}

}  // namespace
