#pragma once

#include <functional>

class QDialog;

// Every modal box and dialog of the program runs through RunModal, so that tests can answer
// it in place of a person: a test installs a hook that gives the result, and nothing waits.
using TModalHook = std::function<int(QDialog &dialog)>;

// Runs the dialog modally (or through the installed hook) and returns its result.
int RunModal(QDialog &dialog);

// Installs a hook for every later RunModal and returns the one it replaces; an empty hook
// restores the event loop.
TModalHook SetModalHook(TModalHook hook);
