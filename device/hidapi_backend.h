#pragma once

#include "hid_backend.h"

/// The platform backend, calling hidapi (hidraw on Linux); initialises hidapi once.
HidBackend &platformHidBackend();
