/* The host's floor for a 30 Hz loop: sleeps to each 1/30 s edge with an
 * absolute timer and prints the gaps between wake-ups, in microseconds, one
 * a line. What the game's pace is measured against (scripts/measure-pace).
 *
 *   pace_floor SECONDS
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
  const long long periodNs = 1000000000LL / 30;
  long long edges = (argc > 1 ? atoll(argv[1]) : 60) * 30;
  struct timespec edge, woke;
  clock_gettime(CLOCK_MONOTONIC, &edge);
  long long previousUs = -1;
  for (long long i = 0; i < edges; ++i) {
    edge.tv_nsec += periodNs;
    if (edge.tv_nsec >= 1000000000L) {
      edge.tv_nsec -= 1000000000L;
      edge.tv_sec += 1;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &edge, NULL) != 0) {
    }
    clock_gettime(CLOCK_MONOTONIC, &woke);
    long long us = (long long)woke.tv_sec * 1000000 + woke.tv_nsec / 1000;
    if (previousUs >= 0) printf("%lld\n", us - previousUs);
    previousUs = us;
  }
  return 0;
}
