#pragma once
// A file dropped on the window becomes the song the console powers on again
// with.
#include <functional>
#include <string>
#include <vector>

#include "frontends/desktop/child_process.h"

// A song file is taken as it is (its layout and its stream's format checked
// here; its stream's decoding by the launcher that plays it); an Ogg Vorbis
// track is made into a song by the launcher (its --make-song, run apart by
// maker: the decoder that makes the chart is the running console's), which
// may be stopped from another thread meanwhile. The song is kept in the data
// directory's songs folder, named by the song's name; the launcher writes it
// in a private folder there (songs/.making-PID), removed afterwards with
// whatever a stopped launcher left in it. onMaking is called as the making
// starts. The song file's path, or false with a one-line reason and nothing
// left behind.
bool songForDroppedFile(const std::string& path, const std::string& dataDir, const std::string& launcher,
                        ChildProcess& maker, const std::function<void()>& onMaking, std::string& songPath,
                        std::string& error);
