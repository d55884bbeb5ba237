#pragma once

#include <QString>

namespace pivex::app {

// The folder the file dialog first opens in. The program's own folder, where
// a program built from source finds its example series, when the user may
// create files there, since the crops are written beside the pictures; else,
// as for a program installed in a system folder, the user's pictures folder
// (the desktop's XDG_PICTURES_DIR), or the home folder when that folder does
// not exist.
QString InitialFolder(const QString& programFolder);

}  // namespace pivex::app
