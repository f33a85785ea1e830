#pragma once
// The bank plug-in classes that unit start-ups have registered, each with the
// unit that holds it and the bank it serves: the engine's and the clients'
// alike. Registering one also registers it with the class registry, once.

#include "platform/core/ClassInfo.h"

#include <optional>
#include <string_view>
#include <vector>

namespace billing {

struct PluginClass {
    TClass cls;
    std::string_view unit;
    std::string_view bank;  // the three-digit code of the bank whose boletos and files the class makes
};

// Registers cls (by its name) as a bank class of unit serving bank (three
// digits, as the class's own rules and file checks carry it); a second
// registration does nothing.
void register_plugin_class(TClass cls, std::string_view unit, std::string_view bank);
// Every registered bank class, in registration order.
std::vector<PluginClass> plugin_classes();
// The registration of cls; nullopt for a class no start-up registered as a bank class.
std::optional<PluginClass> find_plugin_class(TClass cls);

}  // namespace billing
