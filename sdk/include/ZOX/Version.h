#pragma once

#include "ZOX/Platform.h"

namespace ZOX {

// Version text of the library; a NUL-terminated string owned by the library.
ZOX_API const char* GetVersion();

// Code and message of the most recent failure. A successful call leaves both unchanged.
ZOX_API int GetLastError();
ZOX_API const char* GetLastErrorMessage();

}  // namespace ZOX
