#pragma once
// A console state in a file: written beside its name and renamed into place
// once whole; read only from a regular file and no larger than a state can be.
#include <cstdint>
#include <string>
#include <vector>

bool writeStateFile(const std::string& path, const std::vector<uint8_t>& state, std::string& error);
bool readStateFile(const std::string& path, std::vector<uint8_t>& state, std::string& error);
