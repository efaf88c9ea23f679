#pragma once
// The bytes of a console state as its parts write and read them: plain values
// appended in order, read back in the same order with every length checked.
// A state is read only by the same build on the same architecture (the file's
// header says which), so a value goes as its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

class StateWriter {
 public:
  explicit StateWriter(std::vector<uint8_t>& out) : out_(out) {}
  void bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + size);
  }
  template <typename T>
  void value(const T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "a state holds plain values");
    bytes(&v, sizeof v);
  }
  void text(const std::string& s) {
    value(static_cast<uint32_t>(s.size()));
    bytes(s.data(), s.size());
  }
  template <typename T>
  void vector(const std::vector<T>& v) {
    static_assert(std::is_trivially_copyable<T>::value, "a state holds plain values");
    value(static_cast<uint64_t>(v.size()));
    bytes(v.data(), v.size() * sizeof(T));
  }
  size_t size() const { return out_.size(); }

 private:
  std::vector<uint8_t>& out_;
};

class StateReader {
 public:
  StateReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}
  // False once any read went past the end; every later read then fails too.
  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && at_ == end_; }
  size_t left() const { return static_cast<size_t>(end_ - at_); }
  const uint8_t* take(size_t size) {
    if (!ok_ || size > left()) {
      ok_ = false;
      return nullptr;
    }
    const uint8_t* p = at_;
    at_ += size;
    return p;
  }
  bool bytes(void* to, size_t size) {
    const uint8_t* p = take(size);
    if (p && size) std::memcpy(to, p, size);
    return p != nullptr;
  }
  template <typename T>
  bool value(T& v) {
    static_assert(std::is_trivially_copyable<T>::value, "a state holds plain values");
    return bytes(&v, sizeof v);
  }
  bool text(std::string& s, uint32_t most) {
    uint32_t size = 0;
    if (!value(size) || size > most || size > left()) return fail();
    s.assign(reinterpret_cast<const char*>(take(size)), size);
    return true;
  }
  // At most `most` elements: a damaged length never makes a huge allocation.
  template <typename T>
  bool vector(std::vector<T>& v, uint64_t most) {
    uint64_t count = 0;
    if (!value(count) || count > most || count > left() / sizeof(T)) return fail();
    v.resize(static_cast<size_t>(count));
    return bytes(v.data(), v.size() * sizeof(T));
  }
  bool fail() {
    ok_ = false;
    return false;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
  bool ok_ = true;
};
