#pragma once
// The SDK function running on this thread, as the simulator's messages name it ("X1::CheckRoi"):
// its entry (core/entry.hpp) sets it for the body's duration, so the code the body calls takes
// the name from there instead of typing it again. Empty outside any entry.

#include <string_view>

namespace zoxsim {

std::string_view running_function();

// Names the running function until destroyed; nested entries restore the outer name.
class RunningFunction {
public:
    explicit RunningFunction(std::string_view name);
    ~RunningFunction();
    RunningFunction(const RunningFunction&) = delete;
    RunningFunction& operator=(const RunningFunction&) = delete;

private:
    std::string_view outer_;
};

}  // namespace zoxsim
