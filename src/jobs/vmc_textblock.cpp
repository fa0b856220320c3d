/*
 * Holds a text in its own anonymous memory mapping instead of the heap. Reserve obtains a larger
 * mapping, copies the text over and releases the old one; moves hand the mapping on and leave the
 * source empty. FCapacity must equal the mapped length, because Release unmaps exactly that much.
 */
#include "vmc_textblock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace vmc {
namespace {

constexpr size_t HugePageBytes = size_t{2} << 20;

size_t RoundUp(size_t n, size_t unit) {
    return (n + unit - 1) / unit * unit;
}

void* MapOrThrow(size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

// A huge page can only back a range that starts on its own boundary, so a large block is cut out of a
// mapping one huge page larger and the ends beyond the boundaries are given back.
char* Map(size_t& capacity) {
    // Below 2 MB no huge page would fit, so whole system pages are enough. The caller's capacity
    // is raised to the rounded size in both branches.
    if (capacity < HugePageBytes) {
        capacity = RoundUp(capacity, static_cast<size_t>(::sysconf(_SC_PAGESIZE)));
        return static_cast<char*>(MapOrThrow(capacity));
    }
    capacity = RoundUp(capacity, HugePageBytes);
    const auto start = reinterpret_cast<uintptr_t>(MapOrThrow(capacity + HugePageBytes));
    // With a mapping that starts at 5 MB the block starts at 6 MB; 1 MB goes back in front and 1
    // MB behind. An aligned start returns nothing in front and a full 2 MB behind.
    const uintptr_t aligned = RoundUp(start, HugePageBytes);
    if (aligned > start)
        ::munmap(reinterpret_cast<void*>(start), aligned - start);
    ::munmap(reinterpret_cast<void*>(aligned + capacity), start + HugePageBytes - aligned);
    ::madvise(reinterpret_cast<void*>(aligned), capacity, MADV_HUGEPAGE);
    return reinterpret_cast<char*>(aligned);
}

} // namespace

TTextBlock::TTextBlock(size_t capacity) {
    Reserve(capacity);
}

TTextBlock::TTextBlock(TTextBlock&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)), FSize(std::exchange(other.FSize, 0)),
      FCapacity(std::exchange(other.FCapacity, 0)) {}

TTextBlock& TTextBlock::operator=(TTextBlock&& other) noexcept {
    if (this != &other) {
        Release();
        FData = std::exchange(other.FData, nullptr);
        FSize = std::exchange(other.FSize, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
    }
    return *this;
}

TTextBlock::~TTextBlock() {
    Release();
}

void TTextBlock::Release() {
    if (FData)
        ::munmap(FData, FCapacity);
    FData = nullptr;
    FSize = FCapacity = 0;
}

void TTextBlock::Reserve(size_t capacity) {
    // Mapping comes first: if it throws, the old text is still intact.
    char* data = Map(capacity);
    if (FSize > 0)
        std::memcpy(data, FData, FSize);
    // Release sets FSize to 0, so the size is kept aside.
    const size_t size = FSize;
    Release();
    FData = data;
    FSize = size;
    FCapacity = capacity;
}

} // namespace vmc
