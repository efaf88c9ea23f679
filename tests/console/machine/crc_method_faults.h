#pragma once
// Every CRC-32 method the processor supports against a plain bit-at-a-time
// reference, over a table of lengths (around each method's blocks: the 4-, 8-,
// 16-, 32-, 64-, 128- and 256-byte steps, and a whole frame) from several
// start addresses, continued from a CRC so far, and over all-zero and all-one
// bytes; and the frame check of a whole frame. Without a test framework: the handhelds' cross builds run it too.
#include <string>
#include <vector>

// One line per wrong value, naming the method, the length and the start.
std::vector<std::string> crcMethodFaults();
// The methods checked (those the processor supports), one name per entry.
std::vector<std::string> crcMethodsChecked();
