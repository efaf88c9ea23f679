// The decoder's sort (its qsort calls land here on both processors, so equal
// keys end up in the same order on the PC as on the console). Heapsort: no
// recursion, no extra memory.
#include <stddef.h>
#include <stdint.h>

namespace {

struct Items {
  uint8_t* base;
  size_t size;
  int (*compare)(const void*, const void*);

  uint8_t* at(size_t i) const { return base + i * size; }
  bool less(size_t a, size_t b) const { return compare(at(a), at(b)) < 0; }
  void swap(size_t a, size_t b) const {
    uint8_t* p = at(a);
    uint8_t* q = at(b);
    for (size_t k = 0; k < size; ++k) {
      uint8_t t = p[k];
      p[k] = q[k];
      q[k] = t;
    }
  }
  void siftDown(size_t root, size_t end) const {
    for (size_t child; (child = 2 * root + 1) < end; root = child) {
      if (child + 1 < end && less(child, child + 1)) ++child;
      if (!less(root, child)) return;
      swap(root, child);
    }
  }
};

}  // namespace

extern "C" void coprocSort(void* items, size_t count, size_t size,
                           int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  Items all{static_cast<uint8_t*>(items), size, compare};
  for (size_t i = count / 2; i-- > 0;) all.siftDown(i, count);
  for (size_t end = count - 1; end > 0; --end) {
    all.swap(0, end);
    all.siftDown(0, end);
  }
}
