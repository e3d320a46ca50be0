// The application object: Qt's, plus a last line of defence for errors that leave an event
// handler of a window directly (handlers connected through ConnectHandler never let one out).
// Qt itself would let such an error end the program, so every event passes through here.
#pragma once

#include "ui/EventErrors.h"

#include <QApplication>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};
