#pragma once
// Failures with their SDK error codes, and reported(), for the code that reads and writes images
// and maps; they live with the last error.

#include "core/errors.hpp"
