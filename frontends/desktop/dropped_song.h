#pragma once
// A file dropped on the window becomes the song the console powers on again
// with.
#include <string>
#include <vector>

// A song's default title: its track's file name (see dropped_song.cpp).
std::string songTitleFromFileName(const std::string& path);

// A song file is taken as it is (checked as --song checks it); an Ogg Vorbis
// track is made into a song as --make-song makes one and kept in the data
// directory's songs folder, named by the song's name. The song file's path,
// or false with a one-line reason and nothing written.
bool songForDroppedFile(const std::string& path, const std::string& dataDir, std::string& songPath,
                        std::string& error);

// The command line to power on again with: the arguments after the
// program's name, with --song songPath in place of any --song given.
std::vector<std::string> argumentsWithSong(const std::vector<std::string>& arguments, const std::string& songPath);
