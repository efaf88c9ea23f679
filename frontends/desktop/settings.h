#pragma once
// The player's settings: "quibbo.ini" in the config directory, a plain INI file
// read with inih. The first start writes it with every entry at its default and
// a comment beside it; it is never overwritten afterwards. A bad entry is
// reported in one line (file, line, entry, the default kept) and the rest of the
// file still counts.
#include <cstdint>
#include <string>
#include <vector>

// Everything a player can press: the console's controls, then the window's own.
enum class Control : uint8_t {
  Up, Down, Left, Right, Start, A, X, VolumeUp, VolumeDown,
  Pause, Help, Screenshot, Fullscreen, QuickSave, QuickLoad, Rewind,
};
constexpr int kControlCount = 16;
constexpr int kConsoleControlCount = 9;  // Up .. VolumeDown

// A set of controls, one bit each.
using ControlSet = uint32_t;
constexpr ControlSet controlBit(Control c) { return 1u << static_cast<unsigned>(c); }
constexpr ControlSet kConsoleControls = (1u << kConsoleControlCount) - 1;
// What acts while held rather than once on the press: the console's controls
// and the window's rewind.
constexpr ControlSet kHeldControls = kConsoleControls | controlBit(Control::Rewind);
// What the browser page offers: all but the keys' panel (a button there shows
// the keys), the screenshot and the window's states (quick save, quick load
// and rewind).
constexpr ControlSet kPageControls =
    ((1u << kControlCount) - 1) & ~(controlBit(Control::Help) | controlBit(Control::Screenshot) |
                                    controlBit(Control::QuickSave) | controlBit(Control::QuickLoad) |
                                    controlBit(Control::Rewind));

// Modifier keys a key chord asks for (either side of the keyboard).
enum KeyModifier : uint8_t { kModAlt = 1, kModCtrl = 2, kModShift = 4 };

struct KeyChord {
  int32_t key;        // SDL_Keycode
  uint8_t modifiers;  // KeyModifier bits that must be held
  bool operator==(const KeyChord&) const = default;
};

struct Settings {
  std::vector<KeyChord> keys[kControlCount];
  std::vector<int> padButtons[kControlCount];  // SDL_GameControllerButton
  bool padLeftStick = true;                    // the left stick steers as well as the d-pad
  int padDeadZone = 12000;                     // of the stick's 32767
  int scale = 3;                               // first window size, in multiples of 320 x 240
  bool fullscreen = false;
  bool rememberWindow = true;  // reopen the window as it was left
  bool pauseOnFocusLoss = true;
  bool mute = false;
};

// Names and labels, for the settings file, the help panel and the README.
const char* controlName(Control c);   // "volume_up": its entry in [keys] and [gamepad]
const char* controlLabel(Control c);  // "Volume up": what it does, for players

Settings defaultSettings();

// Reads the file over the defaults. Every bad entry adds one line to warnings
// ("FILE:LINE: [keys] a: unknown key 'Zed'; using the default 'Z, Left Ctrl'").
// Returns false (settings untouched) if the file cannot be opened.
bool loadSettings(const std::string& path, Settings& settings, std::vector<std::string>& warnings);

// The file the first start writes: every entry at its default, with comments.
std::string defaultSettingsText();
// Creates the file with defaultSettingsText() unless it exists already; true
// if it was created. Never replaces a file.
bool writeDefaultSettings(const std::string& path, std::string& error);

// A key as the settings file names it ("Alt+Return", "F5"); false with a
// reason in error when no key has that name.
bool parseKeyChord(std::string text, KeyChord& chord, std::string& error);
// "Alt+Return", "Left Ctrl", "Comma" (the comma separates keys in the file).
std::string keyChordName(const KeyChord& chord);
// "Z, Left Ctrl": the keys of one control as the file writes them.
std::string controlKeysText(const Settings& settings, Control c);
// "d-pad up, left stick": the game controller's share of one control.
std::string controlPadText(const Settings& settings, Control c);

// The keys' panel the window shows: one short line per control or group.
std::vector<std::string> keysHelpLines(const Settings& settings, const std::string& settingsPath);

// The README's key table (Markdown), from the defaults above.
std::string defaultKeyTableMarkdown();
// The browser page's key help (an HTML table, indented to sit in index.html),
// from the same defaults: the rows of the controls in `controls`.
std::string defaultKeyTableHtml(ControlSet controls);
