#pragma once

class QApplication;

namespace pivex::app {

// Sets the program up after the application object exists: its title, Qt's
// own texts in French whatever the system's language, the French locale,
// the font substitutes and the window icon; Qt keeps no settings of its own
// (the file dialog's) under the user's configuration; SIGXFSZ ignored.
void SetUpApplication(QApplication& application);

}  // namespace pivex::app
