#pragma once

// systemFailure() stands beside Failure in bus/failure.h.
#include "bus/failure.h"
