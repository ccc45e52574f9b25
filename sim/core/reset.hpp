#pragma once
// Pieces of simulator state (devices, object tables, the system) register how they return to
// their start; zoxsim.reset() runs every registered hook.

namespace zoxsim {

void on_reset(void (*hook)());
void run_reset_hooks();

}  // namespace zoxsim
