#include "core/registry.hpp"

#include <deque>
#include <map>
#include <mutex>

#include "core/locks.hpp"

namespace zoxsim {
namespace {

struct Registry {
    ProcessMutex mutex;
    std::deque<FunctionInfo> functions;  // a deque keeps the addresses handed out stable
    std::map<std::string, std::vector<const FunctionInfo*>> by_name;
};

// Built on first use: SDK functions register from static initialisers in any order.
Registry& registry() {
    static Registry& instance = *new Registry;  // never destroyed: calls may come while the process exits
    return instance;
}

}  // namespace

const FunctionInfo& register_function(FunctionInfo info) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& same_name = r.by_name[info.name];
    info.overload = same_name.size();
    const FunctionInfo& kept = r.functions.emplace_back(std::move(info));
    same_name.push_back(&kept);
    return kept;
}

std::vector<const FunctionInfo*> overloads(const std::string& name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto found = r.by_name.find(name);
    return found == r.by_name.end() ? std::vector<const FunctionInfo*>{} : found->second;
}

std::vector<std::string> function_names() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [name, functions] : r.by_name) names.push_back(name);
    return names;
}

}  // namespace zoxsim
