#pragma once
// The built-in service user, as the desktop's login and wizard name it.

#include "core/serviceuser.h"
