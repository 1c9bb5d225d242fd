#include "platform/ui/session_bus.h"

#ifdef MUYECHAN_HAVE_DBUS
#include <QDBusConnection>
#include <QThreadPool>
#endif

namespace platform {

void connectSessionBusAhead() {
#ifdef MUYECHAN_HAVE_DBUS
    // The global pool is waited for when the application ends, so the attempt never outlives it.
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
#endif
}

}  // namespace platform
