#pragma once

// Everything the library declares.

#include "ZOX/Platform.h"
#include "ZOX/Types.h"
#include "ZOX/Version.h"
#include "ZOX/Handle.h"
#include "ZOX/Maps.h"
#include "ZOX/Device.h"
#include "ZOX/X1.h"
#include "ZOX/X2.h"
#include "ZOX/Tools.h"
