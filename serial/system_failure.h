#pragma once

// systemFailure() stands beside PortFailure in bus/port_failure.h.
#include "bus/port_failure.h"
