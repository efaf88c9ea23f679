/*
 * Moves a console state's bytes to and from a file without looking inside them, so a successful
 * read does not mean a valid state.
 */
#include "console/session/state_file.h"

#include "console/session/console_state.h"
#include "console/session/host_files.h"
#include "console/session/output_file.h"

bool writeStateFile(const std::string& path, const std::vector<uint8_t>& state, std::string& error) {
  OutputFile out;
  if (!openOutputFile(out, path, error)) return false;
  writeOutputFile(out, state.data(), state.size());
  // The write's outcome is not tested above; the commit alone decides what the caller is told.
  return commitOutputFile(out, error);
}

bool readStateFile(const std::string& path, std::vector<uint8_t>& state, std::string& error) {
  return readRegularFile(path, consoleStateMaxSize(), state, error);
}
