#pragma once

#include <QString>

// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus), which GNOME, KDE and
// the small notification daemons all provide. Showing one never waits and
// never fails: without the service, or without a session bus, nothing is
// shown, and the job log and the window still say what happened.
namespace desktop {

void Notify(const QString& summary, const QString& body);

}  // namespace desktop
