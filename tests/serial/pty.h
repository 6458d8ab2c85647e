#pragma once

// Forwards to the test-support pseudo-terminal; kept for tests written against this name.
#include "../support/pseudo_terminal.h"
