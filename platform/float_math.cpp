#include "platform/float_math.h"

#include <cmath>

float sinFloat(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float cosFloat(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
