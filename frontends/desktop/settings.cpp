#include "frontends/desktop/settings.h"

#include <ini.h>
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "frontends/desktop/sdl_library.h"
#include "platform/data_file.h"

namespace {

// The one table of controls: names, labels and defaults. The settings file,
// the help panel, the README's key table and the browser page's key help are
// all written from it.
struct ControlInfo {
  const char* name;
  const char* label;
  const char* keys;        // default keys, as the file writes them
  const char* padButtons;  // default controller buttons, SDL's names
};
constexpr ControlInfo kControls[kControlCount] = {
    {"up", "Stick up", "Up", "dpup"},
    {"down", "Stick down", "Down", "dpdown"},
    {"left", "Stick left", "Left", "dpleft"},
    {"right", "Stick right", "Right", "dpright"},
    {"start", "START: play", "Return", "start"},
    {"a", "A: the score table; save the initials", "Z, Left Ctrl", "a"},
    {"x", "X: hold a second to quit", "X, Escape", "x"},
    {"volume_up", "Volume up", "=, Keypad +", "rightshoulder"},
    {"volume_down", "Volume down", "-, Keypad -", "leftshoulder"},
    {"pause", "Pause", "P, Pause", "back, guide"},
    {"help", "Show or hide the keys", "F1", ""},
    {"screenshot", "Screenshot into the data directory", "F12", ""},
    {"fullscreen", "Fullscreen or window", "Alt+Return, F11", ""},
    {"quick_save", "Quick save: the game as it is now, into the data directory", "F5", ""},
    {"quick_load", "Quick load: back to the quick save", "F9", ""},
    {"rewind", "Rewind while held", "Backspace", ""},
};

// The other entries: a yes/no or a number in a range, with its comment.
struct OptionInfo {
  const char* section;
  const char* name;
  bool Settings::*flag;  // one of these two is set
  int Settings::*number;
  int minimum, maximum;
  const char* comment;
};
const OptionInfo kOptions[] = {
    {"gamepad", "left_stick", &Settings::padLeftStick, nullptr, 0, 0,
     "The left stick steers as well as the d-pad (yes/no),"},
    {"gamepad", "dead_zone", nullptr, &Settings::padDeadZone, 0, 32767,
     "once pushed past this dead zone (0..32767)."},
    {"window", "scale", nullptr, &Settings::scale, 1, 16,
     "The window's size on the first start, in multiples of 320x240 (1..16)."},
    {"window", "fullscreen", &Settings::fullscreen, nullptr, 0, 0,
     "Start in fullscreen (yes/no)."},
    {"window", "remember_window", &Settings::rememberWindow, nullptr, 0, 0,
     "Reopen the window where and as it was left, fullscreen or not (yes/no):\n"
     "kept in window.ini in $XDG_STATE_HOME/quibbo (~/.local/state/quibbo).\n"
     "With no, every start uses scale and fullscreen above."},
    {"window", "pause_on_focus_loss", &Settings::pauseOnFocusLoss, nullptr, 0, 0,
     "Pause while another window has the keyboard (yes/no)."},
    {"sound", "mute", &Settings::mute, nullptr, 0, 0, "Play no sound (yes/no)."},
};

constexpr char kHeader[] =
    "# quibbo settings. The first start wrote this file with every entry at its\n"
    "# default; edit it freely (delete it to get the defaults back). Lines that\n"
    "# start with # or ; are comments. On the command line, --scale, --fullscreen,\n"
    "# --windowed, --mute and --no-focus-pause win over this file. A bad entry is\n"
    "# reported when the game starts and keeps its default.\n";

constexpr char kKeysComment[] =
    "# One or more keys per control, separated by commas, by SDL's key names:\n"
    "# letters and digits as printed on them (Z, 5), Return, Escape, Space, Tab,\n"
    "# Backspace, Left Ctrl, Right Shift, Left Alt, Up, Down, Left, Right,\n"
    "# Keypad 8, Keypad +, F1 to F12, Comma for the comma. A prefix Alt+, Ctrl+\n"
    "# or Shift+ asks for that modifier to be held as well (Alt+Return). An empty\n"
    "# entry leaves the control without keys.\n";

constexpr char kPadComment[] =
    "# Game controller buttons, by SDL's names: a b x y (the south, east, west and\n"
    "# north buttons), back guide start leftstick rightstick leftshoulder\n"
    "# rightshoulder dpup dpdown dpleft dpright misc1 paddle1 to paddle4 touchpad.\n"
    "# A controller SDL does not know can be described in gamecontrollerdb.txt\n"
    "# beside this file (SDL's mapping lines); it is read at start-up.\n";

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Comma-separated items, trimmed; an empty text gives no items. False if an
// item between two commas is empty.
bool splitList(const std::string& text, std::vector<std::string>& items) {
  items.clear();
  if (trim(text).empty()) return true;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    std::string item = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (item.empty()) return false;
    items.push_back(item);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

struct ModifierPrefix {
  const char* text;
  uint8_t bit;
};
constexpr ModifierPrefix kModifierPrefixes[] = {{"Ctrl+", kModCtrl}, {"Alt+", kModAlt}, {"Shift+", kModShift}};

}  // namespace

bool parseKeyChord(std::string text, KeyChord& chord, std::string& error) {
  chord = {};
  for (bool found = true; found;) {
    found = false;
    for (const auto& prefix : kModifierPrefixes) {
      size_t n = std::strlen(prefix.text);
      if (text.size() > n && strncasecmp(text.c_str(), prefix.text, n) == 0) {
        chord.modifiers |= prefix.bit;
        text = text.substr(n);
        found = true;
      }
    }
  }
  chord.key = strcasecmp(text.c_str(), "Comma") == 0 ? SDLK_COMMA : sdl().GetKeyFromName(text.c_str());
  // A key is known when its own name reads back as it: SDL takes a byte it
  // cannot decode ("\xC1Z") for a key code no keyboard sends.
  if (chord.key == SDLK_UNKNOWN || sdl().GetKeyFromName(sdl().GetKeyName(chord.key)) != chord.key) {
    error = "unknown key '" + text + "'";
    return false;
  }
  return true;
}

namespace {

// A comma-separated list whose every item must parse; `what` names an item.
template <typename Item, typename ParseItem>
bool parseList(const std::string& text, const char* what, ParseItem parseItem, std::vector<Item>& out,
               std::string& error) {
  std::vector<std::string> items;
  if (!splitList(text, items)) {
    error = std::string("an empty ") + what + " between commas";
    return false;
  }
  std::vector<Item> parsed;
  for (const std::string& item : items) {
    Item value;
    if (!parseItem(item, value, error)) return false;
    parsed.push_back(value);
  }
  out = parsed;
  return true;
}

bool parseKeys(const std::string& text, std::vector<KeyChord>& keys, std::string& error) {
  return parseList(text, "key", parseKeyChord, keys, error);
}

bool parsePadButtons(const std::string& text, std::vector<int>& buttons, std::string& error) {
  auto parseButton = [](const std::string& item, int& button, std::string& message) {
    button = sdl().GameControllerGetButtonFromString(item.c_str());
    if (button != SDL_CONTROLLER_BUTTON_INVALID) return true;
    message = "unknown controller button '" + item + "'";
    return false;
  };
  return parseList(text, "button", parseButton, buttons, error);
}

bool parseFlag(const std::string& text, bool& flag) {
  static const char* const kYes[] = {"yes", "true", "on", "1"};
  static const char* const kNo[] = {"no", "false", "off", "0"};
  for (int i = 0; i < 4; ++i) {
    if (strcasecmp(text.c_str(), kYes[i]) == 0 || strcasecmp(text.c_str(), kNo[i]) == 0) {
      flag = strcasecmp(text.c_str(), kYes[i]) == 0;
      return true;
    }
  }
  return false;
}

bool parseNumber(const std::string& text, int minimum, int maximum, int& number) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int value = std::atoi(text.c_str());
  if (value < minimum || value > maximum) return false;
  number = value;
  return true;
}

std::string optionText(const Settings& s, const OptionInfo& option) {
  if (option.flag) return s.*option.flag ? "yes" : "no";
  return std::to_string(s.*option.number);
}

std::string commented(const char* text) {
  std::string out = "# ";
  for (const char* p = text; *p; ++p) {
    out += *p;
    if (*p == '\n') out += "# ";
  }
  return out + "\n";
}

// The reader handed to inih: fgets that keeps count of the line it is in.
struct LineReader {
  FILE* file;
  int linesDone = 0;
  int currentLine = 0;
};

char* readLine(char* text, int size, void* stream) {
  auto* reader = static_cast<LineReader*>(stream);
  reader->currentLine = reader->linesDone + 1;
  char* line = std::fgets(text, size, reader->file);
  if (line && std::strchr(line, '\n')) ++reader->linesDone;
  return line;
}

struct Parse {
  Settings* settings;
  const Settings* defaults;
  std::vector<std::string>* warnings;
  const std::string* path;
  LineReader reader;
};

int onEntry(void* user, const char* sectionName, const char* entryName, const char* valueText) {
  auto& p = *static_cast<Parse*>(user);
  const std::string section = sectionName, name = entryName, value = valueText;
  std::string where = *p.path + ":" + std::to_string(p.reader.currentLine) + ": [" + section + "] " + name;
  auto warn = [&](const std::string& problem, const std::string& kept) {
    p.warnings->push_back(where + ": " + problem + "; using the default '" + kept + "'");
  };
  const bool keys = strcasecmp(section.c_str(), "keys") == 0;
  const bool pad = strcasecmp(section.c_str(), "gamepad") == 0;
  for (int i = 0; i < kControlCount && (keys || pad); ++i) {
    if (strcasecmp(name.c_str(), kControls[i].name) != 0) continue;
    std::string error;
    if (keys && !parseKeys(value, p.settings->keys[i], error)) warn(error, kControls[i].keys);
    if (pad && !parsePadButtons(value, p.settings->padButtons[i], error)) warn(error, kControls[i].padButtons);
    return 1;
  }
  for (const OptionInfo& option : kOptions) {
    if (strcasecmp(section.c_str(), option.section) != 0 || strcasecmp(name.c_str(), option.name) != 0) continue;
    bool ok = option.flag ? parseFlag(value, p.settings->*option.flag)
                          : parseNumber(value, option.minimum, option.maximum, p.settings->*option.number);
    if (!ok) {
      std::string expected = option.flag ? "yes or no"
                                         : std::to_string(option.minimum) + " to " + std::to_string(option.maximum);
      warn("'" + value + "' is not " + expected, optionText(*p.defaults, option));
    }
    return 1;
  }
  p.warnings->push_back(where + ": no such setting; ignored");
  return 1;
}

}  // namespace

