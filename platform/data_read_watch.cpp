/*
 * Holds one borrowed watcher pointer: the watcher must outlive its time here.
 */
#include "platform/data_read_watch.h"

namespace {

const DataReadWatcher* watching = nullptr;

}  // namespace

void watchDataReads(const DataReadWatcher* watcher) { watching = watcher; }

const DataReadWatcher* dataReadWatcher() { return watching; }
