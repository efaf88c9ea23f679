#pragma once
// The OSS sound interface under its other name.
#include <linux/soundcard.h>