const char* controlName(Control c) { return kControls[static_cast<int>(c)].name; }
const char* controlLabel(Control c) { return kControls[static_cast<int>(c)].label; }

Settings defaultSettings() {
  Settings s;
  std::string error;
  for (int i = 0; i < kControlCount; ++i) {
    parseKeys(kControls[i].keys, s.keys[i], error);
    parsePadButtons(kControls[i].padButtons, s.padButtons[i], error);
  }
  return s;
}

bool loadSettings(const std::string& path, Settings& settings, std::vector<std::string>& warnings) {
  const char* problem = nullptr;
  const int fd = openRegularFile(path.c_str(), &problem);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "r");
  if (!file) {
    if (fd >= 0) close(fd);
    if (problem) warnings.push_back(path + " " + problem + "; playing with the default settings");
    return false;
  }
  const Settings defaults = defaultSettings();
  Settings read = settings;
  Parse parse{&read, &defaults, &warnings, &path, LineReader{file}};
  // Keys such as ';' and '#' stay values; comments take a line of their own.
  ini_allow_inline_comments = false;
  ini_allow_multiline = false;
  int firstBadLine = ini_parse_stream(readLine, &parse.reader, onEntry, &parse);
  std::fclose(file);
  if (firstBadLine > 0)
    warnings.push_back(path + ":" + std::to_string(firstBadLine) +
                       ": neither 'name = value' nor a [section]; ignored");
  settings = read;
  return true;
}

