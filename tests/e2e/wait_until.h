#pragma once

// Forwards to the test-support waitUntil; kept for tests written against this name.
#include "../support/wait_until.h"
