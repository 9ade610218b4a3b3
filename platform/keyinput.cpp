#include "keyinput.h"

namespace keyinput {

namespace {
Backend *installed = nullptr;
}

Backend &backend()
{
    return installed ? *installed : platformBackend();
}

Backend *setBackend(Backend *replacement)
{
    Backend *previous = installed;
    installed = replacement;
    return previous;
}

} // namespace keyinput
