/*
 * Keeps a process-wide, mutex-guarded list of bank plug-in classes with their unit and bank code.
 * register_plugin_class lists a class once and calls RegisterClass only when it first lists it.
 * plugin_classes and find_plugin_class copy entries out under the same lock.
 */
#include "billing/PluginClasses.h"

#include <algorithm>
#include <mutex>

namespace billing {

namespace {

struct Registered {
    std::mutex mutex;
    std::vector<PluginClass> classes;
};

Registered& registered() {
    static Registered* r = new Registered;  // never destroyed: nothing is unregistered
    return *r;
}

}  // namespace

void register_plugin_class(TClass cls, std::string_view unit, std::string_view bank) {
    Registered& r = registered();
    std::lock_guard lock(r.mutex);
    if (std::any_of(r.classes.begin(), r.classes.end(), [&](const PluginClass& p) { return p.cls == cls; })) return;
    RegisterClass(cls);
    // Stores the unit and bank views, not their text, so that text must outlive the registry.
    r.classes.push_back({cls, unit, bank});
}

std::vector<PluginClass> plugin_classes() {
    Registered& r = registered();
    std::lock_guard lock(r.mutex);
    return r.classes;
}

std::optional<PluginClass> find_plugin_class(TClass cls) {
    Registered& r = registered();
    std::lock_guard lock(r.mutex);
    for (const PluginClass& p : r.classes) {
        if (p.cls == cls) return p;
    }
    return std::nullopt;
}

}  // namespace billing
