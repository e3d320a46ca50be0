// The application object: Qt's, plus the one place where an error that leaves an event handler
// or a timer is caught and handed to the application's exception handler. Qt itself lets such an
// error end the program, so every event passes through here.
#pragma once

#include <QApplication>
#include <exception>
#include <functional>

class TApplication : public QApplication {
public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The application's exception handler. Unset: the error is shown in the error box.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;
void SetApplicationExceptionHandler(ApplicationExceptionHandler handler);
// What notify does with an error that left an event: the silent abort passes without a word,
// every other error goes to the handler (an error that is no exception object as "Unknown error").
void HandleApplicationException(std::exception_ptr error);
