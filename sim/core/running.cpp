#include "core/running.hpp"

namespace zoxsim {
namespace {

// Views of the entries' names, which live as long as the library.
thread_local std::string_view running;

}  // namespace

std::string_view running_function() { return running; }

RunningFunction::RunningFunction(std::string_view name) : outer_(running) { running = name; }

RunningFunction::~RunningFunction() { running = outer_; }

}  // namespace zoxsim
