/*
 * Gives the window controller interface its out-of-line destructor and its moc code.
 */
#include "browsers/WindowController.h"

WindowController::~WindowController() = default;

#include "moc_WindowController.cpp"
