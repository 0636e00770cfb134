// Linked into a test build of bbn (bbn_alloc_fault): the allocation number
// BBN_FAIL_ALLOCATION (counted from 0 after the program starts) throws
// std::bad_alloc, once, as an exhausted heap would; the others are malloc's.
// The file is .cc so that the test glob does not take it into the tests.
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> countdown{-1};

struct Arm {
    Arm() {
        if (const char* s = std::getenv("BBN_FAIL_ALLOCATION")) countdown.store(std::atol(s));
    }
} arm;

void* allocate(std::size_t n) {
    if (countdown.load(std::memory_order_relaxed) >= 0 && countdown.fetch_sub(1) == 0) throw std::bad_alloc();
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
