/*
 * Wraps the dynamic loader's handle and a pthread thread key. Each object owns at most one handle
 * or key and gives it back in close or release, which the destructors also call. A move hands the
 * handle over and leaves the source unloaded.
 */
#include "platform/os/SharedLibrary.h"

#include <dlfcn.h>
#include <pthread.h>

#include <utility>

namespace os {

// The key is stored in an unsigned field, so pthread_key_t must be no wider than that.
static_assert(sizeof(pthread_key_t) <= sizeof(unsigned), "a thread key fits the slot's key");

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
    if (this != &other) {
        // The handle held before is closed first; otherwise moving into a loaded object would lose
        // it without unloading.
        close();
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary SharedLibrary::open(const std::string& name) {
    SharedLibrary library;
    // An empty name would give the program itself.
    if (!name.empty()) library.handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    return library;
}

SharedLibrary SharedLibrary::find_loaded(const std::string& path) {
    SharedLibrary library;
    if (!path.empty()) library.handle_ = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
    return library;
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    return ::dlsym(handle_, name);
}

void SharedLibrary::close() {
    if (handle_ != nullptr) ::dlclose(handle_);
    handle_ = nullptr;
}

bool ThreadSlot::allocate() {
    if (allocated_) return true;
    pthread_key_t key{};
    if (::pthread_key_create(&key, nullptr) != 0) return false;
    key_ = static_cast<unsigned>(key);
    allocated_ = true;
    return true;
}

void ThreadSlot::release() {
    if (!allocated_) return;
    ::pthread_key_delete(static_cast<pthread_key_t>(key_));
    allocated_ = false;
}

}  // namespace os
