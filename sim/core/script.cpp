/*
 * Keeps a queue of scripted results for each function name in one process-wide table. add_script
 * checks a script against the overloads of the name before queueing it, and take_script hands out
 * copies from the front of the queue until the script's count runs out. scripts_queued mirrors the
 * number of queued scripts, so take_script can return without the mutex when there are none.
 */
#include "core/script.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/codec.hpp"
#include "core/locks.hpp"

namespace zoxsim {
namespace {

struct Script {
    std::vector<bool> fits;  // by overload index
    ScriptedCall call;
    // Calls this script still serves; it stays at 1 or more while queued.
    std::int64_t remaining;
};

// Scripted texts must outlive the call that returns them, as the SDK's own texts do; the
// newest ones are kept (a deque never moves its elements).
constexpr std::size_t kRetainedTexts = 1024;

struct ScriptTable {
    ProcessMutex mutex;
    std::map<std::string, std::deque<Script>> queues;
    std::deque<std::string> texts;
};

ScriptTable& table() {
    static ScriptTable& instance = *new ScriptTable;  // never destroyed: calls may come while the process exits
    return instance;
}

std::string problem_with(const FunctionInfo& f, const std::optional<Value>& returns,
                         const std::optional<List>& outs) {
    if (f.returns_void) {
        // An explicit None counts as nothing returned and is accepted.
        if (returns && !returns->is_none()) return "the function returns nothing, so returns= must be left out";
    } else if (!returns) {
        return "the function returns " + f.return_type + ", so returns= is needed";
    } else if (std::string problem = f.check_return(*returns); !problem.empty()) {
        return "returns=: " + problem;
    }
    if (!outs) return "";
    std::size_t expected = f.out_count();
    if (outs->size() != expected)
        return "the function has " + std::to_string(expected) + " out-parameter(s), but out= holds " +
               std::to_string(outs->size()) + " value(s)";
    // Counts out-parameters, not parameters: with params (in, out, in, out), outs[0] is checked
    // against the second and outs[1] against the fourth.
    std::size_t k = 0;
    for (const ParamInfo& param : f.params) {
        if (!param.is_out) continue;
        const Value& value = (*outs)[k];
        if (!value.is_none()) {
            if (std::string problem = param.check(value); !problem.empty())
                return "out[" + std::to_string(k) + "] (" + param.type + "): " + problem;
        }
        ++k;
    }
    return "";
}

}  // namespace

void add_script(const std::string& name, const std::optional<Value>& returns,
                const std::optional<List>& outs, std::int64_t times) {
    std::vector<const FunctionInfo*> candidates = overloads(name);
    if (candidates.empty()) throw std::invalid_argument("no SDK function is named '" + name + "'");
    if (times < 1) throw std::invalid_argument("times must be at least 1");

    Script script{std::vector<bool>(candidates.size()), {}, times};
    std::string problems;
    for (const FunctionInfo* f : candidates) {
        std::string problem = problem_with(*f, returns, outs);
        script.fits[f->overload] = problem.empty();
        if (problem.empty()) continue;
        if (candidates.size() > 1)
            problem = "overload with " + std::to_string(f->params.size()) + " parameter(s): " + problem;
        problems += (problems.empty() ? "" : "; ") + problem;
    }
    // One fitting overload is enough to queue the script; the problems of the others are reported
    // only when none fits.
    if (std::find(script.fits.begin(), script.fits.end(), true) == script.fits.end())
        throw std::invalid_argument(problems);
    script.call = {returns.value_or(Value{}), outs};

    ScriptTable& t = table();
    std::lock_guard lock(t.mutex);
    t.queues[name].push_back(std::move(script));
    // Counts scripts, not calls: one with times = 3 adds 1 here, and take_script subtracts it
    // after the third call.
    ++detail::scripts_queued;
}

std::optional<ScriptedCall> take_script(const FunctionInfo& function) {
    if (detail::scripts_queued.load(std::memory_order_relaxed) == 0) return std::nullopt;
    ScriptTable& t = table();
    std::lock_guard lock(t.mutex);
    auto found = t.queues.find(function.name);
    if (found == t.queues.end() || found->second.empty()) return std::nullopt;
    Script& next = found->second.front();
    // A head script made for another overload stays where it is and holds back later ones, which
    // keeps the order in which they were queued.
    if (!next.fits[function.overload]) return std::nullopt;
    // Copied before pop_front destroys the script it belongs to.
    ScriptedCall call = next.call;
    if (--next.remaining == 0) {
        found->second.pop_front();
        --detail::scripts_queued;
    }
    return call;
}

void clear_scripts() {
    ScriptTable& t = table();
    std::lock_guard lock(t.mutex);
    t.queues.clear();
    t.texts.clear();
    detail::scripts_queued = 0;
}

const char* retain_text(std::string text) {
    ScriptTable& t = table();
    std::lock_guard lock(t.mutex);
    // With 1024 texts held, the next one frees the oldest, so a returned pointer holds for the
    // 1023 texts that follow or until clear_scripts.
    if (t.texts.size() == kRetainedTexts) t.texts.pop_front();
    return t.texts.emplace_back(std::move(text)).c_str();
}

}  // namespace zoxsim