std::string defaultSettingsText() {
  const Settings defaults = defaultSettings();
  std::string text = kHeader;
  text += "\n[keys]\n";
  text += kKeysComment;
  for (int i = 0; i < kControlCount; ++i)
    text += std::string("# ") + kControls[i].label + "\n" + kControls[i].name + " = " + kControls[i].keys + "\n";
  text += "\n[gamepad]\n";
  text += kPadComment;
  for (int i = 0; i < kControlCount; ++i)
    text += std::string(kControls[i].name) + " = " + kControls[i].padButtons + "\n";
  const char* section = "gamepad";
  for (const OptionInfo& option : kOptions) {
    if (std::strcmp(section, option.section) != 0) {
      section = option.section;
      text += std::string("\n[") + section + "]\n";
    }
    text += commented(option.comment) + option.name + " = " + optionText(defaults, option) + "\n";
  }
  return text;
}

bool writeDefaultSettings(const std::string& path, std::string& error) {
  // The file appears whole or not at all, and only where the name is free, so
  // a player's file stays.
  const std::string text = defaultSettingsText();
  if (!createDataFile(path.c_str(), text.data(), text.size())) {
    error = errno == EEXIST ? "" : "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string keyChordName(const KeyChord& chord) {
  std::string name;
  for (const auto& prefix : kModifierPrefixes)
    if (chord.modifiers & prefix.bit) name += prefix.text;
  return name + (chord.key == SDLK_COMMA ? "Comma" : sdl().GetKeyName(chord.key));
}

namespace {

std::string joined(const std::vector<std::string>& items, const char* before, const char* after) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + (before + item + after);
  return text;
}

std::vector<std::string> keyNames(const Settings& settings, Control c) {
  std::vector<std::string> names;
  for (const KeyChord& chord : settings.keys[static_cast<int>(c)]) names.push_back(keyChordName(chord));
  return names;
}

std::vector<std::string> padButtonNames(const Settings& settings, Control c) {
  std::vector<std::string> names;
  for (int button : settings.padButtons[static_cast<int>(c)])
    names.push_back(sdl().GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button)));
  return names;
}

