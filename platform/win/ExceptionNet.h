// What the last net of every program does with an exception that reached its event loop. It lives
// apart from the application class so that a library without windows (the foundation library)
// can install what it does: the error box.
#pragma once

namespace ExceptionNet {

// Reports the exception being handled (called inside a catch block).
using Handler = void (*)();

// Installs the handler for the whole process; null goes back to a line on standard error.
void Set(Handler handler);
Handler Get();
// Runs the installed handler inside a catch block; an exception it raises itself is only logged.
void ReportCurrent() noexcept;

} // namespace ExceptionNet
