#include "qtplatform.h"

namespace qtplatform {

// Windows has one platform plugin: Qt's own choice stands.
void choose()
{
}

} // namespace qtplatform
