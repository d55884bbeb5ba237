#include <QApplication>

#include "app/Application.h"
#include "app/PivexFun.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  pivex::app::SetUpApplication(application);
  pivex::app::TPivexFun window;
  window.show();
  return QApplication::exec();
}
