#pragma once
// Windows: quibbo.exe is a GUI program, so Explorer opens no console window
// for it. Started from a terminal, it prints there all the same: the standard
// streams that have no handle of their own (a pipe or a file keeps its own)
// are opened on the console of the program that started it. (Windows only.)
void useParentConsole();
