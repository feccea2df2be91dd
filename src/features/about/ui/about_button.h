#pragma once

// The information button of the welcome page and the workspace's top bar, and the about
// dialog and licence page it leads to.

#include "core/ui/icon_button.h"

namespace Tavrin {
class AppDialog;
}

namespace Tavrin::About {

class AboutButton : public IconButton
{
    Q_OBJECT
public:
    AboutButton(QString appVersion, QWidget* parent = nullptr);
};

// Opens the about dialog in from's window and returns it (it deletes itself when closed).
AppDialog* showAbout(QWidget* from, const QString& versionText);
// The licences of the libraries and of the registered extras, one text shown at a time.
AppDialog* showLicenses(QWidget* from, const QString& versionText);

} // namespace Tavrin::About
