#include "platform/resources.h"

#include <QtCore/qglobal.h>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerResources() { Q_INIT_RESOURCE(resources); }

namespace platform {
void ensureResources() {
    static const bool registered = (registerResources(), true);
    (void)registered;
}
}  // namespace platform
