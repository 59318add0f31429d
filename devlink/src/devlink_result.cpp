/*
 * Turns a devlink result into text: "Success" or strerror of its negation.
 */
#include "devlink_result.h"

#include <cstring>

namespace devlink {

const char* result_text(long result)
{
    if (result >= 0)
        return "Success";
    return std::strerror(static_cast<int>(-result));
}

}  // namespace devlink
