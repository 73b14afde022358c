// A header whose function takes the whole handle.
#pragma once
#include "shell_interface/app_handle.h"

void sweep(const qm::shell::AppHandle& app);
