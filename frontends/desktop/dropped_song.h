#pragma once
// A file dropped on the window becomes the song the console powers on again
// with.
#include <string>
#include <vector>

// A song file is taken as it is (its layout and its stream's format checked
// here; its stream's decoding by the launcher that plays it); an Ogg Vorbis
// track is made into a song by the launcher (its --make-song, in a process
// of its own: the decoder that makes the chart is the running console's) and
// kept in the data directory's songs folder, named by the song's name. The
// song file's path, or false with a one-line reason and nothing left behind.
bool songForDroppedFile(const std::string& path, const std::string& dataDir, const std::string& launcher,
                        std::string& songPath, std::string& error);
