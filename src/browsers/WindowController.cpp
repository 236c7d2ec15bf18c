#include "browsers/WindowController.h"

WindowController::~WindowController() = default;
