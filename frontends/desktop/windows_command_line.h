#pragma once
// A Windows command line: one string the started program splits into its
// arguments again (CommandLineToArgvW's and the C runtime's rules). Each
// argument is quoted where it holds a space, a tab or a quote, or is empty;
// backslashes are doubled only before a quote. Portable, for its tests; the
// Windows build starts its children with it.
#include <string>
#include <vector>

std::string windowsCommandLine(const std::vector<std::string>& arguments);
