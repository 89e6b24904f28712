#pragma once

// Moved to the Core library: the interface needs no widget.
#include "platform/prompts.h"
