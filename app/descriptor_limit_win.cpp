#include "app/descriptor_limit.h"

namespace morvane {

// Windows sets no limit on handles that a start could fall under.
std::string DescriptorShortage()
{
    return std::string();
}

} // namespace morvane
