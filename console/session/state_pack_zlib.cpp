// A state's body packed with zlib at its fastest (the game's variables a
// little harder), in slices of kSliceBytes packed side by side on a few
// threads (a body is some 3 MB: one thread would take the most part of the
// time a load may take). The packed body is the slice count, then each
// slice's unpacked and packed sizes, then the slices.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "console/session/state_pack.h"

namespace {

constexpr size_t kSliceBytes = 256u << 10;
constexpr unsigned kMostThreads = 8;
// Level 4 packs the game's variables (2.5 MB: tables, sprites, the canvas) a
// tenth smaller than level 1 for about 1 ms more a save; 5 and 6 gain little
// more for much more time. The rest (frames, sound rings) gains too little.
constexpr int kHarderLevel = 4;

size_t sliceCount(size_t bodyBytes) { return (bodyBytes + kSliceBytes - 1) / kSliceBytes; }

uint32_t get32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Runs work(i, thread) for i < count on up to kMostThreads threads.
template <typename Work>
void inParallel(size_t count, Work work) {
  const unsigned threads = std::max(1u, std::min({kMostThreads, std::thread::hardware_concurrency(),
                                                  static_cast<unsigned>(count)}));
  std::thread helpers[kMostThreads];
  for (unsigned t = 1; t < threads; ++t)
    helpers[t] = std::thread([&work, t, threads, count] {
      for (size_t i = t; i < count; i += threads) work(i, t);
    });
  for (size_t i = 0; i < count; i += threads) work(i, 0u);
  for (unsigned t = 1; t < threads; ++t) helpers[t].join();
}

// One packer per thread, kept from state to state: setting one up costs some
// 270 KB of tables each time.
// Ended with the program or when the libretro core is unloaded.
struct Packers {
  z_stream streams[kMostThreads];
  bool ready[kMostThreads] = {};
  std::vector<std::vector<uint8_t>> slices;
  ~Packers() {
    for (unsigned t = 0; t < kMostThreads; ++t)
      if (ready[t]) deflateEnd(&streams[t]);
  }
};

Packers& packers() {
  static Packers p;
  return p;
}

int packSlice(unsigned thread, const uint8_t* from, size_t bytes, int level, std::vector<uint8_t>& out) {
  Packers& p = packers();
  z_stream& z = p.streams[thread];
  if (!p.ready[thread]) {
    std::memset(&z, 0, sizeof z);
    if (deflateInit(&z, level) != Z_OK) return Z_MEM_ERROR;
    p.ready[thread] = true;
  } else if (deflateReset(&z) != Z_OK || deflateParams(&z, level, Z_DEFAULT_STRATEGY) != Z_OK) {
    return Z_STREAM_ERROR;
  }
  out.resize(deflateBound(&z, static_cast<uLong>(bytes)));
  z.next_in = const_cast<Bytef*>(from);
  z.avail_in = static_cast<uInt>(bytes);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  return result == Z_STREAM_END ? Z_OK : Z_BUF_ERROR;
}

}  // namespace

uint8_t packState(const std::vector<uint8_t>& body, std::vector<uint8_t>& packed, PackHarder harder) {
  const size_t slices = sliceCount(body.size());
  std::vector<std::vector<uint8_t>>& out = packers().slices;
  if (out.size() < slices) out.resize(slices);
  int results[64];
  if (slices > 64) return kStatePackStored;
  inParallel(slices, [&](size_t i, unsigned thread) {
    const size_t from = i * kSliceBytes;
    const size_t to = std::min(body.size(), from + kSliceBytes);
    const int level = from < harder.end && to > harder.begin ? kHarderLevel : Z_BEST_SPEED;
    results[i] = packSlice(thread, body.data() + from, to - from, level, out[i]);
  });
  size_t total = 4 + slices * 8;
  for (size_t i = 0; i < slices; ++i) {
    if (results[i] != Z_OK) return kStatePackStored;
    total += out[i].size();
  }
  if (total >= body.size()) return kStatePackStored;
  packed.resize(total);
  put32(packed.data(), static_cast<uint32_t>(slices));
  size_t at = 4 + slices * 8;
  for (size_t i = 0; i < slices; ++i) {
    put32(packed.data() + 4 + i * 8, static_cast<uint32_t>(std::min(kSliceBytes, body.size() - i * kSliceBytes)));
    put32(packed.data() + 8 + i * 8, static_cast<uint32_t>(out[i].size()));
    std::memcpy(packed.data() + at, out[i].data(), out[i].size());
    at += out[i].size();
  }
  return kStatePackZlib;
}

bool unpackState(uint8_t packing, const uint8_t* packed, size_t packedBytes, size_t bodyBytes,
                 std::vector<uint8_t>& body, std::string& error) {
  if (packing == kStatePackStored) {
    if (packedBytes != bodyBytes) {
      error = "it is damaged (sizes)";
      return false;
    }
    body.assign(packed, packed + packedBytes);
    return true;
  }
  if (packing != kStatePackZlib) {
    error = "it is packed in an unknown way";
    return false;
  }
  error = "it is damaged (packing)";
  const size_t slices = sliceCount(bodyBytes);
  if (packedBytes < 4 || get32(packed) != slices || (packedBytes - 4) / 8 < slices) return false;
  std::vector<size_t> from(slices);
  size_t at = 4 + slices * 8;
  for (size_t i = 0; i < slices; ++i) {
    const size_t bytes = get32(packed + 4 + i * 8);
    const size_t packedSlice = get32(packed + 8 + i * 8);
    if (bytes != std::min(kSliceBytes, bodyBytes - i * kSliceBytes) || packedSlice > packedBytes - at) return false;
    from[i] = at;
    at += packedSlice;
  }
  if (at != packedBytes) return false;
  body.resize(bodyBytes);
  std::vector<char> good(slices, 0);
  inParallel(slices, [&](size_t i, unsigned) {
    const size_t bytes = std::min(kSliceBytes, bodyBytes - i * kSliceBytes);
    uLongf size = static_cast<uLongf>(bytes);
    const size_t packedSlice = get32(packed + 8 + i * 8);
    good[i] = uncompress(body.data() + i * kSliceBytes, &size, packed + from[i], static_cast<uLong>(packedSlice)) ==
                  Z_OK &&
              size == bytes;
  });
  for (char g : good)
    if (!g) return false;
  error.clear();
  return true;
}

size_t packStateBound(size_t bodyBytes) {
  const size_t slices = sliceCount(bodyBytes) + 1;
  return 4 + slices * 8 + slices * (compressBound(kSliceBytes) - kSliceBytes);
}
