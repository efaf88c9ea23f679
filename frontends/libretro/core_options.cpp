/*
 * Describes the power-on timer option twice, as a version 2 table and as a plain variable, and
 * registers whichever form the front end accepts.
 */
#include "frontends/libretro/core_options.h"

namespace {

// The timer's count at power-on seeds the game's random numbers: the deal of
// the balls and the colours.
retro_core_option_v2_definition kDefinitions[] = {
    {kTimerOption,
     "Timer at power-on",
     nullptr,
     "Seeds the game: the balls dealt and the colours. Applies at the next start or reset.",
     nullptr,
     nullptr,
     {{"host clock", "Host clock (every start deals a new game)"},
      {kTimerZero, "Zero (every start deals the same game, as the headless launcher's)"},
      {nullptr, nullptr}},
     "host clock"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

// Only the terminating entry: the option belongs to no category.
retro_core_option_v2_category kCategories[] = {{nullptr, nullptr, nullptr}};

retro_core_options_v2 kOptions = {kCategories, kDefinitions};

// In this form the choices follow the semicolon, split by bars, and the first is the default, so
// "host clock" must stay first to match the table above.
const retro_variable kVariables[] = {
    {kTimerOption, "Timer at power-on (seeds the game; applies at the next start or reset); host clock|zero"},
    {nullptr, nullptr},
};

}  // namespace

void setCoreOptions(retro_environment_t environment) {
  unsigned version = 0;
  // A front end that does not know the query leaves version at 0 and gets the plain variables, as
  // does one that refuses the table.
  if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2 &&
      environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &kOptions))
    return;
  environment(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable*>(kVariables));
}
