// A command target's header may take the handle.
#pragma once
void register_feature(qm::shell::AppHandle& app);
