/*
 * Names SIGTERM and SIGINT, other numbers getting a general phrase; the listener is empty and the
 * constructor only sets the parent.
 */
#include "QuitOnSignal.h"

#include <csignal>

// Nothing to listen to: see the header.
struct QuitOnSignal::Listener {};

QuitOnSignal::QuitOnSignal(QObject* parent) : QObject(parent) {}

QuitOnSignal::~QuitOnSignal() = default;

const char* QuitOnSignal::Name(int number)
{
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "a signal";
    }
}
