#pragma once
// Single-precision sine and cosine, correctly rounded on every target: the
// double-precision result rounded once to float. The C libraries' sinf/cosf
// differ in the last bit between the PC, the console and the browser, which
// would move table entries and bar positions between replays.
float sinFloat(float radians);
float cosFloat(float radians);
