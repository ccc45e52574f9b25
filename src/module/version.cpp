// GetVersion, GetLastError, GetLastErrorMessage.

#include <ZOX/Version.h>

#include <stdexcept>
#include <string>

#include "module/bindings.hpp"
#include "module/conventions.hpp"

namespace pyzox {
namespace {

// Copies the SDK's message while the lock is still released. A null message is refused with
// the text the standard library gives for constructing a string from null, raised explicitly
// because its own wording differs between library versions.
std::string last_error_message() {
    const char* message = ZOX::GetLastErrorMessage();
    if (!message) throw std::logic_error("basic_string::_M_construct null not valid");
    return message;
}

}  // namespace

void bind_GetVersion(py::module_& m) { def(m, "GetVersion", &ZOX::GetVersion); }

void bind_GetLastError(py::module_& m) { def(m, "GetLastError", &ZOX::GetLastError); }

void bind_GetLastErrorMessage(py::module_& m) {
    def(m, "GetLastErrorMessage", &last_error_message);
}

}  // namespace pyzox