bool steers(Control c) { return c == Control::Up || c == Control::Down || c == Control::Left || c == Control::Right; }

}  // namespace

std::string controlKeysText(const Settings& settings, Control c) { return joined(keyNames(settings, c), "", ""); }

std::string controlPadText(const Settings& settings, Control c) {
  std::string text = joined(padButtonNames(settings, c), "", "");
  if (steers(c) && settings.padLeftStick) text += text.empty() ? "left stick" : ", left stick";
  return text;
}

namespace {

std::string escapedHtml(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (ch == '&') out += "&amp;";
    else if (ch == '<') out += "&lt;";
    else if (ch == '>') out += "&gt;";
    else out += ch;
  }
  return out;
}

enum class TableFormat { Markdown, Html };

// One row of the key tables: the label, the keys and the controller's buttons,
// each name marked up as code; "-" for none.
struct KeyTableRow {
  std::string label, keys, pad;
};
KeyTableRow keyTableRow(const Settings& settings, Control c, TableFormat format) {
  const bool html = format == TableFormat::Html;
  auto cell = [&](std::vector<std::string> names) {
    if (html)
      for (std::string& name : names) name = escapedHtml(name);
    return html ? joined(names, "<kbd>", "</kbd>") : joined(names, "`", "`");
  };
  KeyTableRow row{html ? escapedHtml(controlLabel(c)) : controlLabel(c), cell(keyNames(settings, c)),
                  cell(padButtonNames(settings, c))};
  if (steers(c) && settings.padLeftStick) row.pad += row.pad.empty() ? "left stick" : ", left stick";
  if (row.keys.empty()) row.keys = "-";
  if (row.pad.empty()) row.pad = "-";
  return row;
}

}  // namespace

std::string defaultKeyTableMarkdown() {
  const Settings defaults = defaultSettings();
  std::string table = "| Control | Keys | Game controller |\n|---|---|---|\n";
  for (int i = 0; i < kControlCount; ++i) {
    const KeyTableRow row = keyTableRow(defaults, static_cast<Control>(i), TableFormat::Markdown);
    table += "| " + row.label + " | " + row.keys + " | " + row.pad + " |\n";
  }
  return table;
}

std::string defaultKeyTableHtml(ControlSet controls) {
  const Settings defaults = defaultSettings();
  std::string table = "  <table>\n    <tr><th>Control</th><th>Keys</th><th>Game pad</th></tr>\n";
  for (int i = 0; i < kControlCount; ++i) {
    const Control c = static_cast<Control>(i);
    if (!(controls & controlBit(c))) continue;
    const KeyTableRow row = keyTableRow(defaults, c, TableFormat::Html);
    table += "    <tr><td>" + row.label + "</td><td>" + row.keys + "</td><td>" + row.pad + "</td></tr>\n";
  }
  return table + "  </table>\n";
}

std::vector<std::string> keysHelpLines(const Settings& settings, const std::string& settingsPath) {
  auto keys = [&](Control c) {
    std::string text = joined(keyNames(settings, c), "", "");
    return text.empty() ? std::string("(none)") : text;
  };
  auto slashed = [&](Control c) {
    std::string text;
    for (const std::string& name : keyNames(settings, c)) text += (text.empty() ? "" : "/") + name;
    return text.empty() ? std::string("(none)") : text;
  };
  return {
      "KEYS",
      "Stick: " + slashed(Control::Up) + "  " + slashed(Control::Down) + "  " + slashed(Control::Left) + "  " +
          slashed(Control::Right),
      "START (play): " + keys(Control::Start),
      "A (scores, save): " + keys(Control::A),
      "X (hold to quit): " + keys(Control::X),
      "Louder: " + keys(Control::VolumeUp) + "   Softer: " + keys(Control::VolumeDown),
      "Pause: " + keys(Control::Pause) + "   Screenshot: " + keys(Control::Screenshot),
      "Fullscreen: " + keys(Control::Fullscreen) + "   This help: " + keys(Control::Help),
      "Quick save: " + keys(Control::QuickSave) + "   Load: " + keys(Control::QuickLoad) +
          "   Rewind (hold): " + keys(Control::Rewind),
      "Settings: " + settingsPath,
      "Any key closes this",
  };
}
