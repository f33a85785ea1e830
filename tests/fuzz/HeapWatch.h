// The heap a fuzz program's input takes: the most bytes held at once while
// a watch lasts, beyond those held when it began, counted through the
// sanitizer allocator's hooks. The fuzz configuration and the sanitizer pass
// count; the plain pass, whose allocator has no such hooks, counts nothing
// (it replays the same inputs, which the sanitizer pass judges).
//
//   fuzz_support::HeapWatch watch;
//   ... run the input ...
//   if (watch.peak() > budget) __builtin_trap();
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAMBLERO_HEAP_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TAMBLERO_SANITIZE)
#define TAMBLERO_HEAP_HOOKS 1
#endif

#if defined(TAMBLERO_HEAP_HOOKS)
extern "C" {
std::size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace fuzz_support {

class HeapWatch {
public:
    HeapWatch() : counting_(install()) {
        held().store(0);
        most().store(0);
    }
    // Installs the hooks (once), as a program should before it starts
    // threads; a watch installs them too. True where the heap is counted.
    static bool install() {
#if defined(TAMBLERO_HEAP_HOOKS)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        return installed;
#else
        return false;
#endif
    }
    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // True where the heap is counted.
    bool counting() const { return counting_; }
    // The most bytes held at once since the watch began, beyond those held then.
    std::size_t peak() const { return static_cast<std::size_t>(most().load()); }

private:
    static std::atomic<std::int64_t>& held() {
        static std::atomic<std::int64_t> bytes{0};
        return bytes;
    }
    static std::atomic<std::int64_t>& most() {
        static std::atomic<std::int64_t> bytes{0};
        return bytes;
    }
#if defined(TAMBLERO_HEAP_HOOKS)
    static void on_malloc(const volatile void*, std::size_t size) {
        const std::int64_t now = held().fetch_add(std::int64_t(size)) + std::int64_t(size);
        std::int64_t seen = most().load();
        while (now > seen && !most().compare_exchange_weak(seen, now)) {
        }
    }
    static void on_free(const volatile void* p) {
        if (p) held().fetch_sub(std::int64_t(__sanitizer_get_allocated_size(p)));
    }
#endif
    const bool counting_;
};

}  // namespace fuzz_support
