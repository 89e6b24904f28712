#pragma once

#include <cstddef>

namespace morvane {

// Makes the whole pages within [data, data + bytes) ready for writing in one call: on some
// machines a first write to a fresh page costs more than the work that writes it, and one call
// for a stretch costs less than a fault per page. Pages already in place are left as they are;
// where the kernel cannot do it, the writes fault the pages in as before.
void MakePagesReady(void *data, std::size_t bytes);

} // namespace morvane
