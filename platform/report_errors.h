#pragma once

#include <functional>

namespace morvane {

class Prompts;

// Runs an event handler and shows whatever it raises in the error report: Qt must never see an
// exception cross its event loop.
void ReportErrors(Prompts &prompts, const std::function<void()> &handler);

} // namespace morvane
