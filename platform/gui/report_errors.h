#pragma once

// Moved to the Core library: it needs no widget.
#include "platform/report_errors.h"
