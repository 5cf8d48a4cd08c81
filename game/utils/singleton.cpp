/*
 * Turns a compiler's type name into a bare class name by demangling it and cutting both ends.
 */
#include "game/utils/singleton.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Utils {

std::string PlainTypeName(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : type.name();
    // Drop template arguments, then the namespaces.
    if (auto angle = name.find('<'); angle != std::string::npos) name.erase(angle);
    // The arguments had to go first, since a "::" inside them would be the last one found:
    // "A::B<C::D>" becomes "A::B", then "B".
    if (auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
    return name;
}

}  // namespace Utils
