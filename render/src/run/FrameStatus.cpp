#include "render/run/FrameStatus.h"

#include "line/LineStatus.h"

namespace linebird::render
{
const char* statusLabel(int status) noexcept
{
    switch (status)
    {
    case linebird::linestatus::silenced:
        return "signal lost";
    case linebird::linestatus::garbled:
        return "poor connection";
    default:
        return "on call";
    }
}
} // namespace linebird::render
