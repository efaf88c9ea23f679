#pragma once
// The console's device files as the simulation serves them to the OS seam.
#include <cstddef>
#include <cstdint>

void devicesReset();
// Makes opening the device fail with ENODEV until the next reset (tests).
void devicesRefuse(const char* path);
// True if the path names a device the simulated console serves.
bool isSimulatedDevice(const char* path);
// Number of simulated descriptors now open.
int openDeviceCount();

void simSetPriority(int priority);
void simSetDirectory(const char* path);
