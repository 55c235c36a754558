// Named steps of the system's multi-file changes (a move of documents between folders, the files of a
// folder operation), where a test may stop a process: a helper process installs an observer that
// kills it at the step it was sent to. The programs install none; a step then costs one load.
#pragma once

#include <functional>
#include <string_view>

// Replaces the observer of steps (empty: none). Installed before the change starts; steps of any
// thread reach it.
void MfSetStepObserver(std::function<void(std::string_view step)> observer);
// Tells the observer, if any, that step has just been passed.
void MfPassStep(std::string_view step);
