#include "app/InitialFolder.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pivex::app {

namespace {

// Whether the user may create files in `folder`: the permission the kernel
// grants this process, not the bits as they read.
bool MayCreateFilesIn(const QString& folder) {
  return ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

}  // namespace

QString InitialFolder(const QString& programFolder) {
  if (MayCreateFilesIn(programFolder)) return programFolder;
  // Qt reads the desktop's user-dirs.dirs itself, without running a program.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
  return QDir::homePath();
}

}  // namespace pivex::app
