#pragma once

// Forwards to the test-support transcript; kept for tests written against this name.
#include "../support/transcript.h"
