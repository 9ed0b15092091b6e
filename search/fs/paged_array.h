#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace zembra {

// A growable array of plain values in memory of its own, grown by remapping its pages
// rather than by copying them: appending to a table of millions of files never stalls on a
// copy of all that came before, and memory holds only the pages in use, never an old and a
// new copy at once. Running out of memory throws std::bad_alloc.
template <class T> class PagedArray {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    PagedArray() = default;
    PagedArray(PagedArray&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
          bytes_(std::exchange(o.bytes_, 0)) {}
    PagedArray& operator=(PagedArray&& o) noexcept {
        if (this != &o) {
            release();
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            bytes_ = std::exchange(o.bytes_, 0);
        }
        return *this;
    }
    PagedArray(const PagedArray&) = delete;
    PagedArray& operator=(const PagedArray&) = delete;
    ~PagedArray() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }

    void push_back(const T& v) {
        if ((size_ + 1) * sizeof(T) > bytes_)
            grow((size_ + 1) * sizeof(T));
        data_[size_++] = v;
    }
    void append(const T* from, std::size_t n) {
        if ((size_ + n) * sizeof(T) > bytes_)
            grow((size_ + n) * sizeof(T));
        std::memcpy(static_cast<void*>(data_ + size_), from, n * sizeof(T));
        size_ += n;
    }
    // Empties the array and gives its memory back.
    void clear() noexcept { release(); }
    // The same, a piece of the memory at a time with `between()` after each: giving back
    // hundreds of megabytes takes tens of milliseconds. Empty from the start, whatever
    // `between` throws.
    template <class Between> void clear(Between between) {
        constexpr std::size_t kPiece = std::size_t{16} << 20;
        size_ = 0;
        while (bytes_ > kPiece) {
            bytes_ -= kPiece;
            ::munmap(reinterpret_cast<char*>(data_) + bytes_, kPiece);
            between();
        }
        release();
    }

  private:
    void grow(std::size_t atLeast) {
        std::size_t bytes = bytes_ == 0 ? std::size_t{64} << 10 : bytes_;
        while (bytes < atLeast)
            bytes *= 2;
        void* p = data_ == nullptr ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<T*>(p);
        bytes_ = bytes;
    }
    void release() noexcept {
        if (data_ != nullptr)
            ::munmap(data_, bytes_);
        data_ = nullptr;
        size_ = 0;
        bytes_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace zembra
